#include "smf/SongFile.h"

#include "model/Context.h"

namespace qw {

bool saveSong(Context&, const std::string&, std::string*) { return false; }
bool loadSong(Context&, const std::string&) { return false; }

} // namespace qw

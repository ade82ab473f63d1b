/*
 * Reads a song file starting from the state's current settings and applies the result only when
 * the reader accepted it.
 */
#include "app/ReadSong.h"

#include "model/ProgramState.h"
#include "smf/SongFile.h"

namespace qw {

bool readSongWithoutWindows(const std::string& path, ProgramState& state, std::string& refusal)
{
    const SongFileRead read = readSongFile(path, currentSongSettings(state));
    if (!read.song) {
        refusal = read.refusal;
        return false;
    }
    applySongFile(state, *read.song);
    return true;
}

} // namespace qw

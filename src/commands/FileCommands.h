#pragma once

#include <string>

namespace qw {

struct Context;

/// Window caption "qwertone: name", songFileName and the status line "Filename: name".
void setFileName(Context& ctx, const std::string& name);

/// File > New: patches to 0, drum grid cleared, "noname.mid", song emptied, roll redrawn.
void newSong(Context& ctx);

/// File > Open: asks for a song file with the browser and opens it.
void openSong(Context& ctx);
/// Opens the song file at `path`, as File > Open does once a file is chosen (also
/// for a song named on the command line). A file that cannot be read is refused
/// with a message, and the song and its name stay as they were; false then.
bool openSongFile(Context& ctx, const std::string& path);

/// File > Save under the song's name, and File > Save as under a name asked for.
void saveSong(Context& ctx);
void saveSongAs(Context& ctx);

} // namespace qw

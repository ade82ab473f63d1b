#pragma once

#include <string>

namespace qw {

struct Context;

/// Window caption "qwertone: name", songFileName and the status line "Filename: name".
void setFileName(Context& ctx, const std::string& name);

/// Before New, Open and Exit: a changed song asks whether to save it first. Save
/// runs Save (Save as for a song never saved or opened). True when the program may
/// go on: nothing was changed, the song was saved, or its changes were discarded;
/// false after Cancel, a cancelled Save as or a failed save, with nothing changed.
bool saveChangesFirst(Context& ctx);

/// Before New and Open replace the song: Play stops, and a take ends as Stop ends it,
/// with its keep question, so that neither goes on over the new song; then a changed
/// song (a kept take included) asks whether to save it (saveChangesFirst). True when
/// the song may be replaced; false after Cancel, with the take ended all the same.
bool readyToReplaceSong(Context& ctx);

/// File > New: patches to 0, drum grid cleared, "noname.mid", song emptied, roll
/// redrawn, history emptied. Play and a take end first, and a changed song asks
/// (readyToReplaceSong).
void newSong(Context& ctx);

/// File > Open: Play and a take end and a changed song asks first
/// (readyToReplaceSong), then the browser asks for a song file, which is opened.
void openSong(Context& ctx);
/// Opens the song file at `path`, as File > Open does once a file is chosen, and
/// starts a fresh history. A file that cannot be read is refused with a message,
/// and the song, its name and its history stay as they were; false then.
bool openSongFile(Context& ctx, const std::string& path);
/// The song named on the command line: readyToReplaceSong, then openSongFile.
void openNamedSong(Context& ctx, const std::string& path);

/// File > Save under the song's name, and File > Save as under a name asked for.
/// Saving onto the file the song was opened from, when another program wrote it,
/// first asks (Save, Save As…, Cancel), naming what the program's form drops.
/// A successful save makes the song unchanged and removes its recovery copy.
void saveSong(Context& ctx);
void saveSongAs(Context& ctx);

} // namespace qw

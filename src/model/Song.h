#pragma once

#include <string>

namespace qw {

struct ProgramState;
class Questions;
struct Context;

/// Merges all clipboard events into the song by time, a clipboard event going
/// before song events of the same time. The clipboard is not changed. A merge
/// that would pass the song's capacity is refused as a whole with a message,
/// and the song stays as it was; returns false then.
bool mergeClipboard(ProgramState& state, Questions& questions);

/// Window caption "qwertone: name", songFileName and the status line "Filename: name".
void setFileName(Context& ctx, const std::string& name);

/// File > New: patches to 0, drum grid cleared, "noname.mid", song emptied, roll redrawn.
void newSong(Context& ctx);

/// Closing the main window and File > Exit: stop playback, close the engine, end the program.
void shutdown(Context& ctx);

} // namespace qw

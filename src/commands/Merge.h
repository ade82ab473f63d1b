#pragma once

namespace qw {

struct ProgramState;
class Questions;

/// Merges the clipboard into the song by time, as mergeClipboard does; a merge that memory
/// has no room for is refused as a whole, with a message that says so. Returns false then.
bool mergeClipboardOrSay(ProgramState& state, Questions& questions);

struct SongEvent;

/// The same for the events from `first` up to `last`, in time order.
bool mergeOrSay(ProgramState& state, Questions& questions, const SongEvent* first, const SongEvent* last);

} // namespace qw

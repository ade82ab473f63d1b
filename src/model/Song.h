#pragma once

namespace qw {

struct ProgramState;

/// The song's values at start-up: 32 steps per measure (4/4), velocity 96, track 1, steps of
/// 50 ms and the name "noname.mid".
void applySongDefaults(ProgramState& state);

/// Merges all clipboard events into the song by time, a clipboard event going
/// before song events of the same time. The clipboard is not changed. A merge
/// that would pass the song's capacity is refused as a whole, and the song
/// stays as it was; returns false then.
bool mergeClipboard(ProgramState& state);

struct SongEvent;

/// Merges the events from `first` up to `last` (in time order) into the song as mergeClipboard
/// merges the clipboard's.
bool mergeEvents(ProgramState& state, const SongEvent* first, const SongEvent* last);

} // namespace qw

#pragma once

namespace qw {

struct ProgramState;

/// The song's values at start-up: 32 steps per measure (4/4), velocity 96, track 1, steps of
/// 50 ms and the name "noname.mid".
void applySongDefaults(ProgramState& state);

/// Merges all clipboard events into the song by time, a clipboard event going
/// before song events of the same time. The clipboard is not changed. When
/// memory runs out the song stays as it was and false is returned.
bool mergeClipboard(ProgramState& state);

struct SongEvent;

/// Merges the events from `first` up to `last` (in time order) into the song as mergeClipboard
/// merges the clipboard's.
bool mergeEvents(ProgramState& state, const SongEvent* first, const SongEvent* last);

} // namespace qw

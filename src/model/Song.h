#pragma once

namespace qw {

struct ProgramState;
class Questions;

/// Merges all clipboard events into the song by time, a clipboard event going
/// before song events of the same time. The clipboard is not changed. A merge
/// that would pass the song's capacity is refused as a whole with a message,
/// and the song stays as it was; returns false then.
bool mergeClipboard(ProgramState& state, Questions& questions);

} // namespace qw

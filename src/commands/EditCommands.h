#pragma once

namespace qw {

struct Context;

/// Edit > Cut and Edit > Copy: the current track's events in the selection into the
/// clipboard, with times from the selection's start; Cut also removes them and redraws.
/// Refused with a message, changing nothing, when memory has no room for the result.
void cutSelection(Context& ctx);
void copySelection(Context& ctx);

/// Edit > Paste: the clipboard onto the current track at the selection's start.
/// Paste and its two variants leave the song as it was, with a message, when
/// memory has no room for the result.
void pasteClipboard(Context& ctx);
/// Edit > Paste Special > Transpose; note numbers are kept within 0..127.
void pasteTransposed(Context& ctx);
/// Edit > Paste Special > Change Volume; velocities are kept within 0..127.
void pasteChangedVelocity(Context& ctx);

/// Midi > Delete: the current track's pitch-wheel events, its program changes, or all of its
/// events; the roll is redrawn.
void deletePitchWheel(Context& ctx);
void deletePatchChanges(Context& ctx);
void deleteTrack(Context& ctx);

} // namespace qw

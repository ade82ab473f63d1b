#pragma once

#include <cstdint>

namespace qw {

struct Context;

/// Removes the current track's events: all of them for command 0, else those of that command.
void deleteTrackEvents(Context& ctx, int16_t command);

/// Copy (copy = true) or Cut (false) of the current track's events in the selection.
/// Refused with a message, changing nothing, when more than the clipboard holds would be taken.
void cutCopySelection(Context& ctx, bool copy);

/// Edit > Paste: the clipboard onto the current track at the selection's start.
/// Paste and its two variants are refused with a message, changing nothing,
/// when the song would pass its capacity.
void pasteClipboard(Context& ctx);
/// Edit > Paste Special > Transpose; note numbers are kept within 0..127.
void pasteTransposed(Context& ctx);
/// Edit > Paste Special > Change Volume; velocities are kept within 0..127.
void pasteChangedVelocity(Context& ctx);

/// The menu commands with their redraws.
void cutSelection(Context& ctx);
void copySelection(Context& ctx);
void deletePitchWheel(Context& ctx);
void deletePatchChanges(Context& ctx);
void deleteTrack(Context& ctx);

} // namespace qw

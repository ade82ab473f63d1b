#pragma once

#include "model/SongSnapshot.h"

#include <string>

namespace qw {

struct Context;

/// Ends a command that may have changed the song: adds the undo step `name` when
/// the song, the patches, the meter or the tempo differ from `before` (the snapshot
/// taken right before the command), then shows the new state.
void recordStep(Context& ctx, std::string name, SongSnapshot before);

/// Shows Edit > Undo and Edit > Redo (never during a take) and the caption's mark
/// as the history stands; a song back at what its file holds loses its recovery copy.
void showSongState(Context& ctx);

/// Edit > Undo and Edit > Redo: the song, the patches, the meter and the tempo as
/// they were before the last step, or after the last undone one; the roll, the patch
/// list, the drum window's meter and the tempo bar follow. Nothing happens during a take.
void undoStep(Context& ctx);
void redoStep(Context& ctx);

} // namespace qw

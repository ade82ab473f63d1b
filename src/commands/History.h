#pragma once

#include "model/SongSnapshot.h"

#include <string>

namespace qw {

struct Context;

/// One command's undo step. Made before the command changes anything, it keeps the song, the
/// patches, the meter and the tempo as they were; when it goes out of scope it adds the step
/// `name` if they changed, and shows the new state. A command that refuses calls dismiss(), which keeps
/// the step from being recorded or shown.
class UndoStep {
public:
    UndoStep(Context& ctx, std::string name);
    ~UndoStep();
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

    /// The song as it was when the step was made.
    const SongSnapshot& before() const { return before_; }
    /// The command did nothing: no step, nothing shown.
    void dismiss() { dismissed_ = true; }

private:
    Context& ctx_;
    std::string name_;
    SongSnapshot before_;
    bool dismissed_ = false;
};

/// Shows Edit > Undo and Edit > Redo (never during a take) and the caption's mark
/// as the history stands; a song back at what its file holds loses its recovery copy.
void showSongState(Context& ctx);

/// Edit > Undo and Edit > Redo: the song, the patches, the meter and the tempo as
/// they were before the last step, or after the last undone one; the roll, the patch
/// list, the drum window's meter and the tempo bar follow. Nothing happens during a take.
void undoStep(Context& ctx);
void redoStep(Context& ctx);

} // namespace qw

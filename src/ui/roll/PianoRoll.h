#pragma once

#include "ui/roll/RollImage.h"

#include <cstdint>

namespace qw {

struct ProgramState;
class Shell;

/// The piano roll of the current track: its drawing, its selection of whole
/// measures and its horizontal position.
class PianoRoll {
public:
    PianoRoll(ProgramState& state, Shell& shell);

    RollImage& image() { return image_; }
    const RollImage& image() const { return image_; }

    /// Repaints the whole roll for the current track; hides a shown selection.
    void drawRoll();
    /// Clears the roll and draws the measure and octave lines.
    void drawRollGrid();
    /// Removes the drawn selection box and disables Copy, Cut and Edit Drums.
    void clearSelection();
    /// Shows a selection box and enables Copy, Cut and (on the drum track) Edit Drums.
    void beginSelection();

    void mouseDown(double x);
    void mouseMove(double x);
    void mouseUp();

    /// HScRoll_Change and HScRoll_Scroll: the roll moves to -value.
    void scrollTo(int value);
    /// Horizontal position of the roll in the window (0 or negative).
    int left() const { return left_; }

    /// Column of a song time: time / tempo rounded half to even.
    int64_t column(int32_t time) const;

private:
    void drawBox();

    ProgramState& state_;
    Shell& shell_;
    RollImage image_;
    int left_ = 0;
};

} // namespace qw

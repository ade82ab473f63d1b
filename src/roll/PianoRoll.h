#pragma once

#include "roll/RollImage.h"

#include <array>
#include <cstdint>
#include <vector>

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

    /// PicRoll_MouseDown: selects the measure under column x and starts a drag.
    void mouseDown(double x);
    /// PicRoll_MouseMove: while dragging, extends the selection by whole measures
    /// to the right and scrolls the roll when the pointer leaves the window.
    void mouseMove(double x);
    /// PicRoll_MouseUp: ends the drag; the selection stays shown.
    void mouseUp();

    /// HScRoll_Change and HScRoll_Scroll: the roll moves to -value.
    void scrollTo(int value);
    /// Horizontal position of the roll in the window (0 or negative).
    int left() const { return left_; }

    /// Column of a song time: time / tempo rounded half to even.
    int64_t column(int32_t time) const;

private:
    /// The measure length used for lines and snapping; never below 1.
    int measure() const;
    void drawGrid();
    /// The grid of row y from column x1 to x2 (0 <= x1 <= x2 < 9600), in copy mode.
    void drawGridSpan(int y, int x1, int x2);
    void hideSelection();
    void drawBox();
    /// Keeps a line of drawRoll for the row-by-row drawing; rows off the roll are dropped.
    void addLine(int row, int x1, int x2, bool red);

    ProgramState& state_;
    Shell& shell_;
    RollImage image_;
    int left_ = 0;

    // Work space of drawRoll, kept between calls so that a redraw allocates
    // nothing once it has seen a full song.
    struct Line {
        int16_t lo, hi; ///< first and last column on the picture; lo > hi for none
        uint8_t row;
        bool red; ///< a pitch-wheel mark, else a note
    };
    /// Per first-data-byte value (-255..255), the column of the next event of the track with it.
    std::array<int, 511> nextColumn_{};
    /// The lines as the backward pass finds them, last event first.
    std::vector<Line> lines_;
    /// The same lines by row, in list order within a row; row y's are
    /// sortedLines_[rowStart_[y]] up to sortedLines_[rowStart_[y + 1]].
    std::vector<Line> sortedLines_;
    std::array<int, RollImage::kHeight + 1> rowStart_{};

    /// Columns of song times at one tempo.
    class ColumnOf {
    public:
        explicit ColumnOf(int32_t tempo);
        int64_t operator()(int32_t time) const;

    private:
        uint32_t tempo_;
        unsigned __int128 reciprocal_;
    };
};

} // namespace qw

#pragma once

#include "model/Grid.h"
#include "roll/RollImage.h"
#include "roll/RollNotes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qw {

struct ProgramState;
class RollView;

/// The measures selected on the roll, in roll columns. Both columns survive the hiding of the
/// box until the next press on the roll.
struct RollSelection {
    int32_t start = 0; ///< the first selected column
    int32_t end = 0;   ///< the last column of a clicked measure, or the first of the measure after a drag
    bool shown = false; ///< the box is drawn, and Copy, Cut and (on the drum track) Edit Drums are enabled
};

/// The piano roll of the current track: its drawing, its selection of whole
/// measures and its horizontal position.
class PianoRoll {
public:
    PianoRoll(ProgramState& state, RollView& view);

    RollImage& image() { return image_; }
    const RollImage& image() const { return image_; }
    /// Every track's notes as the song was at the last drawRoll, read from it when first asked
    /// for after that: the picture alone never needs them.
    const RollNotes& notes() const;
    /// Columns the roll covers: the picture's 9600 while the song's events all lie on it, else
    /// the song from 0 to its last event and two measures more.
    int64_t columns() const;

    /// Repaints the whole roll for the current track, and has the drawn roll read the song's
    /// notes anew; hides a shown selection.
    void drawRoll();
    /// Removes the drawn selection box and disables Copy, Cut and Edit Drums.
    void clearSelection();
    /// Shows a selection box and enables Copy, Cut and (on the drum track) Edit Drums.
    void beginSelection();

    /// A press on the roll: selects the measure under column x and starts a drag.
    void mouseDown(double x);
    /// The pointer moved: while dragging, extends the selection by whole measures
    /// to the right and scrolls the roll when the pointer leaves the window.
    void mouseMove(double x);
    /// The button was released: ends the drag; the selection stays shown.
    void mouseUp();

    /// The scroll bar moved (or its thumb was dragged) to `value`: the roll moves to -value.
    void scrollTo(int value);
    /// Horizontal position of the roll in the window (0 or negative).
    int left() const { return left_; }

    /// The selected measures, which the commands work on.
    RollSelection& selection() { return selection_; }
    const RollSelection& selection() const { return selection_; }
    /// A press on the roll is being dragged.
    bool dragging() const { return dragging_; }

    /// Column of a song time: the nearest grid step, time x 8 / quarter rounded half to even.
    int64_t column(int32_t time) const;

private:
    /// The measure length used for lines and snapping; never below 1.
    int measure() const;
    /// The grid of row y from column lo to hi (0 <= lo <= hi < 9600), in copy mode.
    void drawGridSpan(int y, int lo, int hi);
    void drawGrid();
    /// Fills rowLines_ and rowCover_ with the lines of the current track.
    void collectLines();
    void hideSelection();
    void drawBox();
    ProgramState& state_;
    RollView& view_;
    RollImage image_;
    mutable RollNotes notes_;
    mutable bool notesStale_ = true;
    int32_t lastTime_ = 0; ///< the song's last event's time at the last drawRoll
    RollSelection selection_;
    bool dragging_ = false;
    int left_ = 0;

    // Work space of drawRoll, kept between calls so that a redraw allocates
    // nothing once it has seen a full song.
    struct Line {
        int16_t lo, hi; ///< first and last column, both on the picture
        bool red;       ///< a pitch-wheel mark, else a note
    };
    /// Per first-data-byte value, the column of the next event of the track with it.
    std::array<int, 256> nextColumn_{};
    /// Each row's lines as the backward pass finds them, so the last event's first.
    std::array<std::vector<Line>, RollImage::kHeight> rowLines_;
    /// Each row's earliest line while lines may still join it.
    std::array<Line, RollImage::kHeight> openLine_{};
    /// Each row's columns covered by its lines, counted once per line.
    std::array<int64_t, RollImage::kHeight> rowCover_{};

    /// Columns of song times on one grid: time x 8 / quarter is time x `scale_` / `step_`
    /// in lowest terms, which for the program's own songs (a quarter of 8 x tempo ms) is
    /// time / tempo.
    class ColumnOf {
    public:
        explicit ColumnOf(const Grid& grid);
        int64_t operator()(int32_t time) const;
        /// The column clamped to -1..9600: every column the picture can tell apart.
        int onImage(int32_t time) const;

    private:
        uint32_t scale_; ///< 8 / gcd(8, quarter): 1, 2, 4 or 8
        uint32_t step_;  ///< quarter / gcd(8, quarter): the tempo of an own song
        unsigned __int128 reciprocal_;
        uint64_t nearReciprocal_; ///< ceil(2^46 / (2 * step)), for the times before column 9600
        uint32_t nearEnd_;        ///< the first time whose column is 9600 or later
    };
};

} // namespace qw

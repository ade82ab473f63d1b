#include "roll/PianoRoll.h"

#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/RollView.h"

#include <algorithm>

namespace qw {

namespace {

constexpr int kOctaveRows = 12;
constexpr int kLeftMargin = 10;
constexpr packedMsg kSignAndChannel = INT32_MIN | 15;
constexpr int kNoColumn = -2;   // below every column toImageX gives
constexpr int kNearShift = 46;  // the scale of the reciprocal for times before the roll's end

// Mouse positions are whole screen pixels; keeping them far inside the 32-bit
// range lets the selection arithmetic never overflow.
constexpr int64_t kMaxPointer = 1'000'000'000;

int32_t wholeColumn(double x)
{
    return static_cast<int32_t>(std::clamp<int64_t>(roundHalfEven(x), -kMaxPointer, kMaxPointer));
}

// A column for the image's int coordinates; anything right of the roll becomes
// its width, which the image clips away like any other point beyond it.
int toImageX(int64_t col) { return static_cast<int>(std::clamp<int64_t>(col, -1, RollImage::kWidth)); }

} // namespace

PianoRoll::PianoRoll(ProgramState& state, RollView& view) : state_(state), view_(view) {}

int PianoRoll::measure() const { return state_.stepsPerMeasure < 1 ? 1 : state_.stepsPerMeasure; }

int64_t PianoRoll::column(int32_t time) const { return ColumnOf(gridOf(state_))(time); }

const RollNotes& PianoRoll::notes() const
{
    if (notesStale_) {
        notes_.build(state_.songEvents.begin(), state_.songEvents.end());
        notesStale_ = false;
    }
    return notes_;
}

int64_t PianoRoll::columns() const
{
    const int64_t last = column(lastTime_);
    return last < RollImage::kWidth ? RollImage::kWidth : last + 2 * int64_t{measure()};
}

namespace {

/// The largest power of two up to 8 that divides the quarter: how far 8 / quarter reduces.
uint32_t commonWithEight(uint32_t quarter)
{
    return quarter % 8 == 0 ? 8 : quarter % 4 == 0 ? 4 : quarter % 2 == 0 ? 2 : 1;
}

} // namespace

PianoRoll::ColumnOf::ColumnOf(const Grid& grid)
    // The first drawing at start-up runs while the tempo is still 0, and the
    // tempo control can reach 0: the grid's quarter is 8 ms at least then.
    : scale_(kStepsPerQuarter / commonWithEight(static_cast<uint32_t>(grid.quarter()))),
      step_(static_cast<uint32_t>(grid.quarter()) / commonWithEight(static_cast<uint32_t>(grid.quarter()))),
      // floor(2^64 / step) + 1: multiplying a number n below 2^35 (a 32-bit
      // time times the scale) by it and keeping the top 64 bits of the product
      // is an exact division by the step, as n x step stays far below 2^64,
      // without the cost of a divide instruction for every event of a redraw.
      reciprocal_((static_cast<unsigned __int128>(1) << 64) / step_ + 1),
      // ceil(2^46 / (2 * step)). A scaled time n below 9600 * step makes
      // 2n + step below 19201 * step, under 2^30, and the step is below 2^15:
      // then the product with this reciprocal stays below 2^60, and its bits
      // from 46 up are the exact quotient of 2n + step by 2 * step.
      nearReciprocal_(((uint64_t{1} << kNearShift) + 2 * step_ - 1) / (2 * step_)),
      // The first time whose scaled value reaches 9600 steps.
      nearEnd_((static_cast<uint32_t>(RollImage::kWidth) * step_ + scale_ - 1) / scale_)
{
}

inline int64_t PianoRoll::ColumnOf::operator()(int32_t time) const
{
    // time / tempo rounded half to even, exactly and with no floating point.
    int64_t q = 0;
    int64_t r = 0;
    if (time >= 0) {
        const uint64_t n = uint64_t{static_cast<uint32_t>(time)} * scale_;
        const auto uq = static_cast<uint64_t>((n * reciprocal_) >> 64);
        q = static_cast<int64_t>(uq);
        r = static_cast<int64_t>(n) - static_cast<int64_t>(uq) * step_;
    } else {
        const int64_t n = int64_t{time} * scale_;
        q = n / static_cast<int64_t>(step_);
        r = n % static_cast<int64_t>(step_);
        if (r < 0) {
            --q;
            r += step_;
        }
    }
    if (2 * r > step_ || (2 * r == step_ && (q % 2) != 0)) {
        ++q;
    }
    return q;
}

inline int PianoRoll::ColumnOf::onImage(int32_t time) const
{
    const auto n = static_cast<uint32_t>(time);
    if (n < nearEnd_) [[likely]] {
        // The common case, with 64-bit arithmetic only and no branch, which
        // times of no pattern would mispredict. (2n + step) / (2 * step) is
        // n / step rounded half up (n scaled); on an exact half it is the upper
        // neighbour, and half to even takes the lower one when that is even.
        const uint64_t twice = 2 * uint64_t{n} * scale_ + step_;
        const auto q = static_cast<uint32_t>((twice * nearReciprocal_) >> kNearShift);
        const auto rest = static_cast<uint32_t>(twice - uint64_t{q} * (2 * step_));
        return static_cast<int>(q - ((rest == 0) & q));
    }
    return time < 0 ? toImageX((*this)(time)) : RollImage::kWidth;
}

void PianoRoll::drawGridSpan(int y, int lo, int hi)
{
    // Row by row, the grid is: the white background, a black point on every measure line
    // (every stepsPerMeasure columns from 0; the one at 9600 lies just off the picture), and
    // black all across on the octave rows 0, 12, ..., 120.
    image_.fillGridSpan(y, lo, hi, kBlack, measure(), y % kOctaveRows == 0);
}

void PianoRoll::drawGrid()
{
    image_.setPen(RollImage::Pen::Copy);
    for (int y = 0; y < RollImage::kHeight; ++y) {
        drawGridSpan(y, 0, RollImage::kWidth - 1);
    }
    image_.setColor(kDarkGreen);
}

void PianoRoll::collectLines()
{
    // Each row's earliest line found so far is kept open apart from its list,
    // where lines go once nothing can be added to them any more.
    constexpr Line kNoLine{INT16_MAX, INT16_MIN, false};
    openLine_.fill(kNoLine);
    for (std::vector<Line>& lines : rowLines_) {
        lines.clear();
    }
    rowCover_.fill(0);
    const auto closeLine = [this](std::size_t row) {
        const Line& l = openLine_[row];
        if (l.lo <= l.hi) {
            rowLines_[row].push_back(l);
            rowCover_[row] += l.hi - l.lo + 1;
        }
    };

    // A note on ends at the first later event of the track whose first data
    // byte is its note, whatever that event is. The backward pass carries, per
    // first-data-byte value, the column of the next such event, so each
    // event's column is computed once and nothing is rescanned.
    const int track = state_.curTrack;
    const ColumnOf columnOf(gridOf(state_));
    nextColumn_.fill(kNoColumn);
    const SongEvent* const first = state_.songEvents.begin();
    for (const SongEvent* e = state_.songEvents.end(); e != first;) {
        --e;
        const packedMsg m = e->msg;
        // A message that is not well formed (a negative value) has a command
        // and a first data byte of 0 or below, so it draws nothing and can end
        // only notes of number 0, which lie below the roll: the sign bit makes
        // it fail the track test with no effect on the picture.
        if ((m & kSignAndChannel) != track) {
            continue;
        }
        const auto data1 = static_cast<std::size_t>((m >> 8) & 0xFF);
        const int end = nextColumn_[data1];
        const int col = columnOf.onImage(e->time);
        nextColumn_[data1] = col;
        int row = 0;
        int x2 = 0;
        bool red = false;
        if ((m & 0xF0) == kNoteOn) [[likely]] {
            // A note on of velocity 0 (a message below 65536) or that nothing
            // later ends is not drawn.
            if (m < 0x10000 || end == kNoColumn) {
                continue;
            }
            row = RollImage::kHeight - static_cast<int>(data1);
            x2 = end;
        } else if ((m & 0xF0) == kPitchWheel) {
            // Row is the high part of the bend itself: the centre 64 lies on row 64.
            row = m >> 16;
            x2 = col + 1;
            red = true;
        } else {
            continue;
        }
        // Events whose column lies beyond the roll draw nothing, but still end earlier notes.
        if (col >= RollImage::kWidth || static_cast<unsigned>(row) >= RollImage::kHeight) [[unlikely]] {
            continue;
        }
        int lo = std::min(col, x2);
        int hi = std::max(col, x2);
        if (lo < 0 || hi >= RollImage::kWidth) [[unlikely]] {
            lo = std::max(lo, 0);
            hi = std::min(hi, RollImage::kWidth - 1);
            if (lo > hi) {
                continue;
            }
        }
        // The row's open line is the next one in list order on this row. When
        // the two are of one colour and meet or overlap, painting this one and
        // then that one paints their union, so only the union is kept: a row
        // of touching notes becomes a single span.
        const auto r = static_cast<std::size_t>(row);
        Line& later = openLine_[r];
        if (later.red == red && lo <= later.hi + 1 && hi + 1 >= later.lo) {
            later.lo = static_cast<int16_t>(std::min<int>(later.lo, lo));
            later.hi = static_cast<int16_t>(std::max<int>(later.hi, hi));
            continue;
        }
        closeLine(r);
        later = {static_cast<int16_t>(lo), static_cast<int16_t>(hi), red};
    }
    for (std::size_t r = 0; r < RollImage::kHeight; ++r) {
        closeLine(r);
    }
}

void PianoRoll::drawRoll()
{
    if (selection_.shown) {
        hideSelection();
    }
    notesStale_ = true;
    lastTime_ = state_.songEvents.empty() ? 0 : state_.songEvents.end()[-1].time;

    // Every line lies on one row, so lines on different rows never meet and
    // only the list order within a row decides what paints over what. The
    // events are read once, from last to first, and each line goes straight
    // into its row's list; the picture is then written row by row, each row
    // whole while it is in the cache.
    collectLines();

    const uint32_t green = kDarkGreen;
    const uint32_t red = kRed;
    image_.setPen(RollImage::Pen::Copy);
    for (int y = 0; y < RollImage::kHeight; ++y) {
        const std::vector<Line>& lines = rowLines_[static_cast<std::size_t>(y)];
        // A row that its lines cover mostly gets its grid only in the gaps
        // between them, so that it is written about once. Any other row gets
        // its grid whole, which is fast to write, and its few lines over it.
        if (2 * rowCover_[static_cast<std::size_t>(y)] <= RollImage::kWidth) {
            drawGridSpan(y, 0, RollImage::kWidth - 1);
            for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
                image_.fillSpan(y, l->lo, l->hi, l->red ? red : green);
            }
            continue;
        }
        // Columns before `uncovered` are either covered by a line or have their
        // grid drawn, so the grid of a column is drawn before every line over it.
        // Lines come by time, so mostly from left to right; one that does not
        // only makes some grid be drawn that a line then paints over.
        int uncovered = 0;
        for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
            if (l->lo > uncovered) {
                drawGridSpan(y, uncovered, l->lo - 1);
            }
            image_.fillSpan(y, l->lo, l->hi, l->red ? red : green);
            uncovered = std::max(uncovered, l->hi + 1);
        }
        if (uncovered < RollImage::kWidth) {
            drawGridSpan(y, uncovered, RollImage::kWidth - 1);
        }
    }
    image_.setColor(kDarkGreen);
    view_.rollChanged();
}

void PianoRoll::drawBox()
{
    image_.setPen(RollImage::Pen::Xor);
    image_.setColor(kDarkGreen);
    image_.fillBox(selection_.start, 0, selection_.end, RollImage::kHeight - 1);
    image_.setPen(RollImage::Pen::Copy);
}

void PianoRoll::hideSelection()
{
    // Only a shown selection has a box in the picture; removing one that is not
    // there would draw it instead.
    if (selection_.shown) {
        drawBox();
    }
    selection_.shown = false;
    view_.setEnabled(Control::EditCopy, false);
    view_.setEnabled(Control::EditCut, false);
    view_.setEnabled(Control::EditDrums, false);
}

void PianoRoll::clearSelection()
{
    hideSelection();
    view_.rollChanged();
}

void PianoRoll::beginSelection()
{
    selection_.shown = true;
    view_.setEnabled(Control::EditCopy, true);
    view_.setEnabled(Control::EditCut, true);
    view_.setEnabled(Control::EditDrums, state_.curTrack == kDrumChannel);
    selection_.start = 0;
    selection_.end = measure() - 1;
    drawBox();
}

void PianoRoll::mouseDown(double x)
{
    if (selection_.shown) {
        hideSelection();
    }
    beginSelection();
    dragging_ = true;
    drawBox();
    const int32_t p = wholeColumn(x);
    const int step = measure();
    selection_.start = p - p % step;
    selection_.end = selection_.start + step - 1;
    drawBox();
    view_.rollChanged();
}

void PianoRoll::mouseMove(double x)
{
    if (!dragging_) {
        return;
    }
    if (!selection_.shown) {
        // A command (Cut, Copy, a redraw, a take) hid the selection during the
        // drag: its box is gone, so the rest of this drag must not draw one.
        dragging_ = false;
        return;
    }
    drawBox();
    const int step = measure();
    const int32_t p = wholeColumn(x);
    // Compared as a whole column, so that a fractional pointer position just
    // right of the first measure cannot snap the end back onto its start.
    if (p > selection_.start + step - 1) {
        selection_.end = p - p % step;
    }
    drawBox();
    view_.rollChanged();

    // Scrolling moves the roll only; the scroll bar keeps its value until it is changed.
    const int width = view_.innerWidth();
    if (x + left_ > width && columns() - width > -left_) {
        left_ = width - p;
        view_.setRollLeft(left_);
    }
    if (x + left_ < kLeftMargin && left_ < 0) {
        left_ = kLeftMargin - p;
        view_.setRollLeft(left_);
    }
}

void PianoRoll::mouseUp()
{
    // The box drawn at the press stays, and shown with it; if a command hid
    // the selection during the drag, it stays hidden.
    dragging_ = false;
}

void PianoRoll::scrollTo(int value)
{
    left_ = -value;
    view_.setRollLeft(left_);
}

} // namespace qw

#include "roll/PianoRoll.h"

#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/Shell.h"

#include <algorithm>

namespace qw {

namespace {

constexpr int kOctaveRows = 12;
constexpr int kLeftMargin = 10;
constexpr int kData1Offset = 255; // msgData1 of any 32-bit value lies in -255..255
constexpr int kNoColumn = -2;     // below every column toImageX gives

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

PianoRoll::PianoRoll(ProgramState& state, Shell& shell) : state_(state), shell_(shell) {}

int PianoRoll::measure() const { return state_.stepsPerMeasure < 1 ? 1 : state_.stepsPerMeasure; }

int64_t PianoRoll::column(int32_t time) const { return ColumnOf(state_.tempo)(time); }

PianoRoll::ColumnOf::ColumnOf(int32_t tempo)
    // The first drawing at start-up runs while the tempo is still 0, and the
    // tempo control can reach 0: such a tempo counts as 1 ms per step.
    : tempo_(tempo < 1 ? 1u : static_cast<uint32_t>(tempo)),
      // floor(2^64 / tempo) + 1: multiplying a 32-bit number by it and keeping
      // the top 64 bits of the product is an exact division by the tempo,
      // without the cost of a divide instruction for every event of a redraw.
      reciprocal_((static_cast<unsigned __int128>(1) << 64) / tempo_ + 1)
{
}

inline int64_t PianoRoll::ColumnOf::operator()(int32_t time) const
{
    // time / tempo rounded half to even, exactly and with no floating point.
    int64_t q = 0;
    int64_t r = 0;
    if (time >= 0) {
        const auto n = static_cast<uint32_t>(time);
        const auto uq = static_cast<uint32_t>((n * reciprocal_) >> 64);
        q = uq;
        r = static_cast<int64_t>(n) - static_cast<int64_t>(uq) * tempo_;
    } else {
        q = time / static_cast<int64_t>(tempo_);
        r = time % static_cast<int64_t>(tempo_);
        if (r < 0) {
            --q;
            r += tempo_;
        }
    }
    if (2 * r > tempo_ || (2 * r == tempo_ && (q % 2) != 0)) {
        ++q;
    }
    return q;
}

void PianoRoll::drawGridSpan(int y, int x1, int x2)
{
    // Row by row, the grid is: the white background, a black point on every
    // measure line (every stepsPerMeasure columns from 0; the one at 9600
    // lies just off the picture), and black all across on the octave rows
    // 0, 12, ..., 120.
    if (y % kOctaveRows == 0) {
        image_.setColor(state_.black);
        image_.line(x1, y, x2, y);
    } else {
        image_.setColor(kWhite);
        image_.line(x1, y, x2, y);
        image_.setColor(state_.black);
        const int step = measure();
        const int firstLine = (x1 + step - 1) / step * step;
        image_.dottedRow(y, firstLine, x2, step);
    }
    image_.setColor(state_.darkGreen);
}

void PianoRoll::drawGrid()
{
    image_.setPen(RollImage::Pen::Copy);
    for (int y = 0; y < RollImage::kHeight; ++y) {
        drawGridSpan(y, 0, RollImage::kWidth - 1);
    }
}

void PianoRoll::drawRollGrid()
{
    drawGrid();
    shell_.rollChanged();
}

inline void PianoRoll::addLine(int row, int x1, int x2, bool red)
{
    if (row < 0 || row >= RollImage::kHeight) {
        return;
    }
    // Clipped here once; a line wholly off the picture keeps lo > hi.
    const int lo = std::max(std::min(x1, x2), 0);
    const int hi = std::min(std::max(x1, x2), RollImage::kWidth - 1);
    lines_.push_back({static_cast<int16_t>(lo), static_cast<int16_t>(hi), static_cast<uint8_t>(row), red});
    ++rowStart_[static_cast<std::size_t>(row) + 1];
}

void PianoRoll::drawRoll()
{
    if (state_.selShown) {
        hideSelection();
    }

    const EventList& song = state_.songEvents;
    const int track = state_.curTrack;

    // A note on ends at the first later event of the track whose first data
    // byte is its note, whatever that event is. One backward pass finds every
    // end: it carries, per first-data-byte value, the column of the next such
    // event, so each event's column is computed once and nothing is rescanned.
    const ColumnOf columnOf(state_.tempo);
    lines_.clear();
    rowStart_.fill(0);
    nextColumn_.fill(kNoColumn);
    for (int i = song.count() - 1; i >= 0; --i) {
        const packedMsg m = song[i].msg;
        if (msgChannel(m) != track) {
            continue;
        }
        const int slot = msgData1(m) + kData1Offset;
        const int col = toImageX(columnOf(song[i].time));
        const int command = msgCommand(m);
        // Events whose column lies beyond the roll draw nothing, but still end earlier notes.
        if (col < RollImage::kWidth) {
            if (command == kNoteOn && msgData2(m) != 0) {
                const int end = nextColumn_[static_cast<std::size_t>(slot)];
                if (end != kNoColumn) { // a note that nothing later ends is not drawn
                    addLine(RollImage::kHeight - msgData1(m), col, end, false);
                }
            } else if (command == kPitchWheel) {
                // Row is the high part of the bend itself: the centre 64 lies on row 64.
                addLine(msgData2(m), col, col + 1, true);
            }
        }
        nextColumn_[static_cast<std::size_t>(slot)] = col;
    }

    // Every line lies on one row, so lines on different rows never meet and
    // only the list order within a row decides what paints over what. The
    // lines, found last to first, are grouped by row back into list order, and
    // each row is then drawn whole while it is in the cache: first its grid,
    // then its lines in list order. So the picture is written from top to
    // bottom, instead of being cleared first and then hit again at scattered rows.
    for (int y = 0; y < RollImage::kHeight; ++y) {
        rowStart_[static_cast<std::size_t>(y) + 1] += rowStart_[static_cast<std::size_t>(y)];
    }
    sortedLines_.resize(lines_.size());
    std::array<int, RollImage::kHeight + 1> next = rowStart_;
    for (auto l = lines_.rbegin(); l != lines_.rend(); ++l) {
        sortedLines_[static_cast<std::size_t>(next[l->row]++)] = *l;
    }
    image_.setPen(RollImage::Pen::Copy);
    // Where no line covers a row, its grid is drawn: black on an octave row,
    // else white with a black point on every measure line.
    const uint32_t white = kWhite;
    const uint32_t black = state_.black;
    const int step = measure();
    auto gridSpan = [&](int y, int lo, int hi) {
        if (y % kOctaveRows == 0) {
            image_.fillDottedSpan(y, lo, hi, black, black, step);
        } else {
            image_.fillDottedSpan(y, lo, hi, white, black, step);
        }
    };
    const uint32_t green = state_.darkGreen;
    image_.setColor(green);
    for (int y = 0; y < RollImage::kHeight; ++y) {
        const auto first = sortedLines_.begin() + rowStart_[static_cast<std::size_t>(y)];
        const auto last = sortedLines_.begin() + rowStart_[static_cast<std::size_t>(y) + 1];
        // A row that its lines cover mostly gets its grid only in the gaps
        // between them, so that it is written about once. Any other row gets
        // its grid whole, which is one fast fill, and its few lines over it.
        int64_t lineLength = 0;
        for (auto l = first; l != last; ++l) {
            lineLength += l->hi - l->lo + 1;
        }
        if (2 * lineLength <= RollImage::kWidth) {
            gridSpan(y, 0, RollImage::kWidth - 1);
        } else {
            // Columns before `uncovered` are either covered by a line or have
            // their grid drawn. Lines come by time, so mostly from left to right;
            // one that does not only makes some grid be drawn that a line then
            // paints over.
            int uncovered = 0;
            for (auto l = first; l != last; ++l) {
                if (l->lo > l->hi) {
                    continue;
                }
                if (l->lo > uncovered) {
                    gridSpan(y, uncovered, l->lo - 1);
                }
                uncovered = std::max(uncovered, l->hi + 1);
            }
            if (uncovered < RollImage::kWidth) {
                gridSpan(y, uncovered, RollImage::kWidth - 1);
            }
        }
        bool red = false;
        for (auto l = first; l != last; ++l) {
            if (l->red != red) {
                red = l->red;
                image_.setColor(red ? state_.red : green);
            }
            if (l->lo <= l->hi) {
                image_.fillClippedSpan(y, l->lo, l->hi);
            }
        }
        image_.setColor(green);
    }
    shell_.rollChanged();
}

void PianoRoll::drawBox()
{
    image_.setPen(RollImage::Pen::Xor);
    image_.setColor(state_.darkGreen);
    image_.fillBox(state_.selStart, 0, state_.selEnd, RollImage::kHeight - 1);
    image_.setPen(RollImage::Pen::Copy);
}

void PianoRoll::hideSelection()
{
    // Only a shown selection has a box in the picture; removing one that is not
    // there would draw it instead.
    if (state_.selShown) {
        drawBox();
    }
    state_.selShown = false;
    shell_.setEnabled(Control::EditCopy, false);
    shell_.setEnabled(Control::EditCut, false);
    shell_.setEnabled(Control::EditDrums, false);
}

void PianoRoll::clearSelection()
{
    hideSelection();
    shell_.rollChanged();
}

void PianoRoll::beginSelection()
{
    state_.selShown = true;
    shell_.setEnabled(Control::EditCopy, true);
    shell_.setEnabled(Control::EditCut, true);
    shell_.setEnabled(Control::EditDrums, state_.curTrack == kDrumChannel);
    state_.selStart = 0;
    state_.selEnd = measure() - 1;
    drawBox();
}

void PianoRoll::mouseDown(double x)
{
    if (state_.selShown) {
        hideSelection();
    }
    beginSelection();
    state_.dragging = true;
    drawBox();
    const int32_t p = wholeColumn(x);
    const int step = measure();
    state_.selStart = p - p % step;
    state_.selEnd = state_.selStart + step - 1;
    drawBox();
    shell_.rollChanged();
}

void PianoRoll::mouseMove(double x)
{
    if (!state_.dragging) {
        return;
    }
    if (!state_.selShown) {
        // A command (Cut, Copy, a redraw, a take) hid the selection during the
        // drag: its box is gone, so the rest of this drag must not draw one.
        state_.dragging = false;
        return;
    }
    drawBox();
    const int step = measure();
    const int32_t p = wholeColumn(x);
    // Compared as a whole column, so that a fractional pointer position just
    // right of the first measure cannot snap the end back onto its start.
    if (p > state_.selStart + step - 1) {
        state_.selEnd = p - p % step;
    }
    drawBox();
    shell_.rollChanged();

    // Scrolling moves the roll only; the scroll bar keeps its value until it is changed.
    const int width = shell_.innerWidth();
    if (x + left_ > width && RollImage::kWidth - width > -left_) {
        left_ = width - p;
        shell_.setRollLeft(left_);
    }
    if (x + left_ < kLeftMargin && left_ < 0) {
        left_ = kLeftMargin - p;
        shell_.setRollLeft(left_);
    }
}

void PianoRoll::mouseUp()
{
    // The box drawn at the press stays, and selShown with it; if a command hid
    // the selection during the drag, it stays hidden.
    state_.dragging = false;
}

void PianoRoll::scrollTo(int value)
{
    left_ = -value;
    shell_.setRollLeft(left_);
}

} // namespace qw

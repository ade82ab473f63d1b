/*
 * Paints one rectangle of the roll, back to front: grid, the other tracks if asked for, the
 * current track, then the selection's tint. The grid pass writes every pixel of the rectangle, so
 * the output needs no clearing and the tint, which averages with what is there, is applied once
 * per paint. Song times become columns and then device x through the RollFrame's conversions,
 * while rowTop and rowAt tie rows to device y. Area turns view coordinates into buffer positions
 * and clips the fills.
 */
#include "roll/RollFrame.h"

#include "model/ProgramState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace qw {

namespace {

using namespace rollcolours;

// Tracks are compared with a channel number here. The drum track gets its short marks only while
// another track is current.
constexpr int kDrumTrack = kDrumChannel;

void fillRun(uint32_t* p, int n, uint32_t value) { std::fill_n(p, n, value); }

/// Averages a pixel with the selection's light blue.
constexpr uint32_t tinted(uint32_t p) { return 0xFF000000u | (((p & 0xFEFEFEu) >> 1) + ((0x8CC4FFu & 0xFEFEFEu) >> 1)); }

// Blends each colour channel separately, t = 0 giving a and t = 1 giving b. Doubles let a channel
// fall as well as rise; the result is opaque whatever the inputs' top byte.
uint32_t mix(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = (a >> shift) & 0xFFu;
        const double cb = (b >> shift) & 0xFFu;
        out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

/// The area being painted, with the pixel writes clipped to it.
struct Area {
    int x0, y0, x1, y1; // device pixels of the view, x1 and y1 excluded
    uint32_t* out;
    std::size_t stride;

    // No clipping here: the point must lie inside the area, whose pixel (x0, y0) is out[0].
    uint32_t* at(int x, int y) const
    {
        return out + static_cast<std::size_t>(y - y0) * stride + static_cast<std::size_t>(x - x0);
    }
    // Right and bottom are excluded. A box wholly outside the area becomes empty after the
    // clipping and draws nothing.
    void fill(int left, int topY, int right, int bottom, uint32_t value) const
    {
        left = std::max(left, x0);
        right = std::min(right, x1);
        topY = std::max(topY, y0);
        bottom = std::min(bottom, y1);
        for (int y = topY; y < bottom; ++y) {
            if (left < right) {
                fillRun(at(left, y), right - left, value);
            }
        }
    }
};

/// A note's rectangle: its fill, and its edge one device pixel wide where it has room for one.
void drawBox(const Area& a, int left, int topY, int right, int bottom, uint32_t fill, uint32_t edge)
{
    // Three pixels each way is the least that leaves a fill pixel inside the edge; smaller boxes
    // are all fill, so the note's colour stays visible.
    if (right - left >= 3 && bottom - topY >= 3) {
        a.fill(left, topY, right, topY + 1, edge);
        a.fill(left, bottom - 1, right, bottom, edge);
        a.fill(left, topY + 1, left + 1, bottom - 1, edge);
        a.fill(right - 1, topY + 1, right, bottom - 1, edge);
        a.fill(left + 1, topY + 1, right - 1, bottom - 1, fill);
    } else {
        a.fill(left, topY, right, bottom, fill);
    }
}

// Current shows velocity and bends, Other keeps the lengths but uses one colour, and OtherDrums
// ignores lengths and draws narrow marks.
enum class Style { Current, Other, OtherDrums };

void drawTrack(const RollFrame& f, const RollNotes& notes, int track, Style style, const Area& a)
{
    const std::span<const RollNote> list = notes.track(track);
    if (list.empty()) {
        return;
    }
    // The song times that the area's columns cover, a column to spare on either side.
    const double tempo = f.columnMs < 1 ? 1 : f.columnMs;
    // With 50 ms and 2 pixels per column and firstColumn 0, an area starting at x = 100 begins at
    // column 50, so notes are wanted from 49 x 50 = 2450 ms.
    const double firstTime = (f.columnAt(a.x0) - 1) * tempo;
    const double lastTime = (f.columnAt(a.x1) + 1) * tempo;
    const int32_t from = static_cast<int32_t>(std::clamp(firstTime, double{INT32_MIN}, double{INT32_MAX}));
    const double minWidth = std::max(1.0, std::floor(f.columnPixels));
    static const std::array<uint32_t, 128> edges = [] {
        std::array<uint32_t, 128> out{};
        for (int v = 0; v < 128; ++v) {
            out[static_cast<std::size_t>(v)] = noteEdge(noteFill(v));
        }
        return out;
    }();
    // The early break relies on the list being ordered by start time. Ends need not follow that
    // order, so each note's end is still tested.
    for (std::size_t i = notes.firstEndingFrom(track, from); i < list.size(); ++i) {
        const RollNote& n = list[i];
        if (n.on > lastTime) {
            break;
        }
        if (n.off < from) {
            continue;
        }
        int row = 0;
        if (n.bend) {
            // Row of the bend's high part, as the designed picture places it: the centre on
            // the row of note 64.
            row = n.key - 1;
            // Key 0 would land above the top row. A higher key lies lower on the screen here, the
            // reverse of notes.
            if (row < 0 || style != Style::Current) {
                continue;
            }
        } else {
            row = RollFrame::rowOfNote(n.key);
        }
        const int topY = f.rowTop(row);
        const int bottom = f.rowTop(row + 1);
        if (bottom <= a.y0 || topY >= a.y1) {
            continue;
        }
        // Both ends are floored alike, so a note ending exactly where the next begins shares its
        // boundary without gap or overlap.
        const double xOn = std::floor(f.xOf(f.columnOf(n.on)));
        double xOff = std::floor(f.xOf(f.columnOf(n.off)));
        if (n.bend || style == Style::OtherDrums) {
            xOff = xOn + (style == Style::OtherDrums ? std::max(2.0, minWidth) : minWidth);
        }
        // A note shorter than a pixel still gets one, else it would vanish when zoomed out.
        xOff = std::max(xOff, xOn + 1);
        // Clamped while still double, since converting a value beyond int's range is undefined.
        // The limit of -1 keeps the left edge of a note begun before the view out of sight.
        const int left = static_cast<int>(std::clamp(xOn, -1.0, static_cast<double>(a.x1)));
        const int right = static_cast<int>(std::clamp(xOff, -1.0, static_cast<double>(a.x1)));
        if (right <= a.x0) {
            continue;
        }
        switch (style) {
        case Style::Current:
            if (n.bend) {
                a.fill(left, topY, right, bottom, kBend);
            } else {
                drawBox(a, left, topY, right, bottom, noteFill(n.velocity), edges[n.velocity]);
            }
            break;
        case Style::Other: drawBox(a, left, topY, right, bottom, kOtherNote, kOtherEdge); break;
        case Style::OtherDrums: a.fill(left, topY, right, bottom, kOtherDrum); break;
        }
    }
}

} // namespace

namespace rollcolours {

// Velocity 1 gives the lightest green and 127 the darkest; 0 counts as 1. For 64, t = 63 / 126 =
// 0.5, so red goes from 189 and 11 to 100.
uint32_t noteFill(int velocity)
{
    static const std::array<uint32_t, 128> fills = [] {
        std::array<uint32_t, 128> out{};
        for (int v = 0; v < 128; ++v) {
            out[static_cast<std::size_t>(v)] = mix(0xFFBDEBBDu, 0xFF0B5A0Bu, (std::max(v, 1) - 1) / 126.0);
        }
        return out;
    }();
    return fills[static_cast<std::size_t>(std::clamp(velocity, 0, 127))];
}

uint32_t noteEdge(uint32_t fill) { return mix(fill, 0xFF000000u, 0.5); }

} // namespace rollcolours

int RollFrame::rowTop(int row) const
{
    if (rowPixels > 0) {
        return row * rowPixels - top;
    }
    // Rounds up to match rowAt's rounding down. With fillHeight 200, row 1 starts at (200 + 127) /
    // 128 = 2, and rowAt gives 0 for y = 1 and 1 for y = 2.
    return static_cast<int>((static_cast<int64_t>(row) * fillHeight + kRows - 1) / kRows) - top;
}

int RollFrame::rowAt(int y) const
{
    const int64_t inRows = static_cast<int64_t>(y) + top;
    // Division truncates toward zero, so without this test points just above the rows would count
    // as row 0.
    if (inRows < 0) {
        return -1;
    }
    if (rowPixels > 0) {
        return static_cast<int>(inRows / rowPixels);
    }
    return static_cast<int>(inRows * kRows / std::max(1, fillHeight));
}

bool RollFrame::isBlackKey(int note)
{
    // The second modulo brings negative notes into 0..11 too.
    const int k = ((note % 12) + 12) % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

void paintRollFrame(const RollFrame& f, const RollNotes& notes, int x, int y, int w, int h, uint32_t* out,
                    std::size_t stride)
{
    if (w <= 0 || h <= 0) {
        return;
    }
    const Area a{x, y, x + w, y + h, out, stride};

    // Two rows of the grid, one for the rows of white keys and one for those of black keys,
    // each copied to every device row of its kind: measure lines strong, beat lines lighter,
    // step lines faint and only where steps are 4 pixels apart or more.
    thread_local std::vector<uint32_t> whiteRow;
    thread_local std::vector<uint32_t> blackRow;
    // assign resets the whole row, wiping the lines of the previous call while keeping the memory
    // for reuse.
    whiteRow.assign(static_cast<std::size_t>(w), kWhiteRow);
    blackRow.assign(static_cast<std::size_t>(w), kBlackKeyRow);
    const int measure = std::max(1, f.stepsPerMeasure);
    const int beat = std::clamp(f.stepsPerBeat, 1, measure);
    int every = 1; // columns between the lines drawn
    if (f.columnPixels * beat < 4) {
        every = measure;
    } else if (f.columnPixels < 4) {
        every = beat;
    }
    // Measures closer than 4 pixels: every few measures only, so that lines never crowd.
    while (f.columnPixels * every < 4) {
        every *= 2;
    }
    const auto firstLine = static_cast<int64_t>(std::floor(f.columnAt(x))) - 1;
    // Rounds down to a multiple of the line distance, also below zero: with every = 8, column -1
    // gives -1 - 7 = -8.
    const int64_t start = firstLine - ((firstLine % every) + every) % every;
    for (int64_t c = start;; c += every) {
        // The tiny addition keeps a product that falls just short of a whole pixel from moving its
        // line one pixel left.
        const double lx = std::floor(f.xOf(static_cast<double>(c)) + 1e-9);
        if (lx >= a.x1) {
            break;
        }
        if (lx < a.x0) {
            continue;
        }
        // Measure is tested first because a column can be a multiple of both.
        const uint32_t line = c % measure == 0 ? kMeasureLine : (c % beat == 0 ? kBeatLine : kStepLine);
        const auto i = static_cast<std::size_t>(static_cast<int>(lx) - a.x0);
        whiteRow[i] = line;
        blackRow[i] = line;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(uint32_t);
    for (int dy = y; dy < a.y1; ++dy) {
        const int row = f.rowAt(dy);
        uint32_t* p = a.at(x, dy);
        if (row < 0 || row >= RollFrame::kRows) {
            fillRun(p, w, kWhiteRow);
            continue;
        }
        const int note = RollFrame::noteOfRow(row);
        // The line between octaves: the bottom device row of every C.
        if (note % 12 == 0 && f.rowTop(row + 1) == dy + 1) {
            fillRun(p, w, kOctaveLine);
            continue;
        }
        std::memcpy(p, RollFrame::isBlackKey(note) ? blackRow.data() : whiteRow.data(), rowBytes);
    }

    if (f.otherTracks) {
        for (int t = 0; t < RollNotes::kTracks; ++t) {
            if (t != f.track) {
                drawTrack(f, notes, t, t == kDrumTrack ? Style::OtherDrums : Style::Other, a);
            }
        }
    }
    // Comes after the other tracks so that its notes cover theirs.
    drawTrack(f, notes, f.track, Style::Current, a);

    if (f.selectionShown) {
        const double lo = std::floor(f.xOf(static_cast<double>(f.selectionStart)));
        // The end column is included, hence the + 1: columns 0 to 31 at 2 pixels each tint x from
        // 0 up to, not including, 64.
        const double hi = std::floor(f.xOf(static_cast<double>(f.selectionEnd) + 1));
        const int left = static_cast<int>(std::clamp(lo, static_cast<double>(a.x0), static_cast<double>(a.x1)));
        const int right = static_cast<int>(std::clamp(hi, static_cast<double>(a.x0), static_cast<double>(a.x1)));
        for (int dy = y; dy < a.y1 && left < right; ++dy) {
            uint32_t* p = a.at(left, dy);
            for (int i = 0; i < right - left; ++i) {
                p[i] = tinted(p[i]);
            }
        }
    }
}

} // namespace qw

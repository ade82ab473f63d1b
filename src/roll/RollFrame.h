#pragma once

#include "roll/RollNotes.h"

#include <cstddef>
#include <cstdint>

namespace qw {

/// The roll drawn for the screen: the song's notes over a grid at the device's own resolution,
/// for a view of `width` x `height` device pixels. Rows are the 128 notes, the highest at the
/// top; the view starts at column `firstColumn` (a column is one grid step of `columnMs` ms).
struct RollFrame {
    static constexpr int kRows = 128;

    int width = 0;  ///< device pixels
    int height = 0; ///< device pixels
    int64_t firstColumn = 0;
    double columnPixels = 1; ///< device pixels per column
    int rowPixels = 0;       ///< device pixels per row; 0: the rows share `fillHeight` between them
    int fillHeight = kRows;  ///< device pixels of all rows when rowPixels is 0
    int top = 0;             ///< device pixels of the rows scrolled away above the view

    double columnMs = 50;     ///< ms per column, a fraction as a rule (below 1 counts as 1)
    int stepsPerMeasure = 32; ///< columns per measure (below 1 counts as 1)
    int stepsPerBeat = 8;     ///< columns per beat (below 1 counts as 1)
    int track = 0;            ///< the current track, drawn over the others
    bool otherTracks = false; ///< the other tracks' notes faintly behind the current one's

    bool selectionShown = false;
    int64_t selectionStart = 0; ///< first selected column
    int64_t selectionEnd = 0;   ///< last selected column

    /// Height of all rows in device pixels.
    int rowsHeight() const { return rowPixels > 0 ? rowPixels * kRows : fillHeight; }
    /// Device y of the top of row `row` (0..128) in the view: 128 gives the bottom of the last.
    int rowTop(int row) const;
    /// The row at device y of the view; outside 0..127 above and below the rows.
    int rowAt(int y) const;
    /// The row of note `note` (0..127).
    static int rowOfNote(int note) { return kRows - 1 - note; }
    static int noteOfRow(int row) { return kRows - 1 - row; }
    static bool isBlackKey(int note);
    /// Device x of the left edge of column `column` (fractional columns allowed).
    double xOf(double column) const { return (column - static_cast<double>(firstColumn)) * columnPixels; }
    /// The column (fractional) at device x.
    double columnAt(double x) const { return static_cast<double>(firstColumn) + x / columnPixels; }
    /// The column of song time `time`, as a fraction.
    double columnOf(int32_t time) const { return static_cast<double>(time) / (columnMs < 1 ? 1 : columnMs); }
};

/// Draws the area of `frame` at device (x, y), w x h pixels (within the view), from `notes`
/// into `out` (rows `stride` pixels apart, 0xFFRRGGBB pixels); `out` is the area's first pixel.
void paintRollFrame(const RollFrame& frame, const RollNotes& notes, int x, int y, int w, int h, uint32_t* out,
                    std::size_t stride);

/// The colours of the frame that tests and the key axis refer to, as 0xFFRRGGBB.
namespace rollcolours {
inline constexpr uint32_t kWhiteRow = 0xFFFFFFFFu;
inline constexpr uint32_t kBlackKeyRow = 0xFFEAEAEAu;
inline constexpr uint32_t kOctaveLine = 0xFFA8A8A8u;
inline constexpr uint32_t kMeasureLine = 0xFF7C7C7Cu;
inline constexpr uint32_t kBeatLine = 0xFFC0C0C0u;
inline constexpr uint32_t kStepLine = 0xFFDEDEDEu;
inline constexpr uint32_t kBend = 0xFFFF0000u;
inline constexpr uint32_t kOtherNote = 0xFFCAD3E6u;
inline constexpr uint32_t kOtherEdge = 0xFFAEBBD6u;
inline constexpr uint32_t kOtherDrum = 0xFF8C9CC0u;
/// The fill of a note of velocity `velocity` (1..127): the louder, the darker.
uint32_t noteFill(int velocity);
/// The edge of a note of that fill.
uint32_t noteEdge(uint32_t fill);
} // namespace rollcolours

} // namespace qw

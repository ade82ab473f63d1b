#pragma once

#include "roll/RollImage.h"

#include <cstdint>

namespace qw {

/// How the roll is laid out on the screen: every column `zoom` pixels wide, and its 128 rows
/// shared out over `height` pixels, each row a whole number of pixels high. At zoom 1 and height
/// 128 the screen shows the picture pixel for pixel.
struct RollScale {
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 8;

    int zoom = 1;                    ///< pixels per column: 1, 2, 4 or 8
    int height = RollImage::kHeight; ///< screen rows for the picture's 128 rows, at least 128

    /// The scale with `zoom` raised to the next of 1, 2, 4 and 8 (8 at most) and `height` at least 128.
    static RollScale fitted(int zoom, int height);
    /// The next zoom in (twice as wide) and out (half as wide), kept within 1..8.
    static int zoomedIn(int zoom);
    static int zoomedOut(int zoom);

    bool isOneToOne() const { return zoom == 1 && height == RollImage::kHeight; }
    /// Width of the whole scaled picture in pixels.
    int width() const { return RollImage::kWidth * zoom; }

    /// The picture row that screen row `y` (0 <= y < height) shows. Rows are shared out so that
    /// each picture row gets height / 128 screen rows, or one more.
    int rowAt(int y) const { return static_cast<int>(static_cast<int64_t>(y) * RollImage::kHeight / height); }
    /// The first screen row of picture row `row` (0..128; 128 gives `height`).
    int rowTop(int row) const;
    /// The column under screen position `x` (a pixel of the scaled picture, counted from its left
    /// edge), as the roll's mouse handlers take it: the column whose pixels hold x, to the nearest
    /// whole number; at zoom 1 it is x itself.
    double columnAt(double x) const;
    /// Screen x of the left edge of column `column`.
    int64_t pixelOf(int64_t column) const { return column * zoom; }

    /// How many whole columns a view `pixels` wide shows.
    int visibleColumns(int pixels) const { return pixels / zoom; }
    /// The horizontal scroll bar over a view `pixels` wide: its largest value (the column at the
    /// left edge) and its page step in columns. At zoom 1 and 474 pixels: 9125 and 320.
    int scrollMaximum(int pixels) const;
    int pageStep() const { return 320 / zoom; }
};

} // namespace qw

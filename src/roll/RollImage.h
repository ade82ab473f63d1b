#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qw {

/// The roll's persistent picture: 9600 x 128 pixels drawn with a colour and a
/// copy or XOR pen. Pixels are stored as 0xFFRRGGBB so that a window can show
/// the buffer directly; colours are given and read as 0x00BBGGRR.
class RollImage {
public:
    static constexpr int kWidth = 9600;
    static constexpr int kHeight = 128;
    enum class Pen { Copy, Xor };

    RollImage();

    void clear(uint32_t bgr);
    void setColor(uint32_t bgr);
    uint32_t color() const { return colorBgr_; }
    void setPen(Pen pen) { pen_ = pen; }
    Pen pen() const { return pen_; }

    /// A horizontal or vertical line, both end points included, clipped to the picture.
    /// A slanted line is drawn from the first point to the second as well.
    void line(int x1, int y1, int x2, int y2);
    /// A filled box with both corners included, clipped to the picture.
    void fillBox(int x1, int y1, int x2, int y2);

    /// Points on row y at firstX, firstX + stepX, ... up to lastX, clipped to the
    /// picture (a dotted line; stepX below 1 counts as 1).
    void dottedRow(int y, int firstX, int lastX, int stepX);

    /// Colour of a pixel as 0x00BBGGRR; 0 for a point outside the picture.
    uint32_t pixel(int x, int y) const;
    /// Columns lo..hi of row y in `bgr` with the copy pen, for a caller that has clipped them
    /// already (0 <= lo <= hi < kWidth, 0 <= y < kHeight). The current colour stays as it was.
    void fillSpan(int y, int lo, int hi, uint32_t bgr)
    {
        fillPixels(row(y) + lo, static_cast<std::size_t>(hi - lo + 1), toPixel(bgr));
    }
    /// Columns lo..hi of row y as the roll's grid, with the copy pen: all in `lineBgr` when
    /// `solid` (an octave row), else white with a point in `lineBgr` on every column that is a
    /// multiple of `step` (step >= 1). Clipped by the caller as for fillSpan.
    void fillGridSpan(int y, int lo, int hi, uint32_t lineBgr, int step, bool solid);

    /// Rows of 0xFFRRGGBB pixels, kWidth per row.
    const uint32_t* bits() const { return pixels_.data(); }

private:
    /// 0x00BBGGRR (the program's colour form) to 0xFFRRGGBB (the stored pixel form).
    static constexpr uint32_t toPixel(uint32_t bgr)
    {
        return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
    }
    uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * kWidth; }
    /// Sets n pixels from p on to one stored value.
    static inline void fillPixels(uint32_t* p, std::size_t n, uint32_t value);
    /// fillPixels for a span of kLongSpan pixels or more.
    static void fillLongSpan(uint32_t* p, std::size_t n, uint32_t value);
    static constexpr std::size_t kLongSpan = 64;

    void plot(int x, int y);

    std::vector<uint32_t> pixels_;
    uint32_t colorBgr_ = 0;
    uint32_t colorRgb_ = 0xFF000000u; ///< colorBgr_ in the stored pixel form
    Pen pen_ = Pen::Copy;
};

// Every redraw rewrites the whole picture through here: a long span goes to
// fillLongSpan, a short one is written in 16-byte stores, the last of which
// ends at the span's end and may overlap the one before it.
inline void RollImage::fillPixels(uint32_t* p, std::size_t n, uint32_t value)
{
    if (n >= kLongSpan) {
        fillLongSpan(p, n, value);
        return;
    }
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = value;
        }
        return;
    }
    using Four = uint32_t __attribute__((vector_size(16)));
    const Four four = {value, value, value, value};
    for (std::size_t i = 0; i + 4 < n; i += 4) {
        std::memcpy(p + i, &four, sizeof four);
    }
    std::memcpy(p + n - 4, &four, sizeof four);
}

} // namespace qw

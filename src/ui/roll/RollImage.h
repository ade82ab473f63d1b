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
    /// Columns lo..hi of row y in `background`, with a point in `dot` on every
    /// column that is a multiple of `step` (step >= 1), with the copy pen, for a
    /// caller that has clipped them already (0 <= lo <= hi < kWidth, 0 <= y < kHeight).
    /// The current colour stays as it was.
    void fillDottedSpan(int y, int lo, int hi, uint32_t background, uint32_t dot, int step);
    /// Columns lo..hi of row y in the current colour with the copy pen, for a
    /// caller that has clipped them already (0 <= lo <= hi < kWidth, 0 <= y < kHeight).
    void fillClippedSpan(int y, int lo, int hi);

    /// Rows of 0xFFRRGGBB pixels, kWidth per row.
    const uint32_t* bits() const { return pixels_.data(); }

private:
    // The roll's redraw writes whole rows straight into the store.
    friend class PianoRoll;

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

// Every redraw rewrites the whole picture, mostly through here, so this is
// written to be as fast as memset for any value: a value whose four bytes are
// equal (white) goes to memset itself, a short span is written pixel by pixel,
// and a longer one in 16-byte stores at 16-byte aligned addresses, with its
// ragged ends written as 16-byte stores that overlap the body.
inline void RollImage::fillPixels(uint32_t* p, std::size_t n, uint32_t value)
{
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = value;
        }
        return;
    }
    if (n >= kLongSpan) {
        fillLongSpan(p, n, value);
        return;
    }
    const uint32_t quad[4] = {value, value, value, value};
    uint32_t* const end = p + n;
    std::memcpy(p, quad, sizeof quad);
    std::memcpy(end - 4, quad, sizeof quad);
    // Pixels are 4-byte aligned, so whole 16-byte groups begin at most 3 pixels in.
    uint32_t* q = p + ((0u - reinterpret_cast<uintptr_t>(p)) & 15u) / sizeof(uint32_t);
    for (; q + 16 <= end; q += 16) {
        std::memcpy(q, quad, sizeof quad);
        std::memcpy(q + 4, quad, sizeof quad);
        std::memcpy(q + 8, quad, sizeof quad);
        std::memcpy(q + 12, quad, sizeof quad);
    }
    for (; q + 4 <= end; q += 4) {
        std::memcpy(q, quad, sizeof quad);
    }
}

} // namespace qw

#include "roll/RollImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qw {

namespace {

constexpr uint32_t kColourBits = 0x00FFFFFFu;
constexpr int kGridPiece = 512; // pixels of a grid row written at a time

constexpr uint32_t toBgr(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFFu;
    const uint32_t g = (pixel >> 8) & 0xFFu;
    const uint32_t b = pixel & 0xFFu;
    return (b << 16) | (g << 8) | r;
}

// Long spans are written at the widest store the processor has: for a picture
// larger than the cache, that width decides the speed. (memset does the same
// for byte-uniform values.)
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void fillWide(uint32_t* p, std::size_t n, uint32_t value)
{
    if ((value & 0xFFu) * 0x01010101u == value) {
        std::memset(p, static_cast<int>(value & 0xFFu), n * sizeof(uint32_t));
        return;
    }
    // Eight pixels, which the compiler keeps in one vector register where it has
    // them wide enough, else in two.
    using Eight = uint32_t __attribute__((vector_size(32)));
    const Eight block = {value, value, value, value, value, value, value, value};
    uint32_t* const end = p + n;
    std::memcpy(p, &block, sizeof block);
    std::memcpy(end - 8, &block, sizeof block);
    uint32_t* q = p + ((0u - reinterpret_cast<std::uintptr_t>(p)) & 31u) / sizeof(uint32_t);
    for (; q + 32 <= end; q += 32) {
        std::memcpy(q, &block, sizeof block);
        std::memcpy(q + 8, &block, sizeof block);
        std::memcpy(q + 16, &block, sizeof block);
        std::memcpy(q + 24, &block, sizeof block);
    }
    for (; q + 8 <= end; q += 8) {
        std::memcpy(q, &block, sizeof block);
    }
}

} // namespace

void RollImage::fillLongSpan(uint32_t* p, std::size_t n, uint32_t value) { fillWide(p, n, value); }

RollImage::RollImage() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, toPixel(0xFFFFFF)) {}

void RollImage::clear(uint32_t bgr) { fillPixels(pixels_.data(), pixels_.size(), toPixel(bgr)); }

void RollImage::setColor(uint32_t bgr)
{
    colorBgr_ = bgr;
    colorRgb_ = toPixel(bgr);
}

void RollImage::line(int x1, int y1, int x2, int y2)
{
    if (y1 == y2) {
        // Horizontal: the common case (notes, octave lines), drawn as one clipped span.
        fillBox(x1, y1, x2, y2);
        return;
    }
    if (x1 == x2) {
        fillBox(x1, y1, x2, y2);
        return;
    }
    // A slanted line, walked from the first point to the second (Bresenham).
    // The roll never draws one; the arithmetic is 64-bit so that far-off points cannot overflow.
    int64_t x = x1;
    int64_t y = y1;
    const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t dy = -std::llabs(static_cast<int64_t>(y2) - y1);
    const int64_t sx = x1 < x2 ? 1 : -1;
    const int64_t sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            plot(static_cast<int>(x), static_cast<int>(y));
        }
        if (x == x2 && y == y2) {
            break;
        }
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void RollImage::fillBox(int x1, int y1, int x2, int y2)
{
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), kWidth - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), kHeight - 1);
    if (left > right || top > bottom) {
        return;
    }
    for (int y = top; y <= bottom; ++y) {
        uint32_t* row = pixels_.data() + static_cast<std::size_t>(y) * kWidth;
        if (pen_ == Pen::Copy) {
            fillPixels(row + left, static_cast<std::size_t>(right - left + 1), colorRgb_);
        } else {
            // XOR only the colour bits: the pixels stay opaque.
            const uint32_t bits = colorRgb_ & kColourBits;
            for (int x = left; x <= right; ++x) {
                row[x] ^= bits;
            }
        }
    }
}

void RollImage::dottedRow(int y, int firstX, int lastX, int stepX)
{
    if (y < 0 || y >= kHeight) {
        return;
    }
    const int64_t step = stepX < 1 ? 1 : stepX;
    int64_t x = firstX;
    if (x < 0) {
        x += (-x + step - 1) / step * step; // first point on the picture
    }
    const int64_t last = std::min(lastX, kWidth - 1);
    for (; x <= last; x += step) {
        plot(static_cast<int>(x), y);
    }
}

void RollImage::fillGridSpan(int y, int lo, int hi, uint32_t lineBgr, int step, bool solid)
{
    uint32_t* const r = row(y);
    const uint32_t line = toPixel(lineBgr);
    if (solid) {
        fillPixels(r + lo, static_cast<std::size_t>(hi - lo + 1), line);
        return;
    }
    // White is byte-uniform, so it goes to memset. memset writes a long span without keeping
    // it in the cache, so points written over a whole row afterwards would each miss it; the
    // row goes in pieces instead, and each piece gets its points while it is still in the cache.
    static_assert(toPixel(0xFFFFFFu) == 0xFFFFFFFFu);
    for (int from = lo; from <= hi; from += kGridPiece) {
        const int to = std::min(from + kGridPiece - 1, hi);
        std::memset(r + from, 0xFF, static_cast<std::size_t>(to - from + 1) * sizeof(uint32_t));
        for (int x = (from + step - 1) / step * step; x <= to; x += step) {
            r[x] = line;
        }
    }
}

uint32_t RollImage::pixel(int x, int y) const
{
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) {
        return 0;
    }
    return toBgr(pixels_[static_cast<std::size_t>(y) * kWidth + x]);
}

void RollImage::plot(int x, int y)
{
    uint32_t& p = pixels_[static_cast<std::size_t>(y) * kWidth + x];
    p = pen_ == Pen::Copy ? colorRgb_ : p ^ (colorRgb_ & kColourBits);
}

} // namespace qw

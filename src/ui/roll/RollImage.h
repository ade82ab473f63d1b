#pragma once

#include <cstdint>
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

    /// Colour of a pixel as 0x00BBGGRR.
    uint32_t pixel(int x, int y) const;
    /// Rows of 0xFFRRGGBB pixels, kWidth per row.
    const uint32_t* bits() const { return pixels_.data(); }

private:
    void plot(int x, int y);

    std::vector<uint32_t> pixels_;
    uint32_t colorBgr_ = 0;
    uint32_t colorRgb_ = 0;
    Pen pen_ = Pen::Copy;
};

} // namespace qw

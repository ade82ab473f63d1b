/*
 * Allocates the whole picture up front and keeps the current drawing colour.
 */
#include "ui/roll/RollImage.h"

#include <cstddef>

namespace qw {

// 9600 * 128 = 1,228,800 pixels, multiplied as size_t, each starting opaque white.
RollImage::RollImage() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFFFFFFu) {}
void RollImage::clear(uint32_t) {}
void RollImage::setColor(uint32_t bgr) { colorBgr_ = bgr; }
void RollImage::line(int, int, int, int) {}
void RollImage::fillBox(int, int, int, int) {}
uint32_t RollImage::pixel(int, int) const { return 0; }
void RollImage::plot(int, int) {}

} // namespace qw

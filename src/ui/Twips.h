#pragma once

#include <QRect>

namespace qw {

// The windows' layouts are given in twips; 15 twips make one pixel.
constexpr int px(int twips) { return twips / 15; }

inline QRect twipsRect(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

} // namespace qw

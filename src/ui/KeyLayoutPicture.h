#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

/// One piano key of the About window's layout drawing.
struct LayoutKey {
    int16_t note;
    bool black;
    std::string label; ///< the computer key that plays it, "" when none is shown
    QRect key;         ///< the key's body in the drawing
    QRect labelBox;    ///< where its label is written
};

inline constexpr int kLayoutWidth = 364;
inline constexpr int kLayoutHeight = 71;
inline constexpr int16_t kLayoutLowNote = 48;
inline constexpr int16_t kLayoutHighNote = 81;

/// The piano keys from note 48 to 81, left to right, each with the main computer key of
/// `keyMap` that plays it: a letter, digit or punctuation key, from the lower two rows of
/// the keyboard below note 60 and from the upper two rows from note 60 on (each range's
/// own layout); another row's key only when the preferred rows have none. Keys without a
/// character (Shift, Backspace) are never shown.
std::vector<LayoutKey> layoutKeys(const std::array<int16_t, 256>& keyMap);

/// The 364 × 71 drawing: on black, white keys with black keys between them, the program's
/// name at the top right and in red the computer key that plays each piano key.
QImage keyLayoutPicture(const std::array<int16_t, 256>& keyMap);

} // namespace qw

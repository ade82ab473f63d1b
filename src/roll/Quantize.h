#pragma once

#include "roll/TrackNotes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qw {

/// The grids notes are pulled to, as fractions of a whole note.
enum class QuantizeGrid { Quarter, Eighth, Sixteenth, ThirtySecond, EighthTriplet, SixteenthTriplet };

inline constexpr std::array<std::string_view, 6> kQuantizeGridNames = {"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"};

struct QuantizeSettings {
    QuantizeGrid grid = QuantizeGrid::Sixteenth;
    int strength = 100; ///< percent of the way to the grid line, 0..100
    int swing = 0;      ///< percent by which every second grid line is late, 0..75
    bool ends = false;  ///< the ends are pulled to the grid too, else only the starts move
};

/// The grid's spacing in milliseconds when a quarter note lasts `quarterMs`. Triplets and
/// short notes of most tempos are not whole milliseconds, so the spacing is a fraction.
double gridSpacing(QuantizeGrid grid, int32_t quarterMs);

/// Pulls the notes of `notes` that `chosen` says (all when it is empty) toward the grid.
/// A note keeps its pitch and velocity and never becomes shorter than one roll step (an eighth of `quarterMs`) (or its
/// own length, when it was shorter), nor vanishes; notes that started together still do. At
/// 100 % strength a second run changes nothing.
void quantizeNotes(std::span<TrackNote> notes, const std::vector<bool>& chosen, const QuantizeSettings& settings,
                   int32_t quarterMs);

} // namespace qw

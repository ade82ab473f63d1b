#include "roll/Quantize.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qw {

namespace {

/// The grid line nearest to `time`: even lines lie on multiples of two spacings, odd lines
/// one spacing later plus the swing's share of a spacing.
double nearestLine(double time, double spacing, double swing)
{
    const double pair = 2 * spacing;
    const double base = std::floor(time / pair) * pair;
    const double candidates[] = {base, base + spacing * (1 + swing), base + pair};
    double best = candidates[0];
    for (double c : candidates) {
        if (std::abs(c - time) < std::abs(best - time)) {
            best = c;
        }
    }
    return best;
}

/// The first grid line at least `distance` after `time`.
double lineAfter(double time, double distance, double spacing, double swing)
{
    const double pair = 2 * spacing;
    double base = std::floor(time / pair) * pair;
    for (;; base += pair) {
        for (double line : {base, base + spacing * (1 + swing)}) {
            if (line >= time + distance) {
                return line;
            }
        }
    }
}

int32_t toTime(double t)
{
    return static_cast<int32_t>(
        std::clamp(std::llround(t), 0LL, static_cast<long long>(std::numeric_limits<int32_t>::max() - 1)));
}

} // namespace

double gridSpacing(QuantizeGrid grid, int32_t quarterMs)
{
    const double quarter = std::max(quarterMs, kMinQuarterMs);
    switch (grid) {
    case QuantizeGrid::Quarter: return quarter;
    case QuantizeGrid::Eighth: return quarter / 2;
    case QuantizeGrid::Sixteenth: return quarter / 4;
    case QuantizeGrid::ThirtySecond: return quarter / 8;
    case QuantizeGrid::EighthTriplet: return quarter / 3;
    case QuantizeGrid::SixteenthTriplet: return quarter / 6;
    }
    return quarter / 4;
}

void quantizeNotes(std::span<TrackNote> notes, const std::vector<bool>& chosen, const QuantizeSettings& settings,
                   int32_t quarterMs)
{
    const double spacing = gridSpacing(settings.grid, quarterMs);
    const double strength = std::clamp(settings.strength, 0, 100) / 100.0;
    const double swing = std::clamp(settings.swing, 0, 75) / 100.0;
    const int32_t step = std::max(quarterMs, kMinQuarterMs) / kStepsPerQuarter;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!chosen.empty() && (i >= chosen.size() || !chosen[i])) {
            continue;
        }
        TrackNote& n = notes[i];
        const int32_t length = n.end - n.start;
        const double s = n.start;
        const int32_t start = toTime(s + (nearestLine(s, spacing, swing) - s) * strength);
        int32_t end = start + length;
        if (settings.ends) {
            const double e = n.end;
            end = toTime(e + (nearestLine(e, spacing, swing) - e) * strength);
        }
        // Never shorter than a step, nor than the note was, nor gone.
        const int32_t shortest = std::max(1, std::min(length, step));
        if (end - start < shortest) {
            // At full strength the end goes to a grid line, so that a second run keeps it.
            end = strength == 1.0 ? toTime(lineAfter(start, shortest, spacing, swing)) : start + shortest;
        }
        n.start = start;
        n.end = end;
    }
}

} // namespace qw

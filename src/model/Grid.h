#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qw {

/// Eight grid steps make a quarter note, on the roll and in the drum grid.
inline constexpr int32_t kStepsPerQuarter = 8;
/// The shortest and the longest quarter note the grid follows: a step of at least one
/// millisecond, and the longest quarter a song file can say (its set-tempo value).
inline constexpr int32_t kMinQuarterMs = kStepsPerQuarter;
inline constexpr int32_t kMaxQuarterMs = 16777;

/// The song's time grid. A quarter note lasts `quarterMs` whole milliseconds and holds eight
/// steps, so a step may last a fraction of a millisecond (62.5 ms at 120 beats a minute); a
/// measure holds `stepsPerMeasure` steps and a beat `stepsPerBeat`. Step s starts at
/// s x quarterMs / 8 ms rounded once to the nearest millisecond (a half to even), so a time
/// far into the song lies exactly where the music has it and nothing drifts.
struct Grid {
    int32_t quarterMs = 400;
    int32_t stepsPerMeasure = 32;
    int32_t stepsPerBeat = 8;

    /// The quarter note the times are computed with: within kMinQuarterMs..kMaxQuarterMs, so
    /// that a tempo of 0 (the tempo bar's far end) makes no endless clicks nor divides by zero.
    int32_t quarter() const;
    /// A measure and a beat of at least one step.
    int32_t measureSteps() const { return stepsPerMeasure < 1 ? 1 : stepsPerMeasure; }
    int32_t beatSteps() const { return stepsPerBeat < 1 ? 1 : stepsPerBeat; }

    /// The song time at which step `step` starts.
    int64_t timeOf(int64_t step) const;
    /// The step nearest to `time` (a half to even): the roll's column of that time.
    int64_t stepNearest(int64_t time) const;
    /// The step whose time span holds `time`: the last step that starts at or before it.
    int64_t stepHolding(int64_t time) const;
    /// The first step that is a multiple of `every` (a beat, a measure) and starts at or
    /// after `time`.
    int64_t firstOfEveryFrom(int64_t every, int64_t time) const;
};

/// `n` / `d` rounded to the nearest whole number, a half to the even neighbour; `d` > 0.
int64_t divideHalfEven(int64_t n, int64_t d);

/// The length of a step as the tempo control shows it: whole milliseconds as a number
/// (" 50"), and one decimal when a step is not whole (" 62.5").
std::string stepLengthText(int32_t quarterMs);

/// The steps of a measure and of a beat that a time signature gives (8 steps a quarter):
/// 4/4 is 32 and 8, 3/4 24 and 8, 6/8 24 and 4, 12/8 48 and 4. `denominatorPower` is the
/// file's power of two. Nothing for a signature the grid cannot hold (a numerator of 0, a
/// note shorter than a 32nd).
struct MeterSteps {
    int16_t stepsPerMeasure;
    int16_t stepsPerBeat;
};
std::optional<MeterSteps> meterOfSignature(int numerator, int denominatorPower);

/// The time signature of a measure and a beat in steps, for a song file: numerator and the
/// denominator's power of two. 32 and 8 give 4/4, 24 and 4 give 6/8; steps that make no
/// whole signature give 4/4, and 24 steps of quarter beats 3/4.
struct Signature {
    int numerator;
    int denominatorPower;
};
Signature signatureOf(int32_t stepsPerMeasure, int32_t stepsPerBeat);

/// The meter as a user reads it: "3/4", "6/8".
std::string meterText(int32_t stepsPerMeasure, int32_t stepsPerBeat);

} // namespace qw

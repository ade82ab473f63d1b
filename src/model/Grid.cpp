#include "model/Grid.h"

#include "model/Numbers.h"

#include <algorithm>

namespace qw {

int64_t divideHalfEven(int64_t n, int64_t d)
{
    int64_t q = n / d;
    int64_t r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q % 2) != 0)) {
        ++q;
    }
    return q;
}

int32_t Grid::quarter() const { return std::clamp(quarterMs, kMinQuarterMs, kMaxQuarterMs); }

int64_t Grid::timeOf(int64_t step) const { return divideHalfEven(step * quarter(), kStepsPerQuarter); }

int64_t Grid::stepNearest(int64_t time) const { return divideHalfEven(time * kStepsPerQuarter, quarter()); }

int64_t Grid::stepHolding(int64_t time) const
{
    // The rounding of each step's start moves it by half a millisecond at most, and a step
    // lasts at least one: the step is the plain quotient or one of its neighbours.
    const int64_t n = time * kStepsPerQuarter;
    int64_t s = n / quarter() - (n % quarter() < 0 ? 1 : 0);
    while (timeOf(s + 1) <= time) {
        ++s;
    }
    while (timeOf(s) > time) {
        --s;
    }
    return s;
}

int64_t Grid::firstOfEveryFrom(int64_t every, int64_t time) const
{
    const int64_t s = stepHolding(time);
    // Rounded up to a multiple; the step holding the time may start before it.
    int64_t first = (s / every + (s % every > 0 ? 1 : 0)) * every;
    if (timeOf(first) < time) {
        first += every;
    }
    return first;
}

std::string stepLengthText(int32_t quarterMs)
{
    if (quarterMs % kStepsPerQuarter == 0) {
        return formatNumber(quarterMs / kStepsPerQuarter);
    }
    // Tenths of a millisecond: quarterMs x 10 / 8, rounded once.
    const int64_t tenths = divideHalfEven(int64_t{quarterMs} * 10, kStepsPerQuarter);
    const int64_t whole = tenths / 10;
    const int64_t tenth = tenths % 10 < 0 ? -(tenths % 10) : tenths % 10;
    const std::string sign = tenths < 0 ? "-" : " ";
    return sign + std::to_string(whole < 0 ? -whole : whole) + "." + std::to_string(tenth);
}

std::optional<MeterSteps> meterOfSignature(int numerator, int denominatorPower)
{
    // A whole note is 32 steps; the beat is the signature's note.
    constexpr int kPowerOf32nd = 5;
    if (numerator < 1 || denominatorPower < 0 || denominatorPower > kPowerOf32nd) {
        return std::nullopt;
    }
    const int beat = 32 >> denominatorPower;
    return MeterSteps{static_cast<int16_t>(numerator * beat), static_cast<int16_t>(beat)};
}

Signature signatureOf(int32_t stepsPerMeasure, int32_t stepsPerBeat)
{
    for (int power = 0; power <= 5; ++power) {
        const int beat = 32 >> power;
        if (beat == stepsPerBeat && stepsPerMeasure > 0 && stepsPerMeasure % beat == 0 &&
            stepsPerMeasure / beat <= 255) {
            return {stepsPerMeasure / beat, power};
        }
    }
    return {stepsPerMeasure == 24 ? 3 : 4, 2};
}

std::string meterText(int32_t stepsPerMeasure, int32_t stepsPerBeat)
{
    const Signature s = signatureOf(stepsPerMeasure, stepsPerBeat);
    return std::to_string(s.numerator) + "/" + std::to_string(1 << s.denominatorPower);
}

} // namespace qw

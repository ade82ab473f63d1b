#include "model/Grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qw {
namespace {

TEST(Grid, StepsStartAtTheirExactTimeRoundedOnceAndHoldTheTimesUpToTheNext)
{
    for (const int32_t quarter : {400, 500, 333, 375, 8, 9, 16777}) {
        SCOPED_TRACE(quarter);
        const Grid grid{quarter, 32, 8};
        for (int64_t s = -3; s < 20000; s += s < 100 ? 1 : 997) {
            const auto exact = static_cast<int64_t>(std::nearbyint(static_cast<double>(s) * quarter / 8.0));
            ASSERT_EQ(grid.timeOf(s), exact) << "step " << s;
            // Every time of the step's span is held by it, and the start is the nearest step's
            // time within half a step.
            for (int64_t t = grid.timeOf(s); t < grid.timeOf(s + 1); ++t) {
                ASSERT_EQ(grid.stepHolding(t), s) << "time " << t;
            }
            ASSERT_EQ(grid.stepNearest(grid.timeOf(s)), s);
        }
    }
    // The tempo bar's far end (0) and a negative tempo count as steps of one millisecond.
    EXPECT_EQ((Grid{0, 32, 8}).timeOf(5), 5);
    EXPECT_EQ((Grid{-40, 32, 8}).stepNearest(7), 7);
}

TEST(Grid, TheStepLengthIsWholeForOwnSongsAndHasOneDecimalOtherwise)
{
    const struct {
        int32_t quarterMs;
        const char* text;
    } cases[] = {{400, " 50"},   {8, " 1"},      {1592, " 199"}, {500, " 62.5"},
                 {333, " 41.6"}, {375, " 46.9"}, {601, " 75.1"}, {-4, "-0.5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(stepLengthText(c.quarterMs), c.text) << c.quarterMs;
    }
}

TEST(Grid, SignaturesAndStepsGoBothWays)
{
    const struct {
        int numerator, power;
        int16_t steps, beat;
        const char* text;
    } cases[] = {{4, 2, 32, 8, "4/4"}, {3, 2, 24, 8, "3/4"},   {2, 2, 16, 8, "2/4"},
                 {6, 3, 24, 4, "6/8"}, {12, 3, 48, 4, "12/8"}, {2, 1, 32, 16, "2/2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto meter = meterOfSignature(c.numerator, c.power);
        ASSERT_TRUE(meter);
        EXPECT_EQ(meter->stepsPerMeasure, c.steps);
        EXPECT_EQ(meter->stepsPerBeat, c.beat);
        const Signature back = signatureOf(c.steps, c.beat);
        EXPECT_EQ(back.numerator, c.numerator);
        EXPECT_EQ(back.denominatorPower, c.power);
        EXPECT_EQ(meterText(c.steps, c.beat), c.text);
    }
    EXPECT_FALSE(meterOfSignature(0, 2));
    EXPECT_FALSE(meterOfSignature(3, 6));
    // Steps that make no signature are written as 4/4, as before.
    EXPECT_EQ(meterText(0, 8), "4/4");
    EXPECT_EQ(meterText(33, 8), "4/4");
}

} // namespace
} // namespace qw

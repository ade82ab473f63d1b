// Where queued notes land in the sound of the built-in synthesizer, and when it rests: the
// queue player drives the synthesizer rendered offline, one audio period at a time.

#include "model/PackedMsg.h"
#include "support/OfflineSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace qw {
namespace {

class SynthTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
        }
    }
};

TEST_F(SynthTimingTest, QueuedNotesStartAtTheBlockNearestTheirTimeWhateverThePeriod)
{
    constexpr int kHits = 24;
    // Periods shorter and longer than a block, and ones that are no multiple of it.
    for (int period : {64, 100, 128, 441, 1024, 4096}) {
        const auto errors = test::onsetErrors(true, period, kHits);
        ASSERT_EQ(errors.size(), static_cast<size_t>(kHits)) << "period " << period;
        for (size_t i = 0; i < errors.size(); ++i) {
            // Half a 64-frame block at 48 kHz, with room for the detection.
            EXPECT_LE(std::abs(errors[i]), 0.7) << "period " << period << ", hit " << i;
        }
    }
}

} // namespace
} // namespace qw

#include "live/Capture.h"

#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

TEST(InputCapture, DuringATakeEachMessageIsCapturedAtItsArrivalAsAKeyWouldBe)
{
    test::Fixture f;
    f.state.recording = true;
    f.state.captureCount = 0;
    f.engine.timer = 5000;                // taken late: the arrival times count, not the time of taking
    f.engine.input = {{-3, 0x92, 50, 90}, // arrived before the playback began
                      {1234, 0x92, 60, 77},
                      {1300, 0xE2, 0, 70},
                      {1400, 0x92, 60, 0}};
    captureMidiInput(f.ctx);

    EXPECT_TRUE(f.engine.input.empty());
    ASSERT_EQ(f.state.captureCount, 3);
    EXPECT_EQ(f.state.clipEvents[0], (SongEvent{1234, packMessage(0x92, 60, 77)}));
    EXPECT_EQ(f.state.clipEvents[1], (SongEvent{1300, packMessage(0xE2, 0, 70)}));
    EXPECT_EQ(f.state.clipEvents[2], (SongEvent{1400, packMessage(0x92, 60, 0)}));
    EXPECT_EQ(f.shell.status, " 146  60  0");
    EXPECT_TRUE(f.engine.sent.empty()) << "the engine played them already";
}

TEST(InputCapture, OutsideATakeNothingIsCaptured)
{
    test::Fixture f;
    f.state.captureCount = 7;
    f.engine.input = {{10, 0x90, 60, 77}};
    captureMidiInput(f.ctx);
    EXPECT_TRUE(f.engine.input.empty()) << "taken all the same, so that the inbox never fills";
    EXPECT_EQ(f.state.captureCount, 7);
    EXPECT_EQ(f.shell.status, "");
}

TEST(InputCapture, ATakeOfAContinuousControllerKeepsEveryMessage)
{
    // A hundred thousand controller messages, a few milliseconds apart, taken in batches as the
    // window thread takes the inbox; a note held across them all is released at the end.
    test::Fixture f;
    f.state.recording = true;
    f.engine.input = {{0, 0x90, 60, 90}};
    captureMidiInput(f.ctx);
    constexpr int kMessages = 100000;
    for (int batch = 0; batch < 100; ++batch) {
        for (int i = batch * 1000; i < (batch + 1) * 1000; ++i) {
            f.engine.input.push_back({1 + 3 * i, 0xB0, 1, static_cast<int16_t>(i % 128)});
        }
        captureMidiInput(f.ctx);
    }
    f.engine.timer = 400000;
    endCapture(f.ctx);

    ASSERT_EQ(f.state.captureCount, kMessages + 2);
    ASSERT_EQ(f.state.clipEvents.count(), kMessages + 2);
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(f.state.clipEvents[i + 1], (SongEvent{1 + 3 * i, packMessage(0xB0, 1, i % 128)})) << i;
    }
    EXPECT_EQ(f.state.clipEvents[kMessages + 1], (SongEvent{400000, packMessage(0x90, 60, 0)}));
    EXPECT_FALSE(f.state.captureEnded);
}

} // namespace
} // namespace qw

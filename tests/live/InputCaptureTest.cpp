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

TEST(InputCapture, OutsideATakeNothingIsCapturedAndAFullBufferTakesNoMore)
{
    test::Fixture f;
    f.state.captureCount = 7;
    f.engine.input = {{10, 0x90, 60, 77}};
    captureMidiInput(f.ctx);
    EXPECT_TRUE(f.engine.input.empty()) << "taken all the same, so that the inbox never fills";
    EXPECT_EQ(f.state.captureCount, 7);
    EXPECT_EQ(f.shell.status, "");

    f.state.recording = true;
    f.state.captureCount = static_cast<int16_t>(f.state.clipEvents.capacity());
    f.engine.input = {{10, 0x90, 60, 77}};
    captureMidiInput(f.ctx);
    EXPECT_EQ(f.state.captureCount, f.state.clipEvents.capacity());
    EXPECT_EQ(f.shell.status, "Recording is full: 6000 events kept; playing on without recording.");
}

} // namespace
} // namespace qw

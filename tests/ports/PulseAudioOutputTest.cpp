// The built-in synthesizer playing to a PulseAudio server of the test's own: its stream is
// corked once the sound has died away, and the next note uncorks it and is heard from its first
// frame on, as the same note rendered offline starts.

#include "ports/FluidSynthOutput.h"
#include "support/PulseServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

namespace qw {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSmallSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Quieter than anything a note makes in its first frames, louder than the rest after its tail.
constexpr float kHeard = 1e-4f;

/// Waits until `done` holds, at most `patience`.
bool eventually(const std::function<bool()>& done, std::chrono::seconds patience = 10s)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// The first 64 frames of a note as the synthesizer makes it offline, from its first frame above kHeard.
std::vector<float> noteStartOffline(uint8_t status, uint8_t note)
{
    FluidSynthOutput offline{{.audioDriver = false, .soundfont = kSmallSoundfont}};
    EXPECT_TRUE(offline.open()) << offline.lastError();
    offline.render(48000 / 2);
    offline.send(status, note, 100);
    const std::vector<float> sound = offline.render(4800);
    size_t onset = 0;
    while (onset < sound.size() / 2 && std::abs(sound[2 * onset]) <= kHeard && std::abs(sound[2 * onset + 1]) <= kHeard) {
        ++onset;
    }
    return {sound.begin() + static_cast<long>(2 * onset), sound.begin() + static_cast<long>(2 * onset + 2 * 64)};
}

class PulseAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::PulseServer::installed() || !std::filesystem::exists(kSmallSoundfont)) {
            GTEST_SKIP() << "needs pulseaudio and " << kSmallSoundfont;
        }
        server_ = std::make_unique<test::PulseServer>();
        ASSERT_FALSE(server_->address().empty()) << "the test's PulseAudio server did not start";
    }

    std::unique_ptr<test::PulseServer> server_;
};

TEST_F(PulseAudioOutputTest, CorksAfterTheTailAndTheNextNoteUncorksFromItsFirstFrame)
{
    FluidSynthOutput synth{{.soundfont = kSmallSoundfont, .drivers = {"pulseaudio"}, .pulseServer = server_->address()}};
    ASSERT_TRUE(synth.open()) << synth.lastError();
    EXPECT_EQ(synth.driverName(), "pulseaudio");
    OutputTimeline* timeline = synth.timeline();
    ASSERT_NE(timeline, nullptr);
    test::MonitorRecorder monitor(server_->address(), 60);
    ASSERT_TRUE(monitor.ok());

    const auto corked = [&] { return synth.streamPaused() && server_->streamCorked() == std::optional<bool>(true); };
    ASSERT_TRUE(eventually(corked)) << "nothing sounds, yet the stream plays on";

    // One note sent at once, one handed over for later while the stream is corked. Piano notes:
    // their first frames hold nothing of the chorus, whose sound depends on the synthesizer's time.
    const struct {
        const char* how;
        uint8_t status, note;
        bool timed;
    } cases[] = {{"sent at once", 0x90, 60, false}, {"timed", 0x90, 67, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const size_t from = monitor.frames();
        if (c.timed) {
            timeline->sendAt(timeline->now() + 300ms, c.status, c.note, 100);
        } else {
            synth.send(c.status, c.note, 100);
        }
        ASSERT_TRUE(eventually([&] { return monitor.firstAbove(kHeard, from).has_value(); })) << "the note was not heard";
        EXPECT_EQ(server_->streamCorked(), std::optional<bool>(false));
        const size_t onset = *monitor.firstAbove(kHeard, from);
        ASSERT_TRUE(monitor.waitForFrames(onset + 48000, 10s));

        // The note's first frames came out as they were made: none was lost to the cork. Only the
        // first period counts, which goes to the server before the stream plays: a later period
        // that comes late on a busy machine makes the server play silence and then catch up.
        const std::vector<float> expected = noteStartOffline(c.status, c.note);
        float worst = 0.0f;
        for (size_t f = 0; f < expected.size() / 2; ++f) {
            for (int ch = 0; ch < 2; ++ch) {
                worst = std::max(worst, std::abs(monitor.sample(onset + f, ch) - expected[2 * f + ch]));
            }
        }
        EXPECT_LT(worst, 1e-5f) << "the note's start differs from the same note made offline";


        synth.send(static_cast<uint8_t>(c.status - 0x10), c.note, 0);
        ASSERT_TRUE(eventually(corked)) << "the stream played on after the tail";
        // The tail rang out before the cork: the last sound before the silence was already faint.
        const size_t end = monitor.frames();
        size_t last = end;
        while (last > onset && std::abs(monitor.sample(last - 1, 0)) <= 1e-5f && std::abs(monitor.sample(last - 1, 1)) <= 1e-5f) {
            --last;
        }
        ASSERT_GT(last, onset + 4800);
        float lastPeak = 0.0f;
        for (size_t f = last - 480; f < last; ++f) {
            lastPeak = std::max({lastPeak, std::abs(monitor.sample(f, 0)), std::abs(monitor.sample(f, 1))});
        }
        EXPECT_LT(lastPeak, 1e-3f) << "the sound was cut off before it had died away";
    }
}

} // namespace
} // namespace qw

/*
 * Renders small songs into memory and measures the sound itself: its length, its peaks in a
 * stretch of time and the difference between two renderings. Where the sound does not matter,
 * renderSong is called directly with a callback that counts or drops the blocks, and whose return
 * value decides whether rendering goes on. The last test needs no soundfont: it checks that a song
 * snapshot stays as it was when the program's state changes.
 */
#include "render/SongRenderer.h"

#include "model/ProgramState.h"
#include "ports/FluidSynthOutput.h"
#include "support/Sound.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qw {
namespace {

using test::kRate;
using test::msToFrames;
using test::Sound;

// Half a step of a 16-bit sample, about 0.000015: a sound below this rounds to zero at 16 bits.
constexpr float kSilent = 0.5f / 32768.0f;

class SongRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
        }
    }
};

TEST_F(SongRendererTest, TheTailEndsHalfASecondIntoTheSilenceAndAtMostThreeSecondsAfterTheLastEvent)
{
    Sound staccato;
    ASSERT_EQ(test::renderToMemory(test::songOf({{0, 72, 0, 100}}), staccato).outcome, RenderOutcome::Done);
    const int64_t n = staccato.frames();
    const int64_t half = msToFrames(kSilenceBeforeEndMs);
    EXPECT_GT(n, msToFrames(100) + half);
    EXPECT_LT(n, msToFrames(100 + kMaxTailMs)) << "a piano note dies away within three seconds";
    // Together these two fix the cut to the frame: the silence fills the last half second, and the
    // frame just before it is still heard.
    EXPECT_LT(staccato.peak(n - half, n), kSilent) << "the last half second is silent";
    EXPECT_GE(staccato.peak(n - half - 1, n - half), kSilent) << "and the sound is cut as soon as it was";

    // An organ note that is never released sounds on: the tail is cut at three seconds.
    std::array<int16_t, 16> organ{};
    organ[2] = 19;
    SongSnapshot held = test::songOf({}, organ);
    // Status 0x92 is a note on for channel 2, the one given the organ patch; with no note off, it
    // is also the song's last event.
    held.events.push_back({100, packMessage(0x92, 60, 100)});
    Sound sustained;
    ASSERT_EQ(test::renderToMemory(held, sustained).outcome, RenderOutcome::Done);
    EXPECT_EQ(sustained.frames(), frameAt(100, kRate) + frameAt(kMaxTailMs, kRate));
    EXPECT_GT(sustained.peak(sustained.frames() - 100, sustained.frames()), 0.01f);
}

TEST_F(SongRendererTest, TheDrumChannelPlaysTheDrumKitAndEveryOtherTrackItsPatch)
{
    std::array<int16_t, 16> violin{};
    violin[0] = 40;
    Sound drum, piano, strings;
    // The same key, 38, is played each time, so only the channel or the patch can make the
    // difference.
    test::renderToMemory(test::songOf({{9, 38, 0, 300}}), drum);
    test::renderToMemory(test::songOf({{0, 38, 0, 300}}), piano);
    test::renderToMemory(test::songOf({{0, 38, 0, 300}}, violin), strings);

    const struct {
        const char* what;
        const Sound& a;
        const Sound& b;
    } pairs[] = {
        {"drum and piano", drum, piano}, {"piano and violin", piano, strings}, {"drum and violin", drum, strings}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.what);
        EXPECT_GT(p.a.peak(0, msToFrames(300)), 0.02f);
        // The largest gap between the two left channels; one frame that differs enough will do.
        float diff = 0.0f;
        for (int64_t f = 0; f < msToFrames(300); ++f) {
            diff = std::max(diff, std::abs(p.a.at(f, 0) - p.b.at(f, 0)));
        }
        EXPECT_GT(diff, 0.02f) << "they sound the same";
    }
}

TEST_F(SongRendererTest, SilentChannelsAreNotHeardAndVolumeAndPanAtTimeZeroApply)
{
    const SongSnapshot song = test::songOf({{0, 60, 0, 400}, {1, 64, 1500, 1900}});
    Sound all, muted;
    ASSERT_EQ(test::renderToMemory(song, all).outcome, RenderOutcome::Done);
    RenderOptions options;
    // Bit n silences channel n: 0x0002 is channel 1, which plays from 1500 to 1900 ms.
    options.silentChannels = 0x0002;
    ASSERT_EQ(test::renderToMemory(song, muted, options).outcome, RenderOutcome::Done);
    EXPECT_GT(all.peak(msToFrames(1500), msToFrames(2000)), 0.01f);
    EXPECT_GT(muted.peak(0, msToFrames(400)), 0.01f) << "the other track still sounds";
    // Starts 50 ms before the muted note; the other note ended at 400 ms and has had a second to
    // die away.
    EXPECT_LT(muted.peak(msToFrames(1450), muted.frames()), kSilent) << "silent where only the muted track plays";

    // Pan hard left and a low volume on the track, as control changes at time 0.
    SongSnapshot mixed = test::songOf({{0, 60, 0, 400}});
    // Put in front of the note on, which is also at time 0, so that they take effect before it.
    // Controller 10 is pan, with 0 at the far left, and controller 7 is volume, here 30 of 127.
    mixed.events.insert(mixed.events.begin(), {{0, packMessage(0xB0, 10, 0)}, {0, packMessage(0xB0, 7, 30)}});
    Sound plain, panned;
    test::renderToMemory(test::songOf({{0, 60, 0, 400}}), plain);
    test::renderToMemory(mixed, panned);
    float left = 0, right = 0;
    for (int64_t f = 0; f < msToFrames(400); ++f) {
        left = std::max(left, std::abs(panned.at(f, 0)));
        right = std::max(right, std::abs(panned.at(f, 1)));
    }
    EXPECT_GT(left, 10 * right) << "panned to the left";
    EXPECT_LT(panned.peak(0, msToFrames(400)), 0.5f * plain.peak(0, msToFrames(400))) << "quieter";
}

TEST_F(SongRendererTest, TheSoundfontIsTheBuiltInSynthesizersAndOneThatIsNotThereIsSaid)
{
    const std::vector<std::string> soundfonts = FluidSynthOutput::findSoundfonts();
    ASSERT_FALSE(soundfonts.empty());
    // Empty options leave the choice of soundfont to the renderer, which must take the first one
    // found.
    const RenderResult own = renderSong(test::shortSong(), {}, [](const float*, int) { return true; });
    EXPECT_EQ(own.outcome, RenderOutcome::Done);
    EXPECT_EQ(own.soundfont, soundfonts.front());

    int sunk = 0;
    const RenderResult missing =
        renderSong(test::shortSong(), {.soundfont = "/nonexistent/none.sf2"}, [&sunk](const float*, int) {
            ++sunk;
            return true;
        });
    EXPECT_EQ(missing.outcome, RenderOutcome::NoSynthesizer);
    EXPECT_EQ(missing.error, "no soundfont could be loaded");
    EXPECT_EQ(sunk, 0);
}

TEST_F(SongRendererTest, ProgressRisesToOneAndCancelOrTheSinkStopIt)
{
    std::vector<double> seen;
    Sound sound;
    RenderOptions options;
    options.progress = [&seen](double f) { seen.push_back(f); };
    ASSERT_EQ(test::renderToMemory(test::shortSong(), sound, options).outcome, RenderOutcome::Done);
    ASSERT_GE(seen.size(), 10u);
    EXPECT_LE(seen.size(), 1002u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    std::atomic<bool> cancel{false};
    options.cancel = &cancel;
    // The cancel comes from inside the rendering, past 0.3 of the way; stopping short of half the
    // frames shows that it acts soon.
    options.progress = [&cancel](double f) {
        if (f > 0.3) {
            cancel = true;
        }
    };
    Sound cancelled;
    const RenderResult c = test::renderToMemory(test::shortSong(), cancelled, options);
    EXPECT_EQ(c.outcome, RenderOutcome::Cancelled);
    EXPECT_LT(cancelled.frames(), sound.frames() / 2);

    int blocks = 0;
    // Returns false for the third block and must not be called again.
    const RenderResult s = renderSong(test::shortSong(), {.soundfont = test::kSmallSoundfont},
                                      [&blocks](const float*, int) { return ++blocks < 3; });
    EXPECT_EQ(s.outcome, RenderOutcome::SinkStopped);
    EXPECT_EQ(blocks, 3);
}

TEST(SongSnapshot, CopiesTheSongAndTheSixteenPatches)
{
    ProgramState state;
    state.songEvents.push({10, packMessage(0x90, 60, 96)});
    state.songEvents.push({20, packMessage(0x80, 60, 0)});
    state.patches[15] = 33;
    state.patches[16] = 99; // never used
    const SongSnapshot song = takeSnapshot(state);
    // Emptied after the snapshot: one that only referred to the state would now lose its events.
    state.songEvents.clear();
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.events[1], (SongEvent{20, packMessage(0x80, 60, 0)}));
    EXPECT_EQ(song.patches[15], 33);
}

} // namespace
} // namespace qw

/*
 * The offline tests run the synthesizer without an audio device, so its time moves on only as they
 * call render. They send messages, render a stretch and judge the samples by their peak, by their
 * difference or by the frame where the sound begins. The other tests cover opening: an unusable
 * soundfont or driver must make open fail with an error text, and a FIFO in the soundfont's place
 * must not make anything hang.
 */
#include "ports/FluidSynthOutput.h"

#include "render/SongRenderer.h"
#include "smf/SmfTestSupport.h"
#include "support/Sound.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace qw {
namespace {

constexpr const char* kSmallSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = 48000;

// The largest absolute sample; an empty buffer gives 0, so a peak of 0 alone does not prove that
// anything was rendered.
float peak(const std::vector<float>& samples)
{
    float p = 0.0f;
    for (float s : samples) {
        p = std::max(p, std::abs(s));
    }
    return p;
}

/// The built-in synthesizer without any audio device, rendered by the test.
class FluidSynthOfflineTest : public ::testing::Test {
protected:
    FluidSynthOutput synth{FluidSynthOptions{.audioDriver = false, .soundfont = kSmallSoundfont}};

    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps GoogleTest from running the test body, so the
        // tests can rely on an open synthesizer.
        if (!std::filesystem::exists(kSmallSoundfont)) {
            GTEST_SKIP() << kSmallSoundfont << " is not installed";
        }
        ASSERT_TRUE(synth.open()) << synth.lastError();
    }
    // Renders s seconds and so also moves the synthesizer's time on. The result holds left and
    // right samples in turn, two floats a frame.
    std::vector<float> seconds(double s) { return synth.render(static_cast<int>(s * kRate)); }
};

TEST_F(FluidSynthOfflineTest, NoteOnSoundsAndNoteOffLetsItDecay)
{
    EXPECT_EQ(synth.soundfontPath(), kSmallSoundfont);
    EXPECT_EQ(synth.driverName(), "");
    EXPECT_LT(peak(seconds(0.1)), 1e-4f) << "silent before any note";

    synth.send(0xC0, 0, 0);
    synth.send(0x90, 60, 96);
    const float held = peak(seconds(0.3));
    EXPECT_GT(held, 0.02f);

    synth.send(0x80, 60, 0);
    // These two seconds are thrown away; they only carry the note past its release before the next
    // 0.2 seconds are measured.
    seconds(2.0);
    const float after = peak(seconds(0.2));
    EXPECT_LT(after, held / 100) << "held " << held << ", two seconds after the release " << after;
}

TEST_F(FluidSynthOfflineTest, Channel9PlaysDrums)
{
    synth.send(0x99, 38, 110); // acoustic snare on the percussion channel
    const auto drum = seconds(0.3);
    synth.send(0x89, 38, 0);
    // The drum's tail must die away first, or it would leak into the recording of the melodic
    // channel.
    seconds(3.0);
    synth.send(0x90, 38, 110); // the same note on a melodic channel
    const auto piano = seconds(0.3);
    synth.send(0x80, 38, 0);

    EXPECT_GT(peak(drum), 0.02f);
    ASSERT_EQ(drum.size(), piano.size());
    float diff = 0.0f;
    // Both recordings start at their note-on and are equally long, so the same instrument would
    // give nearly the same samples at the same index.
    for (size_t i = 0; i < drum.size(); ++i) {
        diff = std::max(diff, std::abs(drum[i] - piano[i]));
    }
    EXPECT_GT(diff, 0.02f) << "channel 9 sounds like the piano";
}

TEST_F(FluidSynthOfflineTest, RestsOnceTheTailsHaveDiedAndWakesForTheNextMessageAtOnce)
{
    EXPECT_FALSE(synth.resting());
    seconds(0.3);
    EXPECT_TRUE(synth.resting()) << "nothing sounded since the start";

    synth.send(0x90, 60, 96);
    EXPECT_GT(peak(synth.render(128)), 0.001f) << "the note sounds in the very next period";
    EXPECT_FALSE(synth.resting());
    seconds(0.5);
    synth.send(0x80, 60, 0);
    // The release and the reverb's tail go on for a while; the synthesizer runs until they end.
    int periods = 0;
    // 48000 / 128 * 10 is 3750 periods of 128 frames, or ten seconds. The bound turns a
    // synthesizer that never rests into a failure instead of an endless loop.
    while (!synth.resting() && periods < 48000 / 128 * 10) {
        EXPECT_FALSE(synth.render(128).empty());
        ++periods;
    }
    ASSERT_TRUE(synth.resting()) << "still running ten seconds after the release";

    // The count of synthesized frames must stand still while render still hands out a full second
    // of zeros.
    const int64_t made = synth.synthesizedFrames();
    const auto silence = seconds(1.0);
    EXPECT_EQ(peak(silence), 0.0f);
    EXPECT_EQ(synth.synthesizedFrames(), made) << "the synthesizer ran while resting";

    // A timed message wakes it for the block its time falls on, not a period later.
    OutputTimeline* clock = synth.timeline();
    ASSERT_NE(clock, nullptr);
    const auto at = clock->now() + std::chrono::microseconds(3000); // 144 frames on
    clock->sendAt(at, 0x99, 76, 100);
    const auto sound = synth.render(1024);
    size_t onset = 0;
    // Looks at the left samples only, two floats apart. If nothing sounds, onset ends at 1024 and
    // fails the upper bound below.
    while (onset < sound.size() / 2 && std::abs(sound[2 * onset]) <= 1e-4f) {
        ++onset;
    }
    EXPECT_FALSE(synth.resting());
    // 144 frames on lies nearest the block at 128; the hit's own attack adds about 20 frames.
    EXPECT_GE(onset, 128u);
    EXPECT_LT(onset, 128u + 40u);
}

TEST(FluidSynthOutput, FailsCleanlyWithoutUsableSoundfontOrDevice)
{
    const auto notSoundfont = std::filesystem::temp_directory_path() / "qwertone-not-a-soundfont.sf2";
    {
        // The inner block closes the stream, so the text is on disk before the synthesizer tries
        // to load it.
        std::ofstream f(notSoundfont);
        f << "RIFF, but no soundfont";
    }
    // The last row names the small soundfont and leaves audioDriver at its default, so that the
    // driver list is what makes open fail.
    const struct {
        const char* what;
        FluidSynthOptions options;
    } cases[] = {
        {"missing file", {.audioDriver = false, .soundfont = "/nonexistent/none.sf2"}},
        {"not a soundfont", {.audioDriver = false, .soundfont = notSoundfont.string()}},
        {"no audio driver", {.soundfont = kSmallSoundfont, .drivers = {"no-such-driver"}}},
    };
    for (const auto& c : cases) {
        FluidSynthOutput synth(c.options);
        EXPECT_FALSE(synth.open()) << c.what;
        EXPECT_NE(synth.lastError(), "") << c.what;
        // After a failed open, send and close must do no harm and render must give an empty
        // buffer.
        synth.send(0x90, 60, 96);
        EXPECT_TRUE(synth.render(100).empty()) << c.what;
        synth.close();
    }
    std::filesystem::remove(notSoundfont);
}

TEST(FluidSynthOutput, AFifoNamedAsTheSoundfontIsNeverWaitedOn)
{
    test::TempDir dir;
    const std::string pipe = dir.path("pipe.sf2");
    ASSERT_TRUE(test::makeFifo(pipe));
    // Opening a FIFO for reading normally blocks until a writer comes. The lambda therefore goes
    // through the ways a soundfont path is taken in (open, open with a fallback, replacement and
    // song rendering), and the helper below checks that it ends.
    const auto usePipe = [&] {
        FluidSynthOutput alone({.audioDriver = false, .soundfont = pipe});
        EXPECT_FALSE(alone.open());
        EXPECT_EQ(alone.lastError(), "no soundfont could be loaded");
        // As a remembered soundfont that is no longer one: the system's plays instead.
        FluidSynthOutput remembered({.audioDriver = false, .soundfont = pipe, .fallBackToSystemSoundfonts = true});
        // The fallback needs a usable soundfont among the system's own.
        ASSERT_TRUE(remembered.open());
        EXPECT_NE(remembered.soundfontPath(), pipe);
        EXPECT_EQ(remembered.replaceSoundfont(pipe), "it is not a file");
        const RenderResult rendered =
            renderSong(test::shortSong(), {.soundfont = pipe}, [](const float*, int) { return true; });
        EXPECT_EQ(rendered.outcome, RenderOutcome::NoSynthesizer);
        EXPECT_EQ(rendered.error, "no soundfont could be loaded");
    };
    EXPECT_TRUE(test::endsWithoutWaitingOn(pipe, usePipe));
    // The path must still be a FIFO afterwards, neither removed nor replaced by a file.
    EXPECT_TRUE(test::isFifo(pipe));
}

} // namespace
} // namespace qw

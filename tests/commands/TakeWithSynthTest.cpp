// A whole take through the real engine and the built-in synthesizer rendered
// offline: the song plays from the queue, the keys sound at once and land in
// the song at the engine's time.

#include "commands/Program.h"
#include "commands/Takes.h"
#include "model/PackedMsg.h"
#include "model/Song.h"
#include "ports/FluidSynthOutput.h"
#include "live/Keyboard.h"
#include "engine/QueuePlayer.h"
#include "support/FakeClock.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace qw {
namespace {

using namespace std::chrono_literals;

// The test is skipped where this file is not installed, since it needs a real soundfont to make
// sound.
constexpr const char* kSmallSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

/// Passes every message on to the synthesizer and keeps a copy of it.
class TeeOutput final : public MidiOutput {
public:
    // Keeps a reference, so the synthesizer must outlive the engine that owns this output; the
    // test declares it first for that.
    explicit TeeOutput(FluidSynthOutput& synth) : synth_(synth) {}
    bool open() override { return synth_.open(); }
    void send(uint8_t s, uint8_t d1, uint8_t d2) override
    {
        {
            // The engine can send while the test's own thread asks saw, so both take the mutex.
            // The inner block gives it up before the synthesizer is called.
            std::lock_guard g(mutex_);
            seen_.push_back({s, d1, d2});
        }
        synth_.send(s, d1, d2);
    }
    // The test owns the synthesizer, so closing this output leaves it open.
    void close() override {}
    std::string name() const override { return synth_.name(); }
    bool saw(test::Sent m)
    {
        std::lock_guard g(mutex_);
        return std::find(seen_.begin(), seen_.end(), m) != seen_.end();
    }

private:
    FluidSynthOutput& synth_;
    std::mutex mutex_;
    std::vector<test::Sent> seen_;
};

// The largest distance from zero in either direction; 0 for an empty buffer.
float peak(const std::vector<float>& samples)
{
    float p = 0;
    for (float s : samples) {
        p = std::max(p, std::abs(s));
    }
    return p;
}

TEST(TakeWithSynth, KeysSoundAtOnceAndLandAtTheEngineTime)
{
    if (!std::filesystem::exists(kSmallSoundfont)) {
        GTEST_SKIP() << kSmallSoundfont << " is not installed";
    }
    // Without an audio driver, sound comes out just when the test calls render, so no sound device
    // is needed.
    FluidSynthOutput synth{FluidSynthOptions{.audioDriver = false, .soundfont = kSmallSoundfont}};
    auto clock = std::make_shared<test::FakeClock>();
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    auto tee = std::make_unique<TeeOutput>(synth);
    // The engine takes over the output below. This pointer stays good for asking saw as long as
    // the engine lives.
    TeeOutput* out = tee.get();
    outputs.push_back(std::move(tee));
    QueuePlayer engine(std::move(outputs), clock);

    ProgramState state;
    test::FakeShell shell;
    test::ScriptedQuestions questions;
    PianoRoll roll(state, shell);
    Session session;
    Context ctx{state, engine, shell, questions, roll, session};
    applyStartupDefaults(state);
    state.curTrack = 1;
    ASSERT_EQ(engine.beginMidi(kEngineQueueSize), 1);

    // A drum track of one bass drum hit.
    state.songEvents.push({0, packMessage(0x99, 36, 64)});
    state.songEvents.push({1000, packMessage(0x89, 36, 0)});

    float keySound = 0;
    // Runs inside recordTake, while it waits for playback to end. The fake clock makes the times
    // exact: the press at 100 ms, the release at 400 ms, and then 1400 ms, past the last drum
    // event at 1000 ms.
    shell.waitSteps.push_back([&] {
        clock->advance(100ms);
        pressKey(ctx, 'Q'); // note 60 at 100 ms
        // Rendered between press and release, so the key must be heard at once and not after the
        // take.
        keySound = peak(synth.render(4800));
        clock->advance(300ms);
        releaseKey(ctx, 'Q');   // its release at 400 ms
        clock->advance(1000ms); // the queue runs out
        // The fake clock has already moved past the end, but the engine needs real time to notice.
        // The loop gives it at least 5 seconds before it gives up.
        for (int i = 0; i < 1000 && engine.midiPlaying() == 1; ++i) {
            std::this_thread::sleep_for(5ms);
        }
    });
    questions.yesNoAnswers.push_back(true);
    recordTake(ctx);

    EXPECT_GT(keySound, 0.01f) << "the key did not sound";
    EXPECT_TRUE(out->saw({0x99, 36, 64})) << "the queued drum hit never reached the synthesizer";
    EXPECT_TRUE(out->saw({0xC1, 0, 0})) << "the track's patch was not sent before playback";
    // The key's release is stored as a note on of velocity 0, while the drum keeps the note off it
    // had. Track index 1 gives status 0x91 and is shown to the user as track 2.
    const std::vector<SongEvent> want{{0, packMessage(0x99, 36, 64)},
                                      {100, packMessage(0x91, 60, 96)},
                                      {400, packMessage(0x91, 60, 0)},
                                      {1000, packMessage(0x89, 36, 0)}};
    EXPECT_EQ(test::Fixture::events(state.songEvents), want);
    EXPECT_EQ(shell.status, " 1 note recorded in track  2.");
    EXPECT_EQ(engine.midiPlaying(), 0);
    engine.exitMidi();
}

} // namespace
} // namespace qw

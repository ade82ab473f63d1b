#include "commands/Program.h"
#include "commands/Takes.h"
#include "model/PackedMsg.h"
#include "model/Song.h"
#include "live/Capture.h"
#include "engine/LiveEngine.h"
#include "support/FakeClock.h"
#include "support/FakeInput.h"
#include "support/FakeOutput.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace qw {
namespace {

using namespace std::chrono_literals;

/// The program on the live engine with a fake clock, one fake output and a fake keyboard at its
/// MIDI input, at the start-up settings.
struct LiveTake {
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    test::FakeOutput* out = nullptr;
    test::FakeInput* keyboard = nullptr;
    LiveEngine engine{outputs(), inputs(), 1, clock};
    ProgramState state;
    test::FakeShell shell;
    test::ScriptedQuestions questions;
    PianoRoll roll{state, shell};
    Session session;
    Context ctx{state, engine, shell, questions, roll, session};

    LiveTake() { applyStartupDefaults(state); }

private:
    std::unique_ptr<QueuePlayer> outputs()
    {
        std::vector<std::unique_ptr<MidiOutput>> list;
        list.push_back(std::make_unique<test::FakeOutput>("Synth"));
        out = static_cast<test::FakeOutput*>(list[0].get());
        return std::make_unique<QueuePlayer>(std::move(list), clock);
    }
    std::vector<std::unique_ptr<MidiInput>> inputs()
    {
        std::vector<std::unique_ptr<MidiInput>> list;
        list.push_back(std::make_unique<test::FakeInput>("Qwertone"));
        keyboard = static_cast<test::FakeInput*>(list[0].get());
        return list;
    }
};

// A whole take through the live engine on a fake clock: a keyboard on channel 6 plays over the
// song on track 3; what it plays sounds at once and lands in the song at its arrival times.
TEST(InputTake, AKeyboardPlayedDuringATakeLandsInTheSongOnTheTrackWithItsVelocity)
{
    LiveTake take;
    auto& [clock, out, keyboard, engine, state, shell, questions, roll, session, ctx] = take;
    state.curTrack = 2;
    state.songEvents.push({0, packMessage(0x99, 36, 64)});
    state.songEvents.push({5000, packMessage(0x89, 36, 0)});
    ASSERT_EQ(engine.beginMidi(kEngineQueueSize), 1);
    engine.setInputChannel(state.curTrack);
    // The window takes what came in whenever it is told; here the test does so in its place.
    int told = 0;
    engine.setInputArrivedHandler([&] { ++told; });

    shell.waitSteps.push_back([&] {
        clock->advance(500ms);
        keyboard->play({0x95, 60, 77});
        keyboard->play({0xA5, 60, 50}); // key pressure
        keyboard->play({0xD5, 70});     // channel pressure
        clock->advance(250ms);
        keyboard->play({0x95, 60, 0});
        keyboard->play({0xC5, 12});      // a program change in mid-song
        keyboard->play({0x95, 64, 101}); // still held when Stop comes: the take ends it there
        clock->advance(100ms);
        captureMidiInput(ctx);
    });
    shell.waitSteps.push_back([&] {
        clock->advance(100ms);
        keyboard->play({0xB5, 1, 30}); // not taken yet when Stop comes: Stop takes it into the take
        questions.yesNoAnswers.push_back(true);
        stopTake(ctx);
    });
    recordTake(ctx);

    EXPECT_EQ(told, 3) << "twice during the take, once for the release at Stop";
    const std::vector<SongEvent> want{{0, packMessage(0x99, 36, 64)},  {500, packMessage(0x92, 60, 77)},
                                      {500, packMessage(0xA2, 60, 50)}, {500, packMessage(0xD2, 70, 0)},
                                      {750, packMessage(0x92, 60, 0)},  {750, packMessage(0xC2, 12, 0)},
                                      {750, packMessage(0x92, 64, 101)}, {950, packMessage(0xB2, 1, 30)},
                                      {950, packMessage(0x92, 64, 0)},
                                      {5000, packMessage(0x89, 36, 0)}};
    EXPECT_EQ(test::Fixture::events(state.songEvents), want);
    const auto sent = out->messages();
    EXPECT_NE(std::find(sent.begin(), sent.end(), test::Msg{0x92, 60, 77}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), test::Msg{0xB2, 1, 30}), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), test::Msg{0x92, 64, 0}), sent.end())
        << "Stop releases the note the keyboard still held, as a key's release after the take, uncaptured";
    engine.exitMidi();
}

// A keyboard whose modulation wheel sends all through a long take: every one of 100,000
// controller messages lands in the song, as the window takes them whenever it is told.
TEST(InputTake, AContinuousControllerIsKeptWholeForAsLongAsTheTakeLasts)
{
    LiveTake take;
    auto& [clock, out, keyboard, engine, state, shell, questions, roll, session, ctx] = take;
    state.songEvents.push({0, packMessage(0x99, 36, 64)});
    state.songEvents.push({900000, packMessage(0x89, 36, 0)});
    ASSERT_EQ(engine.beginMidi(kEngineQueueSize), 1);
    engine.setInputChannel(state.curTrack);
    bool told = false;
    engine.setInputArrivedHandler([&] { told = true; });

    constexpr int kMessages = 100000;
    shell.waitSteps.push_back([&] {
        for (int i = 0; i < kMessages; ++i) {
            clock->advance(5ms);
            keyboard->play({0xB0, 1, static_cast<uint8_t>(i % 128)});
            if (told && i % 500 == 499) {
                told = false;
                captureMidiInput(ctx);
            }
        }
        questions.yesNoAnswers.push_back(true);
        stopTake(ctx);
    });
    recordTake(ctx);

    const std::vector<SongEvent> song = test::Fixture::events(state.songEvents);
    ASSERT_EQ(song.size(), kMessages + 2u);
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(song[static_cast<std::size_t>(i) + 1], (SongEvent{5 * (i + 1), packMessage(0xB0, 1, i % 128)})) << i;
    }
    engine.exitMidi();
}

} // namespace
} // namespace qw

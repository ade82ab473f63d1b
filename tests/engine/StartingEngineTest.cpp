// The engine made and opened on a thread of its own while the program starts: which calls wait
// for what, the early opening's answer, and the handlers set before the engine was there.

#include "engine/StartingEngine.h"
#include "support/Fakes.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

TEST(StartingEngine, TheListsWaitForTheEngineToBeMadeAndEverythingElseForItsOpening)
{
    // The factory stops at the first gate and the engine it makes is given the second, so the test
    // decides when each stage may end.
    Gate making;
    Gate opening;
    // Filled by the factory just before it gives up ownership, so it is null until the factory has
    // run and must not be used after the engine is gone.
    GatedEngine* inner = nullptr;
    StartingEngine engine(
        [&] {
            making.pass();
            auto made = std::make_unique<GatedEngine>(opening);
            inner = made.get();
            return made;
        },
        24000);
    // Declared after the engine and so destroyed before it: a failed assertion that leaves the
    // test early still opens both gates before the engine's destructor runs.
    const OpenAtEnd openGates{&making, &opening};

    // Taken before anything is made.
    int ended = 0;
    engine.setPlaybackEndedHandler([&] { ++ended; });
    int lost = 0;
    engine.setOutputLostHandler([&] { ++lost; });
    EXPECT_FALSE(engine.ready());

    making.open();
    // Only the first gate is open here. Were one of these four calls to wait for the opening, the
    // test would hang instead of failing.
    EXPECT_EQ(engine.outputNames(), std::vector<std::string>{"Built-in synthesizer"});
    EXPECT_EQ(engine.currentOutput(), 0);
    EXPECT_EQ(engine.inputNames(), std::vector<std::string>{"None"});
    EXPECT_EQ(engine.currentInput(), 0);
    EXPECT_FALSE(engine.ready()) << "the lists waited for the opening";

    opening.open();
    // The early opening's answer, without a second opening.
    EXPECT_EQ(engine.beginMidi(24000), 1);
    EXPECT_TRUE(engine.ready());
    // One entry proves that the request for 24000 was answered from the size given to the
    // constructor and did not reach the inner engine again.
    EXPECT_EQ(inner->sizes, std::vector<int32_t>{24000});
    // Another size is the engine's to answer.
    engine.beginMidi(100);
    EXPECT_EQ(inner->sizes, (std::vector<int32_t>{24000, 100}));

    engine.cmdMidi(192, 5, 0);
    EXPECT_EQ(inner->sent, (std::vector<Sent>{{192, 5, 0}}));
    engine.playMidi();
    EXPECT_EQ(engine.midiPlaying(), 1);
    inner->finishPlayback();
    EXPECT_EQ(ended, 1) << "the end reaches the handler set before the engine was made";
    // An empty handler takes the early one away, so the second playback ends without raising the
    // count.
    engine.setPlaybackEndedHandler({});
    engine.playMidi();
    inner->finishPlayback();
    EXPECT_EQ(ended, 1);

    // Calling an empty std::function throws, so the test stops here if no handler was passed on.
    ASSERT_TRUE(inner->outputLost);
    inner->outputLost();
    EXPECT_EQ(lost, 1) << "the loss reaches the handler set before the engine was made";
    inner->outputsAfterRefresh = std::vector<std::string>{"Built-in synthesizer", "Port"};
    engine.refreshPorts();
    EXPECT_EQ(engine.outputNames(), (std::vector<std::string>{"Built-in synthesizer", "Port"}));
}

TEST(StartingEngine, InputThatCameBeforeAnyoneListenedIsToldToTheFirstListener)
{
    GatedEngine* inner = nullptr;
    Gate opening;
    opening.open();
    StartingEngine engine(
        [&] {
            auto made = std::make_unique<GatedEngine>(opening);
            inner = made.get();
            return made;
        },
        24000);
    engine.beginMidi(24000);
    // Nobody listens yet, so this arrival has to be remembered until a handler is set.
    inner->inputArrived();

    int arrived = 0;
    engine.setInputArrivedHandler([&] { ++arrived; });
    // Setting the handler called it at once, for the arrival above.
    EXPECT_EQ(arrived, 1);
    inner->inputArrived();
    EXPECT_EQ(arrived, 2);
    // Told once: a listener set again hears only of what comes after.
    engine.setInputArrivedHandler([&] { arrived += 10; });
    // Telling the old arrival again would have made this 12.
    EXPECT_EQ(arrived, 2);
}

TEST(StartingEngine, AnEngineWithoutInputOrSynthesizerOffersOnlyNoneAndNoSoundfont)
{
    StartingEngine engine(
        [] {
            auto made = std::make_unique<FakeEngine>();
            made->hasInput = false;
            made->hasSynthesizer = false;
            // A message lies ready although the engine has no input, so the empty result at the
            // end shows that it was held back.
            made->input = {{0, 0x90, 60, 100}};
            return made;
        },
        24000);
    engine.beginMidi(24000);
    EXPECT_EQ(engine.soundfontHost(), nullptr);
    ASSERT_NE(engine.inputHost(), nullptr) << "known only once made, so always offered";
    EXPECT_EQ(engine.inputNames(), std::vector<std::string>{"None"});
    EXPECT_EQ(engine.currentInput(), 0);
    // Index 0 is "None", the only entry, and index 1 is already past the end.
    EXPECT_TRUE(engine.selectInput(0));
    EXPECT_FALSE(engine.selectInput(1));
    engine.setInputChannel(3);
    EXPECT_TRUE(engine.takeInput().empty()) << "nothing is taken from an engine without input";
}

} // namespace
} // namespace qw

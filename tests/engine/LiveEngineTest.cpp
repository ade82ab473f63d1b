/*
 * Plays messages into fake MIDI inputs and checks what a LiveEngine does with them: it sends them
 * at once to the output on the chosen channel, and keeps them with a time stamp until takeInput
 * collects them. The fixture hands the fakes to the engine and keeps raw pointers to them, so a
 * test can compare what the output recorded with what the take returns. Time stands still until a
 * test advances the fake clock. The last test adds a real input thread, to check that playing,
 * taking and changing the channel can overlap.
 */
#include "engine/LiveEngine.h"

#include "support/FakeClock.h"
#include "support/FakeInput.h"
#include "support/FakeOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace qw {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FakeInput;
using test::FakeOutput;
using test::Msg;

// Leaves out the arrival times, so that a take can be compared directly with the output's
// messages.
std::vector<Msg> sentBy(const std::vector<InputMessage>& messages)
{
    std::vector<Msg> out;
    for (const auto& m : messages) {
        out.push_back({m.status, m.data1, m.data2});
    }
    return out;
}

/// An engine on a fake clock with one fake output and three inputs: a keyboard, one that cannot
/// be opened, and the program's own port, which is chosen. beginMidi has run.
class LiveEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Ownership of the fakes goes to the engine; these pointers just look into it, and makeEngine
    // sets them anew whenever it replaces the engine.
    FakeOutput* out = nullptr;
    FakeInput* keyboard = nullptr;
    FakeInput* broken = nullptr;
    FakeInput* own = nullptr;
    std::unique_ptr<LiveEngine> engine;

    void SetUp() override { makeEngine(true); }

    // Replaces the engine and every fake but the clock, so a test can call it again for a fresh
    // start. The raw pointers have to be taken before the vectors are moved away.
    void makeEngine(bool ownOpens)
    {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::make_unique<FakeOutput>("Synth"));
        out = static_cast<FakeOutput*>(outputs[0].get());
        std::vector<std::unique_ptr<MidiInput>> inputs;
        inputs.push_back(std::make_unique<FakeInput>("Keyboard"));
        inputs.push_back(std::make_unique<FakeInput>("Broken", false));
        inputs.push_back(std::make_unique<FakeInput>("Qwertone", ownOpens));
        keyboard = static_cast<FakeInput*>(inputs[0].get());
        broken = static_cast<FakeInput*>(inputs[1].get());
        own = static_cast<FakeInput*>(inputs[2].get());
        // The 3 is a choice, not an index: choice 0 means no input, so the port at inputs[2] is
        // choice 3.
        engine = std::make_unique<LiveEngine>(std::make_unique<QueuePlayer>(std::move(outputs), clock),
                                              std::move(inputs), 3, clock);
        engine->beginMidi(100);
    }
};

TEST_F(LiveEngineTest, PlaysNotesControlsAndBendOnTheTrackChannelWithTheirVelocity)
{
    engine->setInputChannel(2);
    struct Case {
        std::vector<uint8_t> in;
        std::vector<Msg> sent;
    };
    // The cases share one engine and their order counts: the release of 60 goes out because the
    // case before it struck 60, while 61 was never struck. With channel 2 chosen, 0x95 keeps its
    // upper half and becomes 0x92.
    const Case cases[] = {
        {{0x95, 60, 77}, {{0x92, 60, 77}}}, // velocity as played, channel moved
        {{0x85, 60, 64}, {{0x92, 60, 0}}},  // a note off goes out as a note on with velocity 0
        {{0x90, 62, 100}, {{0x92, 62, 100}}},
        {{0x90, 62, 0}, {{0x92, 62, 0}}}, // a note on with velocity 0 is a note off
        {{0x80, 61, 0}, {}},              // the release of a note that never came in
        {{0xB3, 1, 100}, {{0xB2, 1, 100}}},
        {{0xE7, 5, 70}, {{0xE2, 5, 70}}},
        {{0xC0, 5}, {{0xC2, 5, 0}}},          // a program change, one data byte
        {{0xD0, 40}, {{0xD2, 40, 0}}},        // channel pressure, one data byte
        {{0xA0, 60, 40}, {{0xA2, 60, 40}}},   // key pressure
        {{0xC0, 5, 0}, {}},                   // a program change of three bytes is no message
        {{0xD0}, {}},                         // nor one without its data byte
        {{0xC0, 0x85}, {}},                   // a data byte out of range
        {{0xF8}, {}},          // clock
        {{0x90, 200, 3}, {}},  // a data byte out of range
        {{0xF0, 1, 0xF7}, {}}, // system exclusive
    };
    std::vector<Msg> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        // The output keeps the messages of earlier cases too, so what lies past this count belongs
        // to the current case.
        const size_t before = out->count();
        own->play(c.in);
        const auto sent = out->messages();
        EXPECT_EQ(std::vector<Msg>(sent.begin() + static_cast<long>(before), sent.end()), c.sent);
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    }
    EXPECT_EQ(sentBy(engine->takeInput()), expected) << "the take gets what the output got";
    EXPECT_TRUE(engine->takeInput().empty());
}

TEST_F(LiveEngineTest, StampsEachMessageWithTheEngineClockAtItsArrival)
{
    own->play({0x90, 40, 90});
    clock->advance(10ms);
    // Nothing is queued; the call is made to set the zero of the engine's clock, 10 ms after the
    // first note arrived.
    engine->playMidi();
    // The extra 600 us show that fractions are cut off: 1234.6 ms is stamped 1234, and the release
    // 300 ms later, at 1534.6 ms, is stamped 1534.
    clock->advance(1234ms + 600us);
    own->play({0x90, 60, 90});
    clock->advance(300ms); // taken later: the time stays that of the arrival
    own->play({0x80, 60, 0});
    clock->advance(5s);
    EXPECT_EQ(engine->getMidiTimer(), 6534);

    const auto taken = engine->takeInput();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].time, -10) << "arrived before the playback began";
    EXPECT_EQ(taken[1].time, 1234);
    EXPECT_EQ(taken[2].time, 1534);
}

TEST_F(LiveEngineTest, AReleaseGoesToTheChannelItsNoteWentTo)
{
    engine->setInputChannel(1);
    own->play({0x90, 60, 90});
    engine->setInputChannel(4);
    // Channel 4 is chosen by now, but the note was struck on channel 1 and would hang there if its
    // release went to 0x94. The next strike of the same key does use channel 4.
    own->play({0x80, 60, 0});
    own->play({0x90, 60, 80});
    EXPECT_EQ(out->messages(), (std::vector<Msg>{{0x91, 60, 90}, {0x91, 60, 0}, {0x94, 60, 80}}));
}

TEST_F(LiveEngineTest, HeldNotesAndPedalAreReleasedOnStopOnAChangeOfInputOnLossAndAtExit)
{
    // The expected order is the pedal first, then the notes by key. All are on channel 3, where
    // they were played, although 64 came in on channel 1.
    const std::vector<Msg> releases{{0xB3, 64, 0}, {0x93, 60, 0}, {0x93, 64, 0}};
    // The actions reach engine and own through the fixture when they are called, so each works on
    // the engine that makeEngine has just built.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"stop", [&] { engine->stopMidi(); }},
        {"change of input", [&] { ASSERT_TRUE(engine->selectInput(1)); }},
        {"sender gone", [&] { own->vanish(); }},
        {"exit", [&] { engine->exitMidi(); }},
    };
    for (const auto& [name, action] : cases) {
        SCOPED_TRACE(name);
        makeEngine(true);
        engine->setInputChannel(3);
        own->play({0x90, 60, 90});
        own->play({0x91, 64, 90});
        own->play({0xB0, 64, 127});
        // Empties the inbox, so that the take after the action holds nothing but the releases.
        engine->takeInput();
        const size_t before = out->count();

        action();
        const auto sent = out->messages();
        // At least, not exactly: an action may send more after the releases, as exitMidi does when
        // it silences the output. The check also keeps the iterators below within the vector.
        ASSERT_GE(sent.size(), before + releases.size());
        EXPECT_EQ(std::vector<Msg>(sent.begin() + static_cast<long>(before),
                                   sent.begin() + static_cast<long>(before + releases.size())),
                  releases);
        EXPECT_EQ(sentBy(engine->takeInput()), releases) << "a release in a take is captured";

        // The keys come up afterwards: their notes are no longer held, so nothing more goes out.
        const size_t after = out->count();
        // Which input is in use differs from case to case, so a key comes up on both.
        own->play({0x80, 60, 0});
        keyboard->play({0x80, 64, 0});
        EXPECT_EQ(out->count(), after);
    }
}

TEST_F(LiveEngineTest, OffersNoneAndTheInputsAndSwitchesAtOnce)
{
    EXPECT_EQ(engine->inputNames(), (std::vector<std::string>{"None", "Keyboard", "Broken", "Qwertone"}));
    EXPECT_EQ(engine->currentInput(), 3);
    EXPECT_TRUE(own->isOpen());

    EXPECT_FALSE(engine->selectInput(2)) << "an input that cannot be opened";
    EXPECT_EQ(engine->currentInput(), 3);
    EXPECT_TRUE(own->isOpen()) << "the old one stays";
    // Valid choices run from 0 to 3, that is None and the three inputs.
    EXPECT_FALSE(engine->selectInput(4));
    EXPECT_FALSE(engine->selectInput(-1));

    ASSERT_TRUE(engine->selectInput(1));
    EXPECT_EQ(engine->currentInput(), 1);
    EXPECT_FALSE(own->isOpen());
    keyboard->play({0x90, 60, 90});
    // A count of 1 also shows that the switch sent nothing, as no note was held at that moment.
    EXPECT_EQ(out->count(), 1u);

    ASSERT_TRUE(engine->selectInput(0));
    EXPECT_FALSE(keyboard->isOpen());
    EXPECT_EQ(out->messages().back(), (Msg{0x90, 60, 0})) << "the held note ends with its input";
    EXPECT_TRUE(engine->selectInput(0));

    engine->exitMidi();
    // One call each: a refused switch does not open the old input again, and neither does choosing
    // None twice.
    EXPECT_EQ(keyboard->openCalls(), 1);
    EXPECT_EQ(own->openCalls(), 1);
}

TEST_F(LiveEngineTest, AnInputThatCannotOpenAtTheStartLeavesNone)
{
    makeEngine(false);
    // The constructor asked for choice 3, which fails to open, so the engine falls back to None
    // and can still be switched to a working input.
    EXPECT_EQ(engine->currentInput(), 0);
    EXPECT_TRUE(engine->selectInput(1));
    EXPECT_TRUE(keyboard->isOpen());
}

TEST_F(LiveEngineTest, TellsOnceWhenMessagesWaitAndKeepsAtMostTheInboxRoom)
{
    std::atomic<int> told{0};
    engine->setInputArrivedHandler([&] { ++told; });
    own->play({0x90, 60, 90});
    own->play({0x80, 60, 0});
    // The first message finds the inbox empty and is reported; the second joins it unreported.
    // After a take has emptied the inbox, the next message is reported again.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(engine->takeInput().size(), 2u);
    own->play({0xB0, 7, 100});
    EXPECT_EQ(told, 2);

    const size_t extra = 5;
    for (size_t i = 0; i < InputRouter::kInboxRoom + extra; ++i) {
        own->play({0xB0, 7, static_cast<uint8_t>(i % 128)});
    }
    // The 3 are the note on, its release and the controller sent before the loop.
    EXPECT_EQ(out->count(), 3 + InputRouter::kInboxRoom + extra) << "everything is played";
    // The controller sent before the loop already takes one place, so the last 6 messages of the
    // flood are played but not kept.
    EXPECT_EQ(engine->takeInput().size(), InputRouter::kInboxRoom);
    EXPECT_EQ(told, 2);
}

TEST_F(LiveEngineTest, AFullInboxStillKeepsTheReleaseOfEveryNoteItKept)
{
    // Notes and a pedal held from before the inbox filled, one struck after; then a flood.
    own->play({0x90, 60, 90});
    own->play({0xB0, 64, 127});
    for (size_t i = 0; i < InputRouter::kInboxRoom; ++i) {
        own->play({0xB0, 7, static_cast<uint8_t>(i % 128)});
    }
    own->play({0x90, 61, 90}); // not kept: the inbox is full
    own->play({0x80, 60, 0});
    own->play({0x80, 61, 0});
    std::vector<InputMessage> first = engine->takeInput();
    own->play({0x90, 62, 90}); // held when the take ends
    engine->stopMidi();
    own->play({0xB0, 64, 0}); // the pedal was released by stopMidi already: nothing to end
    std::vector<InputMessage> later = engine->takeInput();

    // The extra one is the release of 60. Its note on was kept, so the release is let in past the
    // limit; without it the take would hold a note that never ends.
    ASSERT_EQ(first.size(), InputRouter::kInboxRoom + 1);
    EXPECT_EQ(sentBy({first.back()}), (std::vector<Msg>{{0x90, 60, 0}}));
    const std::vector<Msg> rest = sentBy(later);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), Msg{0x90, 62, 90}), 1) << "room again after the take";
    EXPECT_EQ(std::count(rest.begin(), rest.end(), Msg{0x90, 62, 0}), 1);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), Msg{0xB0, 64, 0}), 2) << "stopMidi's release, then the pedal's own";
    EXPECT_EQ(std::count(rest.begin(), rest.end(), Msg{0x90, 61, 0}), 0) << "its note on was never kept";
}

TEST_F(LiveEngineTest, TheInputThreadPlaysWhileTheWindowTakesAndChangesTheChannel)
{
    constexpr int kNotes = 3000;
    std::thread input([&] {
        for (int i = 0; i < kNotes; ++i) {
            own->play({0x90, static_cast<uint8_t>(i % 128), 90});
            own->play({0x80, static_cast<uint8_t>(i % 128), 0});
        }
    });
    std::vector<InputMessage> taken;
    int channel = 0;
    // Collects until both messages of every note are in, 6000 in all.
    while (taken.size() < 2u * kNotes) {
        // The channel moves on with every batch, so a change can fall between a note on and its
        // release.
        engine->setInputChannel(channel++ % 16);
        const auto batch = engine->takeInput();
        taken.insert(taken.end(), batch.begin(), batch.end());
        std::this_thread::yield();
    }
    input.join();
    EXPECT_EQ(taken.size(), 2u * kNotes);
    EXPECT_EQ(out->count(), 2u * kNotes);
    EXPECT_EQ(out->overlaps(), 0);
    // One thread plays strict pairs, so every even place holds a note on and the next place its
    // release. Both have status 0x90 plus the channel, since a release goes out as a note on with
    // velocity 0.
    for (size_t i = 0; i + 1 < taken.size(); i += 2) {
        ASSERT_EQ(taken[i + 1].status, taken[i].status) << "each release goes where its note went";
        ASSERT_EQ(taken[i + 1].data2, 0);
    }
}

} // namespace
} // namespace qw

// The MIDI ports against a real JACK server: the test command runs one with the dummy audio
// driver under a name of its own (JACK_DEFAULT_SERVER). Without a server these tests are
// skipped, unless QWERTONE_JACK_REQUIRED says that one must be there.

#include "model/PackedMsg.h"
#include "live/Capture.h"
#include "engine/Clock.h"
#include "ports/JackMidiInput.h"
#include "ports/JackMidiOutput.h"
#include "ports/JackServer.h"
#include "engine/LiveEngine.h"
#include "engine/SystemEngine.h"
#include "support/FakeClock.h"
#include "support/FakeOutput.h"
#include "support/Fakes.h"
#include "support/JackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

namespace qw {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FakeOutput;
using test::JackPeer;
using test::Msg;

// Fills the bytes a short message lacks with 0, so that messages of one or two bytes compare with
// the three-part Msg too.
Msg msgOf(const JackPeer::Received& r)
{
    return {r.bytes[0], r.size > 1 ? r.bytes[1] : 0, r.size > 2 ? r.bytes[2] : 0};
}

std::vector<Msg> messagesOf(const JackPeer& peer)
{
    std::vector<Msg> out;
    for (const auto& r : peer.received()) {
        out.push_back(msgOf(r));
    }
    return out;
}

// Gives -1 for a missing name. A test for an index above 0 thus rejects both a missing name and
// the first entry of the list.
int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Runs its tests only against a server that is already up. A fatal failure or a skip in SetUp
// keeps the test body from running.
class JackServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes before the probe, so that looking for a server cannot itself make libjack
        // start one.
        keepJackFromStartingServers();
        if (!jackServerRunning()) {
            if (std::getenv("QWERTONE_JACK_REQUIRED") != nullptr) {
                FAIL() << "no JACK server runs, but the test command started one";
            }
            GTEST_SKIP() << "no JACK server runs";
        }
    }
};

/// A live engine on a fake clock whose one input is the program's own JACK port, playing to a
/// fake output that notes the clock at each receipt.
struct OwnPortEngine {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Both raw pointers look into objects the engine owns; they are valid only as long as the
    // engine lives.
    FakeOutput* out = nullptr;
    JackMidiInput* own = nullptr;
    std::unique_ptr<LiveEngine> engine;

    explicit OwnPortEngine(std::unique_ptr<JackMidiInput> input = JackMidiInput::ownPort())
    {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::make_unique<FakeOutput>("Synth"));
        // The pointer is taken before the list is moved away. Moving a unique_ptr leaves the
        // object where it is, so the pointer stays good.
        out = static_cast<FakeOutput*>(outputs[0].get());
        // The lambda holds its own share of the clock, so the stamp works however long the output
        // lives.
        out->stamp = [c = clock] { return c->now(); };
        std::vector<std::unique_ptr<MidiInput>> inputs;
        own = input.get();
        inputs.push_back(std::move(input));
        // The player and the engine get the same clock, so one advance moves playback and input
        // times together. The 1 names the input behind \"None\", which is the own port.
        engine = std::make_unique<LiveEngine>(std::make_unique<QueuePlayer>(std::move(outputs), clock),
                                              std::move(inputs), 1, clock);
        engine->beginMidi(100);
    }
};

TEST_F(JackServerTest, ASenderOnTheOwnPortSoundsAtOnceAndIsCapturedWithItsTimeChannelAndVelocity)
{
    OwnPortEngine e;
    ASSERT_EQ(e.engine->currentInput(), 1);
    ASSERT_NE(e.own->portName(), "");
    // Only the port's short name is pinned; the client name before the colon may differ.
    EXPECT_EQ(e.own->portName().substr(e.own->portName().find(':')), ":Qwertone");
    JackPeer sender("qw-sender", JackPeer::Kind::Sender);
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(sender.connect(e.own->portName()));
    ASSERT_TRUE(sender.settle());

    // The channel chosen here replaces the sender's: 0x90 arrives as 0x94, and 0xB1 as 0xB4
    // although it was sent on another channel.
    e.engine->setInputChannel(4);
    e.engine->playMidi();
    e.clock->advance(1500ms);
    sender.send({0x90, 60, 77});
    // The note must have arrived before the clock moves on, or it could be captured at 1750
    // instead of 1500.
    ASSERT_TRUE(e.out->waitForCount(1));
    e.clock->advance(250ms);
    sender.send({0xB1, 1, 64});
    sender.send({0xE0, 0, 90});
    sender.send({0x80, 60, 40});
    ASSERT_TRUE(e.out->waitForCount(4));
    // The note-off 0x80 with velocity 40 comes out as a note-on with velocity 0, on the input's
    // channel.
    EXPECT_EQ(e.out->messages(), (std::vector<Msg>{{0x94, 60, 77}, {0xB4, 1, 64}, {0xE4, 0, 90}, {0x94, 60, 0}}));

    // The capture works on a whole program context, so the test builds one around its engine with
    // fakes for the shell and the questions.
    ProgramState state;
    test::FakeShell shell;
    test::ScriptedQuestions questions;
    PianoRoll roll(state, shell);
    Session session;
    Context ctx{state, *e.engine, shell, questions, roll, session};
    state.recording = true;
    captureMidiInput(ctx);
    ASSERT_EQ(state.captureCount, 4);
    const std::vector<SongEvent> want{{1500, packMessage(0x94, 60, 77)},
                                      {1750, packMessage(0xB4, 1, 64)},
                                      {1750, packMessage(0xE4, 0, 90)},
                                      {1750, packMessage(0x94, 60, 0)}};
    // Only the first captureCount entries of the clipboard list are compared; the list may be
    // longer. The times count from playMidi: 1500, then 1500 + 250 = 1750.
    EXPECT_EQ(std::vector<SongEvent>(state.clipEvents.begin(), state.clipEvents.begin() + 4), want);
}

TEST_F(JackServerTest, ASenderThatGoesAwayLeavesTheProgramRunningAndItsNotesReleased)
{
    for (const bool chosenPort : {false, true}) {
        SCOPED_TRACE(chosenPort ? "a port chosen from the list" : "the own port");
        JackPeer sender("qw-sender", JackPeer::Kind::Sender);
        ASSERT_TRUE(sender.ok());
        // An input made with a port name connects to that port by itself, while the own port waits
        // for the sender to connect. That is why only the own port needs the connect below.
        OwnPortEngine e(chosenPort ? std::make_unique<JackMidiInput>(sender.portName()) : JackMidiInput::ownPort());
        ASSERT_EQ(e.engine->currentInput(), 1);
        if (!chosenPort) {
            ASSERT_TRUE(sender.connect(e.own->portName()));
        }
        ASSERT_TRUE(sender.settle());
        e.engine->setInputChannel(2);
        sender.send({0x90, 60, 90});
        sender.send({0xB0, 64, 127});
        // The note and the pedal must both have reached the engine before the sender closes, or
        // there would be nothing held to release.
        ASSERT_TRUE(e.out->waitForCount(2));

        sender.close();
        ASSERT_TRUE(e.out->waitForCount(4)) << "the held note and pedal were not released";
        const auto sent = e.out->messages();
        // The pedal is lifted first and then the note ends, both on channel 2, where they were
        // played.
        EXPECT_EQ(std::vector<Msg>(sent.begin() + 2, sent.end()), (std::vector<Msg>{{0xB2, 64, 0}, {0x92, 60, 0}}));

        // The program plays on: another sender is heard on the same port.
        JackPeer next("qw-sender", JackPeer::Kind::Sender);
        ASSERT_TRUE(next.ok());
        // The input keeps a port of its own even when it was made for a chosen sender, so a
        // newcomer can connect to it in both rounds.
        ASSERT_TRUE(next.connect(e.own->portName()));
        ASSERT_TRUE(next.settle());
        next.send({0x90, 62, 80});
        ASSERT_TRUE(e.out->waitForCount(5));
        EXPECT_EQ(e.out->messages().back(), (Msg{0x92, 62, 80}));
        e.engine->exitMidi();
    }
}

TEST_F(JackServerTest, TheSongPlayedToAJackPortArrivesInOrderWhenItsTimesComeRound)
{
    JackPeer receiver("qw-receiver", JackPeer::Kind::Receiver);
    ASSERT_TRUE(receiver.ok());
    auto clock = std::make_shared<FakeClock>();
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    outputs.push_back(std::make_unique<JackMidiOutput>(receiver.portName()));
    QueuePlayer player(std::move(outputs), clock);
    ASSERT_EQ(player.beginMidi(100), 1);
    ASSERT_TRUE(receiver.settle());

    // Two pairs share a time, 100 and 400, so the final comparison also shows that events due
    // together leave in the order they were added.
    const std::vector<std::pair<int32_t, Msg>> song{{0, {0x99, 36, 100}},  {100, {0x90, 60, 90}}, {100, {0x90, 64, 90}},
                                                    {250, {0x89, 36, 0}},  {400, {0x80, 60, 0}},  {400, {0x80, 64, 0}},
                                                    {1000, {0xB0, 7, 100}}};
    for (const auto& [time, m] : song) {
        player.addMidi(time, packMessage(m.status, m.data1, m.data2));
    }
    player.playMidi();
    // The song's times count from this moment, so an event at 250 is due at start + 250 ms.
    const Clock::time_point start = player.playbackStart();
    int32_t now = 0;
    for (size_t i = 0; i < song.size(); ++i) {
        const int32_t due = song[i].first;
        // An event due at the time already reached needs no step of its own. The second note at
        // 100, for example, goes out with the first.
        if (due > now) {
            // The player waits for this time, and nothing due later has gone out.
            ASSERT_TRUE(clock->waitForWaiter(start + std::chrono::milliseconds(due)));
            // A player that waits has sent the earlier events, but they still have to cross the
            // server. Before the step to 250, for example, the three events at 0 and 100 must have
            // arrived, and no more than those.
            ASSERT_TRUE(receiver.waitForCount(i));
            EXPECT_EQ(receiver.count(), i);
            clock->advance(std::chrono::milliseconds(due - now));
            now = due;
        }
    }
    ASSERT_TRUE(receiver.waitForCount(song.size()));
    std::vector<Msg> want;
    for (const auto& [time, m] : song) {
        want.push_back(m);
    }
    // The whole list is compared in order, so a lost, doubled or misplaced message fails here.
    EXPECT_EQ(messagesOf(receiver), want);
    player.exitMidi();
}

TEST_F(JackServerTest, TheSystemEngineOffersTheServersPortsAndItsOwnPortFirstChosen)
{
    JackPeer sender("qw-sender", JackPeer::Kind::Sender);
    JackPeer receiver("qw-receiver", JackPeer::Kind::Receiver);
    ASSERT_TRUE(sender.ok());
    ASSERT_TRUE(receiver.ok());
    auto engine = makeSystemEngine();
    engine->beginMidi(kEngineQueueSize);
    ASSERT_NE(engine->inputHost(), nullptr);
    InputHost& input = *engine->inputHost();

    EXPECT_TRUE(engine->midiSystemFound());
    const auto inputs = input.inputNames();
    // At least \"None\", the sender's port and the own port must be listed.
    ASSERT_GE(inputs.size(), 3u);
    EXPECT_EQ(inputs.front(), "None");
    if (!std::filesystem::exists("/dev/snd/seq")) {
        EXPECT_EQ(inputs.back(), "Qwertone") << "without a sequencer the own port is on the JACK server";
    }
    // The own port stands last in the list and is chosen from the start, before anything is
    // selected.
    EXPECT_EQ(input.currentInput(), static_cast<int>(inputs.size()) - 1);
    const int fromSender = indexOf(inputs, sender.portName());
    const int toReceiver = indexOf(engine->outputNames(), receiver.portName());
    // Index 0 is \"None\" among the inputs, so a port that was found must lie above it.
    ASSERT_GT(fromSender, 0);
    ASSERT_GT(toReceiver, 0);

    // From a keyboard on the server, through the engine, to a synthesizer on the server.
    ASSERT_TRUE(engine->selectOutput(toReceiver));
    ASSERT_TRUE(input.selectInput(fromSender));
    ASSERT_TRUE(receiver.settle());
    input.setInputChannel(7);
    sender.send({0x90, 67, 99});
    ASSERT_TRUE(receiver.waitForCount(1));
    // The message went in on channel 0 and comes out on channel 7, which shows that it passed
    // through the engine and not straight from port to port.
    EXPECT_EQ(messagesOf(receiver).back(), (Msg{0x97, 67, 99}));

    engine->exitMidi();
    // The note-off is sent at exit and still has to cross the server, so the test waits for it
    // before looking.
    ASSERT_TRUE(receiver.waitForCount(2));
    EXPECT_EQ(messagesOf(receiver)[1], (Msg{0x97, 67, 0})) << "the held note ends at exit";
}

/// A home folder whose .jackdrc would make libjack run a script that leaves a mark instead of a
/// server, and an environment in which no server runs and nothing forbids starting one.
class NoServerTest : public ::testing::Test {
protected:
    std::filesystem::path home;
    // The file the fake script writes; it exists only once something has tried to start a server.
    std::filesystem::path mark;

    void SetUp() override
    {
        // The process number in the folder's and the server's name keeps test processes running
        // side by side apart.
        home = std::filesystem::temp_directory_path() / ("qwertone-home-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        mark = home / "server-started";
        const auto script = home / "fake-jackd";
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it gets its permissions. It writes its arguments to the mark and exits with 1, so
        // no server ever comes up.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << mark.string() << "'\nexit 1\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(home / ".jackdrc") << script.string() << " -d dummy\n";
        setenv("HOME", home.c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("qwertone-none-" + std::to_string(getpid())).c_str(), 1);
        // With this variable unset libjack is free to start a server, so only the program's own
        // precaution can keep the mark from appearing.
        unsetenv("JACK_NO_START_SERVER");
    }
    void TearDown() override { std::filesystem::remove_all(home); }
};

TEST_F(NoServerTest, TheProgramNeverStartsAServerAndOffersOnlyNoneAndTheSynthesizer)
{
    {
        auto engine = makeSystemEngine();
        engine->beginMidi(kEngineQueueSize);
        ASSERT_NE(engine->inputHost(), nullptr);
        InputHost& input = *engine->inputHost();
        // With a sequencer present the lists may hold its ports too, so their exact contents are
        // checked only without one.
        if (!std::filesystem::exists("/dev/snd/seq")) {
            EXPECT_FALSE(engine->midiSystemFound());
            EXPECT_EQ(input.inputNames(), (std::vector<std::string>{"None"}));
            EXPECT_EQ(input.currentInput(), 0);
            EXPECT_EQ(engine->outputNames(), (std::vector<std::string>{"Built-in synthesizer"}));
        }
        EXPECT_FALSE(input.selectInput(1));
        engine->exitMidi();
    }
    // The engine is gone by now, so the check covers its start, its use and its exit.
    EXPECT_FALSE(std::filesystem::exists(mark)) << "something started a JACK server";

    // Without the engine's care, libjack would have started one, and this test would see it.
    unsetenv("JACK_NO_START_SERVER");
    jack_status_t status{};
    // JackNullOption allows libjack to start a server. It runs the fake script, which leaves the
    // mark and fails, so no client comes back.
    jack_client_t* client = jack_client_open("qwertone-test", JackNullOption, &status);
    EXPECT_EQ(client, nullptr);
    EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST_F(NoServerTest, AJackOutputWithoutAServerFailsCleanly)
{
    keepJackFromStartingServers();
    EXPECT_FALSE(jackServerRunning());
    // No value means that there is no server, which differs from a server that has no MIDI ports.
    EXPECT_FALSE(findJackMidiPorts().has_value());
    JackMidiOutput port("qw-receiver:in");
    EXPECT_FALSE(port.open());
    // On a port that did not open, send and close must simply do nothing harmful.
    port.send(0x90, 60, 90);
    port.close();
    auto own = JackMidiInput::ownPort();
    // open needs a listener; this one ignores what it is told, since nothing can arrive without a
    // server.
    class Ignore final : public MidiInput::Listener {
        void received(const uint8_t*, size_t) override {}
        void lost() override {}
    } listener;
    EXPECT_FALSE(own->open(listener));
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(JackServerTest, AFloodFromTheInputReachesAJackOutputWholeWhileTheSongPlays)
{
    JackPeer sender("qw-sender", JackPeer::Kind::Sender);
    JackPeer receiver("qw-receiver", JackPeer::Kind::Receiver);
    ASSERT_TRUE(sender.ok() && receiver.ok());
    // The server runs in real time and the sender floods it, so this test needs the real clock
    // instead of the fake one.
    auto clock = std::make_shared<SteadyClock>();
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    outputs.push_back(std::make_unique<JackMidiOutput>(receiver.portName()));
    std::vector<std::unique_ptr<MidiInput>> inputs;
    // Keeps a pointer to the input before the engine takes ownership, because its port name is
    // known only once beginMidi has opened it.
    auto* own = static_cast<JackMidiInput*>(inputs.emplace_back(JackMidiInput::ownPort()).get());
    LiveEngine engine(std::make_unique<QueuePlayer>(std::move(outputs), clock), std::move(inputs), 1, clock);
    ASSERT_EQ(engine.beginMidi(kEngineQueueSize), 1);
    ASSERT_TRUE(sender.connect(own->portName()));
    ASSERT_TRUE(sender.settle() && receiver.settle());
    // A drum hit every 10 ms, as a take plays the song.
    for (int t = 0; t < 20000; t += 10) {
        // Velocities 100 and 0 take turns, so a hit sounds for 10 ms and rests for 10 ms, over 20
        // seconds of song.
        engine.addMidi(t, packMessage(0x99, 36, t % 20 == 0 ? 100 : 0));
    }
    engine.playMidi();

    // 1000 messages a period of 1024 frames at 48 kHz: far more than hands can play.
    constexpr int kNotes = 2000;
    constexpr int kPerPeriod = 1000;
    for (int i = 0; i < kNotes; ++i) {
        sender.send({0x90, static_cast<uint8_t>(i % 128), 90});
        sender.send({0x80, static_cast<uint8_t>(i % 128), 0});
        // A note is two messages, so this is true after every 500 notes. The pause is a little
        // longer than a period (1024 / 48000 s is about 21.3 ms), which gives the server time to
        // pass the batch on. The input taken is thrown away, since only the output matters here.
        if ((2 * (i + 1)) % kPerPeriod == 0) {
            std::this_thread::sleep_for(22ms);
            (void)engine.takeInput();
        }
    }
    const auto played = [&] {
        std::vector<Msg> notes;
        for (const Msg& m : messagesOf(receiver)) {
            // The song's drum hits have status 0x99 and drop out here. The note-offs stay, because
            // they arrive as 0x90 with velocity 0.
            if (m.status == 0x90) {
                notes.push_back(m);
            }
        }
        return notes;
    };
    // Waits two seconds at most, 100 times 20 ms; the check below then fails if messages are
    // missing.
    for (int wait = 0; wait < 100 && played().size() < 2u * kNotes; ++wait) {
        std::this_thread::sleep_for(20ms);
    }
    const std::vector<Msg> notes = played();
    // 2000 notes make 4000 messages, so both a lost and a doubled one change the count.
    ASSERT_EQ(notes.size(), 2u * kNotes);
    for (int i = 0; i < kNotes; ++i) {
        // A note's start and end must be neighbours in the order sent: for i = 130, entries 260
        // and 261 are key 2 on and off.
        ASSERT_EQ(notes[2 * i], (Msg{0x90, static_cast<uint8_t>(i % 128), 90}));
        ASSERT_EQ(notes[2 * i + 1], (Msg{0x90, static_cast<uint8_t>(i % 128), 0}));
    }
    engine.exitMidi();
}

} // namespace
} // namespace qw

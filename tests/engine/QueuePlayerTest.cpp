/*
 * Drives a QueuePlayer, which sends queued messages from its own thread when they are due and
 * messages given to cmdMidi at once. A test calls beginMidi, fills the queue with addMidi, starts
 * it with playMidi or playMidiLooped, and then advances a fake clock. As the sending happens on
 * another thread, the test waits for a message count, for the player to sleep until a known
 * deadline, or for a reported end before it checks anything. One fixture uses plain ports that get
 * each message at its time, the other an output with a clock of its own that gets messages ahead
 * of time. The last test runs on the real clock.
 */
#include "engine/QueuePlayer.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "support/FakeClock.h"
#include "support/FakeOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qw {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::FakeOutput;
using test::Msg;

/// Counts the endings the engine reports; the player thread bumps it, the test waits for it.
class EndCounter {
public:
    void bump()
    {
        {
            // The count changes under the mutex, so a waiter cannot miss a bump between testing
            // its condition and going to sleep.
            std::lock_guard g(mutex_);
            ++count_;
        }
        cv_.notify_all();
    }
    // Waits until the total since the counter was made reaches n, not for n further endings. The
    // limit of 10 s is real time, so a missing end fails the test instead of hanging it.
    bool waitFor(int n)
    {
        std::unique_lock g(mutex_);
        return cv_.wait_for(g, 10s, [&] { return count_ >= n; });
    }
    int count()
    {
        std::lock_guard g(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

// The releases the player makes itself have the same form, 0x80 with velocity 0, so kOff60 stands
// in the expected lists both for the queued note off and for a release on stop.
constexpr Msg kOn60{0x90, 60, 100};
constexpr Msg kOff60{0x80, 60, 0};

int32_t pack(const Msg& m) { return packMessage(m.status, m.data1, m.data2); }

/// A player on a fake clock with three fake outputs, the last of which cannot be opened.
class QueuePlayerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    EndCounter ended; // outlives the player, whose thread reports to it
    FakeOutput* out = nullptr;
    FakeOutput* second = nullptr;
    FakeOutput* broken = nullptr;
    std::unique_ptr<QueuePlayer> player;

    void SetUp() override { makePlayer(true); }

    // Builds a new player with new outputs; a second call replaces the first player. The clock and
    // the ending counter are kept.
    void makePlayer(bool firstOpens)
    {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::make_unique<FakeOutput>("A", firstOpens));
        outputs.push_back(std::make_unique<FakeOutput>("B"));
        outputs.push_back(std::make_unique<FakeOutput>("C", false));
        out = static_cast<FakeOutput*>(outputs[0].get());
        second = static_cast<FakeOutput*>(outputs[1].get());
        broken = static_cast<FakeOutput*>(outputs[2].get());
        // The lambda holds its own share of the clock, so the output can stamp its messages
        // without reaching into the fixture.
        out->stamp = [c = clock] { return c->now(); };
        player = std::make_unique<QueuePlayer>(std::move(outputs), clock);
        // The handler runs on the player thread when a queue plays to its end, and on the caller's
        // thread when stopMidi ends it.
        player->setPlaybackEndedHandler([this] { ended.bump(); });
    }

    // Times are milliseconds from the start of playback. The order of the entries matters where
    // times are equal, because such messages go out in the order they were added.
    void queue(std::initializer_list<std::pair<int32_t, Msg>> entries)
    {
        for (const auto& [t, m] : entries) {
            player->addMidi(t, pack(m));
        }
    }

    /// Blocks until the player waits for `ms` after the start of playback.
    bool playerWaitsFor(int ms)
    {
        // A player asleep until this deadline has already sent whatever was due before it, so the
        // output's count can be checked without a race.
        return clock->waitForWaiter(player->playbackStart() + std::chrono::milliseconds(ms));
    }

    /// Sends a marker at once and waits for it, so that everything sent before it has arrived.
    std::vector<Msg> messagesAfterMarker()
    {
        // This works as long as nothing else is sent after the marker, because the last message
        // has to be the marker itself. It is then removed, and the caller sees just the messages
        // before it.
        player->cmdMidi(0xB0, 7, 1);
        EXPECT_TRUE(out->waitForCount(1));
        auto m = out->messages();
        EXPECT_EQ(m.back(), (Msg{0xB0, 7, 1}));
        m.pop_back();
        return m;
    }
};

TEST_F(QueuePlayerTest, PlaysEachMessageWhenTheClockReachesItsTime)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    const Msg on64{0x90, 64, 90}, off64{0x80, 64, 0};
    queue({{0, kOn60}, {10, on64}, {10, kOff60}, {25, off64}});
    EXPECT_EQ(player->playMidi(), 4);
    EXPECT_EQ(player->midiPlaying(), 1);
    const auto start = player->playbackStart();

    ASSERT_TRUE(out->waitForCount(1));
    ASSERT_TRUE(playerWaitsFor(10));
    clock->advance(9ms);
    // At 9 ms the player must still be waiting for 10 ms; once it is seen waiting again, a count
    // of 1 proves that nothing went out early.
    ASSERT_TRUE(playerWaitsFor(10));
    EXPECT_EQ(out->count(), 1u) << "nothing goes out before its time";
    clock->advance(1ms);
    // Both messages due at 10 ms go out on one wake-up, which makes 3.
    ASSERT_TRUE(out->waitForCount(3));
    ASSERT_TRUE(playerWaitsFor(25));
    EXPECT_EQ(out->count(), 3u);
    EXPECT_EQ(player->midiPlaying(), 1);
    clock->advance(15ms);
    ASSERT_TRUE(ended.waitFor(1));
    EXPECT_EQ(player->midiPlaying(), 0);

    EXPECT_EQ(out->messages(), (std::vector<Msg>{kOn60, on64, kOff60, off64}));
    const std::vector<Clock::time_point> due{start, start + 10ms, start + 10ms, start + 25ms};
    EXPECT_EQ(out->times(), due);

    // Ended once: a stop after the end reports nothing more.
    player->stopMidi();
    // The queue had played to its end, which was already reported on the player thread.
    EXPECT_EQ(ended.count(), 1);

    // The first addMidi after the end begins a new queue.
    queue({{0, on64}});
    EXPECT_EQ(player->playMidi(), 1);
    ASSERT_TRUE(ended.waitFor(2));
    EXPECT_EQ(out->messages().back(), on64);
}

TEST_F(QueuePlayerTest, StopEndsPlaybackAtOnceAndReleasesTheQueuesNotes)
{
    player->stopMidi(); // nothing plays yet: harmless and not reported
    EXPECT_EQ(ended.count(), 0);

    ASSERT_EQ(player->beginMidi(100), 1);
    queue({{0, kOn60}, {0, {0xB0, 64, 127}}, {50, kOff60}});
    ASSERT_EQ(player->playMidi(), 3);
    ASSERT_TRUE(out->waitForCount(2));
    // Played with cmdMidi, so it does not belong to the queue, and the stop must not release it.
    const Msg held{0x90, 62, 96};
    player->cmdMidi(held.status, held.data1, held.data2);

    player->stopMidi();
    EXPECT_EQ(player->midiPlaying(), 0);
    EXPECT_EQ(ended.count(), 1) << "reported on the caller's thread before stopMidi returns";
    player->stopMidi();
    EXPECT_EQ(ended.count(), 1);

    // Goes past 50 ms, when the queued note off was due. The single kOff60 in the list below is
    // the one stopMidi sent, and the queued one must not follow.
    clock->advance(100ms);
    // The queue's note and pedal are released; the note played at once stays.
    EXPECT_EQ(messagesAfterMarker(), (std::vector<Msg>{kOn60, {0xB0, 64, 127}, held, kOff60, {0xB0, 64, 0}}));

    // After stopMidi the next addMidi begins a new queue.
    queue({{0, held}});
    EXPECT_EQ(player->playMidi(), 1);
    ASSERT_TRUE(ended.waitFor(2));
}

TEST_F(QueuePlayerTest, SilentChannelsAreNotHeardTheirNotesEndAtOnceAndComeBackAtTheNextNote)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    const Msg on62{0x91, 62, 90}, off62{0x81, 62, 0}, on64{0x90, 64, 90}, off64{0x80, 64, 0};
    const Msg on67{0x90, 67, 90}, volume{0xB0, 7, 80};
    queue({{0, kOn60}, {0, on62}, {50, kOff60}, {50, off62}, {100, on64}, {100, volume}, {150, off64}, {200, on67}});
    ASSERT_EQ(player->playMidi(), 8);
    ASSERT_TRUE(out->waitForCount(2));
    ASSERT_TRUE(playerWaitsFor(50));

    // Bit n of the mask stands for channel n, so 0x0001 silences channel 0 and leaves channel 1
    // playing.
    player->setSilentChannels(0x0001);
    const Msg live{0x90, 72, 96};
    // A live note on the silenced channel: the mask applies to the queue, not to cmdMidi.
    player->cmdMidi(live.status, live.data1, live.data2);
    // From 0 to 100 ms: kOff60 and on64 fall on the silent channel and are held back, while off62
    // on channel 1 and the volume controller go out.
    clock->advance(100ms);
    ASSERT_TRUE(playerWaitsFor(150));
    clock->advance(50ms);
    ASSERT_TRUE(playerWaitsFor(200));
    // The channel is heard again between the release of 64 at 150 ms and the note at 200 ms. Note
    // 64 has come and gone unheard, so on67 is the next thing to sound.
    player->setSilentChannels(0x0000);
    clock->advance(50ms);
    ASSERT_TRUE(ended.waitFor(1));
    // Channel 0's note ends at once, its next note and release are not sent while it is silent, its
    // controller is; after that it comes back in at its next note. The live key sounds throughout.
    EXPECT_EQ(out->messages(), (std::vector<Msg>{kOn60, on62, kOff60, live, off62, volume, on67}));
}

TEST_F(QueuePlayerTest, ReleasesOnAChannelThatFallsSilentLeaveItsLiveKeysAlone)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    queue({{0, kOn60}, {0, {0x90, 62, 90}}, {0, {0xB0, 64, 127}}, {50, kOff60}});
    ASSERT_EQ(player->playMidi(), 4);
    ASSERT_TRUE(out->waitForCount(3));
    ASSERT_TRUE(playerWaitsFor(50));
    // Note 62 now sounds from the queue and from the keyboard alike. One note off would end both,
    // so it is left out of the releases, while 60 and the pedal, held by the queue alone, are
    // released.
    player->cmdMidi(0x90, 62, 96); // the same note, held from the keyboard
    player->setSilentChannels(0xFFFF);
    player->setSilentChannels(0xFFFF); // already silent: nothing more
    EXPECT_EQ(messagesAfterMarker(), (std::vector<Msg>{kOn60, {0x90, 62, 90}, {0xB0, 64, 127}, {0x90, 62, 96}, kOff60,
                                                       {0xB0, 64, 0}}));
    player->stopMidi();
}

TEST_F(QueuePlayerTest, SecondPlayReplacesThePlayingQueueAndRestartsTheClock)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    queue({{0, kOn60}, {100, kOff60}});
    ASSERT_EQ(player->playMidi(), 2);
    ASSERT_TRUE(out->waitForCount(1));
    clock->advance(30ms);
    EXPECT_EQ(player->getMidiTimer(), 30);

    const Msg on72{0x90, 72, 80}, off72{0x80, 72, 0};
    queue({{0, on72}, {50, off72}});
    // Building the new queue leaves the playing one alone.
    ASSERT_TRUE(playerWaitsFor(100));
    EXPECT_EQ(player->midiPlaying(), 1);

    EXPECT_EQ(player->playMidi(), 2);
    EXPECT_EQ(player->midiPlaying(), 1);
    EXPECT_EQ(player->getMidiTimer(), 0);
    // The three are kOn60, the release the player makes for it on the change, and on72.
    ASSERT_TRUE(out->waitForCount(3));
    // Counted from the new start: 50 ms into the second queue is 80 ms on the clock.
    ASSERT_TRUE(playerWaitsFor(50));
    EXPECT_EQ(ended.count(), 0) << "no end for the replaced queue";
    clock->advance(50ms);
    ASSERT_TRUE(ended.waitFor(1));
    // The clock now stands at 180 ms, past the 100 ms at which the replaced queue would have sent
    // its note off.
    clock->advance(100ms);

    // The replaced queue's sounding note is released; its own note off never comes.
    EXPECT_EQ(messagesAfterMarker(), (std::vector<Msg>{kOn60, kOff60, on72, off72}));
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(QueuePlayerTest, CmdMidiGoesOutAtOnceWhileTheQueueWaits)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    queue({{0, kOn60}, {1000, kOff60}});
    player->playMidi();
    ASSERT_TRUE(out->waitForCount(1));
    ASSERT_TRUE(playerWaitsFor(1000));
    player->cmdMidi(0xE0, 0, 64);
    // Checked without a wait, because cmdMidi has sent the message by the time it returns.
    EXPECT_EQ(out->messages(), (std::vector<Msg>{kOn60, {0xE0, 0, 64}}));
    EXPECT_EQ(player->midiPlaying(), 1);
}

TEST_F(QueuePlayerTest, TimerCountsWholeMillisecondsFromTheLastPlayMidi)
{
    player->beginMidi(10);
    queue({{5000, kOn60}});
    player->playMidi();
    EXPECT_EQ(player->getMidiTimer(), 0);
    clock->advance(1234ms + 600us);
    // 1234.6 ms reads as 1234: the fraction is cut off, not rounded up.
    EXPECT_EQ(player->getMidiTimer(), 1234);
    player->stopMidi();
    clock->advance(10ms);
    EXPECT_EQ(player->getMidiTimer(), 1244) << "the clock runs on after a stop";
    // Nothing was added since the stop, so this plays an empty queue, yet the timer starts again
    // from 0.
    player->playMidi();
    EXPECT_EQ(player->getMidiTimer(), 0);
}

TEST_F(QueuePlayerTest, QueueKeepsItsRoomAndPlaysInTimeOrder)
{
    ASSERT_EQ(player->beginMidi(4), 1);
    const Msg a{0x90, 1, 1}, b{0x90, 2, 1}, c{0x90, 3, 1}, d{0x90, 4, 1}, e{0x90, 5, 1};
    // The room goes by the order of adding, not by time: e is refused as the fifth entry although
    // it would have been among the first to play.
    queue({{20, a}, {10, b}, {10, c}, {0, d}, {0, e}});
    EXPECT_EQ(player->playMidi(), 4) << "the fifth entry is past the room";
    ASSERT_TRUE(out->waitForCount(1));
    // One jump passes the times of all the entries left. They still go out by time, and b stays
    // ahead of c, which shares its 10 ms.
    clock->advance(20ms);
    ASSERT_TRUE(ended.waitFor(1));
    EXPECT_EQ(out->messages(), (std::vector<Msg>{d, b, c, a}));

    // A playMidi without any addMidi since plays an empty queue, which ends at once.
    EXPECT_EQ(player->playMidi(), 0);
    ASSERT_TRUE(ended.waitFor(2));
    EXPECT_EQ(player->midiPlaying(), 0);
}

TEST_F(QueuePlayerTest, TheProgramsQueueHoldsAMillionMessagesAndPlaysThemAll)
{
    ASSERT_EQ(player->beginMidi(kEngineQueueSize), 1);
    constexpr int kMessages = 1000000;
    for (int i = 0; i < kMessages; ++i) {
        // Ten messages share each millisecond, so the last ones are due at 99999 ms. The data byte
        // changes with i, so the last message can be told apart.
        player->addMidi(i / 10, pack(Msg{0xB0, 1, static_cast<uint8_t>(i % 128)}));
    }
    EXPECT_EQ(player->playMidi(), kMessages);
    ASSERT_TRUE(out->waitForCount(10));
    // 100000 ms lies just past the last entry, so a single step makes the whole rest due at once.
    clock->advance(std::chrono::milliseconds(kMessages / 10));
    ASSERT_TRUE(ended.waitFor(1));
    const std::vector<Msg> sent = out->messages();
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kMessages));
    // The last index is 999999, whose remainder by 128 is 63.
    EXPECT_EQ(sent.back(), (Msg{0xB0, 1, (kMessages - 1) % 128}));
}

TEST_F(QueuePlayerTest, ExitMidiSilencesWhatTheProgramLeftSounding)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    player->cmdMidi(0x90, 61, 96);
    // A note on with velocity 0 counts as a release, so 61 is no longer held when the player
    // exits.
    player->cmdMidi(0x90, 61, 0); // released again: no note off for it at exit
    player->cmdMidi(0x93, 50, 96);
    queue({{0, {0x99, 36, 100}}, {0, {0xB2, 64, 127}}, {500, {0x89, 36, 0}}});
    player->playMidi();
    // Three messages from cmdMidi and the two queue entries due at 0 ms.
    ASSERT_TRUE(out->waitForCount(5));
    const size_t before = out->count();

    player->exitMidi();
    EXPECT_EQ(player->midiPlaying(), 0);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(out->isOpen());
    EXPECT_EQ(out->sentWhileClosed(), 0);

    auto all = out->messages();
    const std::vector<Msg> sent(all.begin() + static_cast<long>(before), all.end());
    // What still sounds: the pedal on channel 2 and note 50 on channel 3, and drum 36 on channel
    // 9, whose queued release at 500 ms is never reached. After these come controller 123, all
    // notes off, on each of the 16 channels.
    std::vector<Msg> expected{{0xB2, 64, 0}, {0x83, 50, 0}, {0x89, 36, 0}};
    for (int ch = 0; ch < 16; ++ch) {
        expected.push_back({0xB0 + ch, 123, 0});
    }
    auto sorted = sent;
    // Both lists are sorted, so the test does not depend on the order in which the exit sends its
    // messages. Status and first data byte together are different for every expected message,
    // which makes the sorted order unique.
    std::sort(sorted.begin(), sorted.end(),
              [](const Msg& x, const Msg& y) { return std::tie(x.status, x.data1) < std::tie(y.status, y.data1); });
    std::sort(expected.begin(), expected.end(),
              [](const Msg& x, const Msg& y) { return std::tie(x.status, x.data1) < std::tie(y.status, y.data1); });
    EXPECT_EQ(sorted, expected);

    // After the exit every routine is harmless.
    player->cmdMidi(0x90, 60, 96);
    player->stopMidi();
    player->exitMidi();
    EXPECT_EQ(out->count(), all.size());
}

TEST_F(QueuePlayerTest, QueuePlaysSilentlyWhenTheOutputCannotBeOpened)
{
    // Takes the place of the player that SetUp made; now the first output refuses to open.
    makePlayer(false);
    EXPECT_EQ(player->beginMidi(100), 0);
    player->cmdMidi(0x90, 60, 96);
    queue({{0, kOn60}, {20, kOff60}});
    EXPECT_EQ(player->playMidi(), 2);
    EXPECT_EQ(player->midiPlaying(), 1);
    // The queue keeps time even with no open output: the player sleeps until 20 ms, ends there and
    // reports it, so a program waiting for the end is not left hanging.
    ASSERT_TRUE(playerWaitsFor(20));
    clock->advance(20ms);
    ASSERT_TRUE(ended.waitFor(1));
    EXPECT_EQ(player->midiPlaying(), 0);
    EXPECT_EQ(player->getMidiTimer(), 20);
    player->stopMidi();
    player->exitMidi();
    EXPECT_EQ(out->count(), 0u);
    // The end at 20 ms is the one report; the stop and the exit after it find nothing playing.
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(QueuePlayerTest, SelectOutputSilencesTheOldOneAndKeepsItWhenTheNewFails)
{
    EXPECT_EQ(player->outputNames(), (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(player->beginMidi(100), 1);
    player->cmdMidi(0x90, 60, 96);

    // Output 2 cannot be opened, and -1 and 3 lie outside the three outputs.
    for (int bad : {2, -1, 3}) {
        EXPECT_FALSE(player->selectOutput(bad)) << bad;
    }
    EXPECT_EQ(player->currentOutput(), 0);
    EXPECT_TRUE(out->isOpen());
    EXPECT_EQ(out->count(), 1u) << "a failed switch leaves the old output untouched";

    EXPECT_TRUE(player->selectOutput(1));
    EXPECT_EQ(player->currentOutput(), 1);
    EXPECT_FALSE(out->isOpen());
    const auto old = out->messages();
    // The note on, its release and 16 more, one for each channel, as at exit.
    ASSERT_EQ(old.size(), 18u);
    EXPECT_EQ(old[1], (Msg{0x80, 60, 0}));
    player->cmdMidi(0x91, 40, 96);
    // From the switch on, live messages go to the new output and no longer to the closed one.
    EXPECT_EQ(second->messages(), (std::vector<Msg>{{0x91, 40, 96}}));
    EXPECT_EQ(broken->count(), 0u);
}

TEST_F(QueuePlayerTest, OnlyWellFormedBytesReachTheOutput)
{
    ASSERT_EQ(player->beginMidi(10), 1);
    // The fields are ints so that a case can hold values that are not bytes. For example, -112 is
    // what 0x90 becomes when read as a signed byte (144 - 256); it is refused, not turned back
    // into a note on.
    const struct {
        int status, data1, data2;
        std::vector<Msg> out;
    } cases[] = {
        {0x90, 200, 96, {{0x90, 127, 96}}}, // data bytes limited to 0..127
        {0xE0, 0, -5, {{0xE0, 0, 0}}},
        {0xC3, 5, 99, {{0xC3, 5, 0}}}, // two-byte message: no second data byte
        {0x40, 1, 2, {}},              // no status bit
        {300, 1, 2, {}},               // not a byte
        {-112, 60, 96, {}},
        {0xF0, 1, 2, {}}, // system exclusive is no short message
        {0xF8, 1, 2, {{0xF8, 0, 0}}},
    };
    // The cases share one output, so each looks only at what was added since the case before.
    size_t seen = 0;
    for (const auto& c : cases) {
        player->cmdMidi(static_cast<int16_t>(c.status), static_cast<int16_t>(c.data1), static_cast<int16_t>(c.data2));
        const auto all = out->messages();
        const std::vector<Msg> got(all.begin() + static_cast<long>(seen), all.end());
        EXPECT_EQ(got, c.out) << c.status << ' ' << c.data1 << ' ' << c.data2;
        seen = all.size();
    }
}

TEST_F(QueuePlayerTest, LoopPlaysPassAfterPassAndReleasesWhatHangsOverTheLoopPoint)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    const Msg on62{0x90, 62, 90}, off62{0x80, 62, 0};
    // Note 62 starts at 150 ms and has no note off within the pass of 200 ms, so the player must
    // release it at the loop point. The entry at 250 ms lies past the pass.
    queue({{0, kOn60}, {100, kOff60}, {150, on62}, {250, {0x90, 70, 90}}});
    EXPECT_EQ(player->playMidiLooped(200), 3) << "the entry past the pass is dropped";
    const auto start = player->playbackStart();

    // Three passes and the start of a fourth: 0, 100, 150, 200 (loop point), 200, ...
    while (out->count() < 12) {
        ASSERT_TRUE(clock->advanceToNextDeadline());
    }
    ASSERT_TRUE(out->waitForCount(12));
    const std::vector<Msg> pass{kOn60, kOff60, on62, off62};
    std::vector<Msg> want;
    std::vector<Clock::time_point> at;
    for (int k = 0; k < 3; ++k) {
        want.insert(want.end(), pass.begin(), pass.end());
        for (int t : {0, 100, 150, 200}) {
            // For the second pass, k = 1, the times are 200, 300, 350 and 400 ms. So 200 ms
            // appears twice in the list: for the release that closes the first pass and for the
            // first note of the second.
            at.push_back(start + std::chrono::milliseconds(200 * k + t));
        }
    }
    auto got = out->messages();
    // The fourth pass may already have begun; its messages are cut off before the comparison.
    got.resize(12);
    auto times = out->times();
    times.resize(12);
    EXPECT_EQ(got, want);
    EXPECT_EQ(times, at);
    EXPECT_EQ(player->midiPlaying(), 1);
    EXPECT_GE(player->getMidiTimer(), 400) << "the clock runs on across the passes";
    EXPECT_EQ(ended.count(), 0);

    player->stopMidi();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(player->midiPlaying(), 0);

    // A looped empty queue plays nothing, and keeps playing until stopped.
    EXPECT_EQ(player->playMidiLooped(100), 0);
    // Ten times the length of the pass, and still no end is reported.
    clock->advance(1s);
    EXPECT_EQ(player->midiPlaying(), 1);
    player->stopMidi();
    EXPECT_EQ(ended.count(), 2);
}

/// A player whose first output has its own clock, and whose second is a plain port.
class TimedQueuePlayerTest : public ::testing::Test {
protected:
    using Time = OutputTimeline::Time;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    EndCounter ended;
    test::FakeTimedOutput* timed = nullptr;
    FakeOutput* port = nullptr;
    std::unique_ptr<QueuePlayer> player;

    void SetUp() override
    {
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        // The 50 ms are the lead: a message is handed over once it is due within 50 ms on the
        // output's own clock.
        outputs.push_back(std::make_unique<test::FakeTimedOutput>(50ms));
        outputs.push_back(std::make_unique<FakeOutput>("port"));
        timed = static_cast<test::FakeTimedOutput*>(outputs[0].get());
        port = static_cast<FakeOutput*>(outputs[1].get());
        port->stamp = [c = clock] { return c->now(); };
        player = std::make_unique<QueuePlayer>(std::move(outputs), clock);
        player->setPlaybackEndedHandler([this] { ended.bump(); });
    }

    void queue(std::initializer_list<std::pair<int32_t, Msg>> entries)
    {
        for (const auto& [t, m] : entries) {
            player->addMidi(t, pack(m));
        }
    }

    /// Moves the output's clock and the real one on together, then lets the player catch up.
    void moveOn(Time by)
    {
        // The output's clock has to move first: advancing the other one wakes the player, which
        // then reads the output's time to see what is due.
        timed->moveTo(timed->now() + by);
        clock->advance(by);
        // Waits until the player has gone back to sleep after the step. A player that has ended
        // may not sleep on the clock again, hence the second way out of the wait.
        ASSERT_TRUE(clock->waitForWaiterSince(clock->now(), [&] { return player->midiPlaying() == 0; }));
    }
};

TEST_F(TimedQueuePlayerTest, HandsEachMessageOverALeadAheadAndEndsOnceTheOutputHasPlayedIt)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    // The output's clock does not start at zero, so queue times appear shifted: the entry at 120
    // ms is handed over for 1120 ms.
    timed->moveTo(1000ms);
    const Msg on62{0x90, 62, 90}, off62{0x80, 62, 0};
    queue({{0, kOn60}, {40, kOff60}, {120, on62}, {300, off62}});
    ASSERT_EQ(player->playMidi(), 4);
    using T = test::FakeTimedOutput::Timed;
    // What falls within the lead is with the output before playMidi returns.
    EXPECT_EQ(timed->handed(), (std::vector<T>{{1000ms, kOn60}, {1040ms, kOff60}}));
    EXPECT_EQ(player->getMidiTimer(), 0);

    moveOn(60ms);
    // At 60 ms the next note is still 60 ms away, more than the lead of 50. After 20 ms more it is
    // 40 ms away and is handed over.
    EXPECT_EQ(timed->handed().size(), 2u) << "120 ms is more than a lead away";
    moveOn(20ms);
    EXPECT_EQ(timed->handed().back(), (T{1120ms, on62}));
    EXPECT_EQ(player->getMidiTimer(), 80) << "the timer reads the output's clock";

    moveOn(219ms); // 299 ms: everything handed over, the last not played yet
    EXPECT_EQ(timed->handed().back(), (T{1300ms, off62}));
    EXPECT_EQ(player->midiPlaying(), 1);
    EXPECT_EQ(ended.count(), 0);
    // Once the output's clock is past 1300 ms the last message has been played. The other clock
    // must move too, or the player would not wake to notice it.
    timed->moveTo(1302ms);
    clock->advance(3ms);
    ASSERT_TRUE(ended.waitFor(1));
    EXPECT_EQ(player->midiPlaying(), 0);
    EXPECT_TRUE(timed->atOnce().empty()) << "no queued message went out untimed";
}

TEST_F(TimedQueuePlayerTest, AChannelThatFallsSilentLosesWhatTheOutputHoldsOfItsNotes)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    const Msg on62{0x91, 62, 90}, off62{0x81, 62, 0}, bend{0xE0, 0, 80};
    queue({{0, kOn60}, {10, on62}, {20, bend}, {30, {0x90, 64, 90}}, {40, kOff60}, {45, off62}});
    ASSERT_EQ(player->playMidi(), 6);
    // All six entries lie within the lead of 50 ms, so the output holds the whole queue before its
    // clock has moved.
    ASSERT_EQ(timed->handed().size(), 6u);
    // By now 60 and 62 sound, and the other four messages are still waiting inside the output.
    timed->moveTo(15ms);

    player->setSilentChannels(0x0001);
    using T = test::FakeTimedOutput::Timed;
    std::vector<T> later;
    for (const auto& t : timed->handed()) {
        if (t.at > 15ms) {
            later.push_back(t);
        }
    }
    // The bend stays because it is not a note, and off62 because channel 1 is not silenced. On
    // channel 0 the note on at 30 ms and the note off at 40 ms are gone.
    EXPECT_EQ(later, (std::vector<T>{{20ms, bend}, {45ms, off62}})) << "channel 0's notes are taken back";
    // 60 sounds, and its release was with the output already; 64 was to come.
    auto released = timed->atOnce();
    std::sort(released.begin(), released.end(), [](const Msg& a, const Msg& b) { return a.data1 < b.data1; });
    // The release of 60 makes up for the one taken back at 40 ms. Note 64 is released as well,
    // although its note on never sounded.
    EXPECT_EQ(released, (std::vector<Msg>{kOff60, {0x80, 64, 0}}));
    player->stopMidi();
}

TEST_F(TimedQueuePlayerTest, StopTakesBackWhatTheOutputHoldsAndReleasesItsNotes)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    player->cmdMidi(0x90, 64, 96); // held from the keyboard
    const Msg on62{0x90, 62, 90}, off62{0x80, 62, 0};
    // The queue's own note off for 64 at 38 ms would end the key held from the keyboard; the stop
    // has to take it back with the rest. The entry at 500 ms is far beyond the lead, so just five
    // are handed over.
    queue({{0, kOn60}, {30, on62}, {38, {0x80, 64, 0}}, {40, kOff60}, {45, off62}, {500, {0x90, 70, 1}}});
    ASSERT_EQ(player->playMidi(), 6);
    ASSERT_EQ(timed->handed().size(), 5u);
    timed->moveTo(35ms); // 60 and 62 sound; their releases are still to come

    player->stopMidi();
    EXPECT_EQ(ended.count(), 1);
    for (const auto& t : timed->handed()) {
        EXPECT_LE(t.at, 35ms) << "still held for later: " << t;
    }
    // Both notes are released at once; the key held from the keyboard is not cut.
    auto released = timed->atOnce();
    std::sort(released.begin(), released.end(), [](const Msg& a, const Msg& b) { return a.data1 < b.data1; });
    // 64 appears here as the note on that cmdMidi sent at the start; there is no 0x80 for it, so
    // the key sounds on.
    EXPECT_EQ(released, (std::vector<Msg>{kOff60, off62, {0x90, 64, 96}}));
}

TEST_F(TimedQueuePlayerTest, LoopHandsTheReleasesAtTheLoopPointBeforeTheNextPass)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    const Msg on62{0x90, 62, 90};
    queue({{0, kOn60}, {150, on62}, {180, kOff60}});
    ASSERT_EQ(player->playMidiLooped(200), 3);
    // 18 steps of 20 ms reach 360 ms. With the lead of 50 ms, everything up to 410 ms has been
    // handed over, which takes in the second loop point at 400 ms.
    for (int i = 0; i < 18; ++i) {
        moveOn(20ms);
    }
    using T = test::FakeTimedOutput::Timed;
    // At 200 ms the release of 62 stands before the first note of the next pass. Were it the other
    // way round, a note struck again at the loop point could be cut off by its own release.
    const std::vector<T> want{{0ms, kOn60},   {150ms, on62}, {180ms, kOff60}, {200ms, {0x80, 62, 0}},
                              {200ms, kOn60}, {350ms, on62}, {380ms, kOff60}, {400ms, {0x80, 62, 0}}};
    auto got = timed->handed();
    ASSERT_GE(got.size(), want.size());
    // The start of the third pass, also due at 400 ms, is with the output too and is left out.
    got.resize(want.size());
    EXPECT_EQ(got, want);
    player->stopMidi();
}

TEST_F(TimedQueuePlayerTest, SwitchingToAPortGoesOnWithTheSongAtTheSamePlace)
{
    ASSERT_EQ(player->beginMidi(100), 1);
    queue({{0, kOn60}, {100, kOff60}});
    ASSERT_EQ(player->playMidi(), 2);
    // At 40 ms the note off at 100 ms is still 60 ms away, outside the lead, so the old output
    // does not have it yet.
    moveOn(40ms);
    const auto switched = clock->now();
    ASSERT_TRUE(player->selectOutput(1));
    EXPECT_EQ(player->getMidiTimer(), 40);
    EXPECT_EQ(timed->atOnce().front(), kOff60) << "the old output is silenced";

    // The song goes on from 40 ms, so the note off due at 100 ms comes 60 ms after the switch, now
    // timed by the ordinary clock.
    ASSERT_TRUE(clock->waitForWaiter(switched + 60ms));
    clock->advance(60ms);
    ASSERT_TRUE(ended.waitFor(1));
    // The port gets what was still to come and nothing else: the note struck before the switch is
    // not played again.
    EXPECT_EQ(port->messages(), (std::vector<Msg>{kOff60}));
    EXPECT_EQ(port->times(), (std::vector<Clock::time_point>{switched + 60ms}));
}

// On the real clock: messages go out in order, none early, and a message sent at once never
// overlaps a queued one on the output.
TEST(QueuePlayerRealClock, PlaysOnTimeAndNeverOverlapsSends)
{
    auto clock = std::make_shared<SteadyClock>();
    auto output = std::make_unique<FakeOutput>();
    // Taken before the output is moved into the player, which owns it from then on.
    FakeOutput* out = output.get();
    out->stamp = [clock] { return clock->now(); };
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    outputs.push_back(std::move(output));
    QueuePlayer player(std::move(outputs), clock);
    ASSERT_EQ(player.beginMidi(5000), 1);

    constexpr int kQueued = 3000;
    for (int i = 0; i < kQueued; ++i) {
        player.addMidi(i / 300, packMessage(0x90, i % 128, 1)); // ten bursts, 1 ms apart
    }
    ASSERT_EQ(player.playMidi(), kQueued);
    const auto start = player.playbackStart();
    // These sends come from the test's thread while the player thread works through its bursts, so
    // the two compete for the output. Status 0xB1 sets them apart from the queued 0x90 messages.
    for (int i = 0; i < kQueued; ++i) {
        player.cmdMidi(0xB1, 1, static_cast<int16_t>(i % 128));
    }
    ASSERT_TRUE(out->waitForCount(2 * kQueued));
    EXPECT_EQ(out->overlaps(), 0);

    const auto msgs = out->messages();
    const auto times = out->times();
    int queued = 0;
    for (size_t i = 0; i < msgs.size(); ++i) {
        // The live messages may fall anywhere between the queued ones, so they are skipped and the
        // order is checked among the queued ones alone.
        if (msgs[i].status != 0x90) {
            continue;
        }
        EXPECT_EQ(msgs[i].data1, queued % 128);
        // Message 650, for example, belongs to the burst at 650 / 300 = 2 ms and must not be
        // stamped before start + 2 ms. How late a message may be is not checked, as that depends
        // on the load of the machine.
        EXPECT_GE(times[i], start + std::chrono::milliseconds(queued / 300)) << "message " << queued << " early";
        ++queued;
    }
    EXPECT_EQ(queued, kQueued);
}

} // namespace
} // namespace qw

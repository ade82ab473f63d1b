/*
 * Runs whole recording takes with the user's part scripted. Steps queued in shell.waitSteps run
 * one after another while recordTake waits for playback, and they set engine.timer, press keys,
 * press Stop or close the program. Captured events gather in the clipboard, counted by
 * captureCount, and a yes to the keep question merges them into the song. Steps and answers must
 * therefore be queued before recordTake is called, as a question without an answer throws. The
 * tests then look at the song, the status line, the buttons and what the engine was sent.
 */
#include "commands/Takes.h"

#include "commands/EditNotes.h"
#include "commands/History.h"

#include "model/PackedMsg.h"
#include "model/Song.h"
#include "live/Keyboard.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Sent;

// The key codes equal the character codes of the letters Q, W and E.
constexpr int kVkQ = 81; // 60
constexpr int kVkW = 87; // 62
constexpr int kVkE = 69; // 64

const std::string kKeep = "Do you wish to keep the recording?";

// Two drum hits: a note-on and its note-off on track 10.
const std::vector<SongEvent> kDrums = {
    {0, packMessage(153, 36, 100)},
    {200, packMessage(137, 36, 0)},
    {800, packMessage(153, 38, 100)},
    {1000, packMessage(137, 38, 0)},
};

struct TakeFixture : test::Fixture {
    TakeFixture()
    {
        // The key map has to be filled before a key is pressed, and the song must not be empty,
        // because recordTake refuses an empty one.
        fillKeyMap(state);
        setSong(kDrums);
    }

    /// One thing the user does while the song plays.
    void then(std::function<void()> step) { shell.waitSteps.push_back(std::move(step)); }
    /// A key press or release at a time of the song.
    void keyAt(int32_t time, int key, bool down)
    {
        // The step runs long after keyAt has returned, so time, key and down are captured by
        // value. The timer is set before the key is touched, because the event takes its time from
        // the engine.
        then([this, time, key, down] {
            engine.timer = time;
            down ? pressKey(ctx, key) : releaseKey(ctx, key);
        });
    }
    void answer(bool yes) { questions.yesNoAnswers.push_back(yes); }

    int questionsAsked(const std::string& text) const
    {
        return static_cast<int>(std::count_if(questions.asked.begin(), questions.asked.end(),
                                              [&](const auto& a) { return a.text == text; }));
    }
    bool statusShown(const std::string& text) const
    {
        return std::find(shell.statusHistory.begin(), shell.statusHistory.end(), text) != shell.statusHistory.end();
    }
    int allNotesOffSent() const
    {
        // Counts the message on channel 16 alone. It goes out once per channel in a sweep over the
        // 16, so this gives the number of sweeps and not of messages.
        return static_cast<int>(std::count(engine.sent.begin(), engine.sent.end(), Sent{191, 123, 0}));
    }
    std::vector<SongEvent> trackEvents(int channel) const
    {
        // Keeps the song's order, so a test can check times and order together.
        std::vector<SongEvent> out;
        for (const auto& e : song()) {
            if (msgChannel(e.msg) == channel) {
                out.push_back(e);
            }
        }
        return out;
    }
    void expectIdleButtons()
    {
        EXPECT_TRUE(shell.enabled[Control::RecordButton]);
        EXPECT_FALSE(shell.enabled[Control::StopButton]);
    }
};

bool isOrdered(const std::vector<SongEvent>& events)
{
    return std::is_sorted(events.begin(), events.end(),
                          [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
}

TEST(Take, KeysPlayedDuringPlaybackLandInTheSongAtTheirTimes)
{
    TakeFixture f;
    f.state.curTrack = 1;
    f.state.patches[1] = 33;
    f.state.patches[9] = 5;
    f.roll.selection().shown = true;
    // Switched on beforehand, so that the checks during and after the take show that recording
    // turns it off and that the end of the take does not bring it back.
    f.shell.enabled[Control::EditPaste] = true;
    f.then([&] {
        // What the user sees while the song plays.
        EXPECT_TRUE(f.state.recording);
        EXPECT_FALSE(f.shell.enabled[Control::RecordButton]);
        EXPECT_TRUE(f.shell.enabled[Control::StopButton]);
        EXPECT_FALSE(f.shell.enabled[Control::EditPaste]);
        EXPECT_EQ(f.shell.focusCount, 1);
        EXPECT_EQ(f.shell.status, "Now playing  2 notes as well as recording.");
    });
    // Five notes: ten messages, one of them at the time of a song event.
    const int32_t times[] = {100, 200, 300, 450, 500, 650, 800, 900, 950, 1100};
    const int keys[] = {kVkQ, kVkW, kVkE, kVkQ, kVkW};
    for (int n = 0; n < 5; ++n) {
        // Presses take the even places of times and releases the odd ones: note 1 goes down at 300
        // and up at 450.
        f.keyAt(times[2 * n], keys[n], true);
        f.keyAt(times[2 * n + 1], keys[n], false);
    }
    // Queued last, so it sees the line left by the last release: status 145, note 62, velocity 0.
    f.then([&] { EXPECT_EQ(f.shell.status, " 145  62  0"); });
    f.answer(true);

    recordTake(f.ctx);

    // The whole song was queued, and every track's patch went out before playback.
    EXPECT_EQ(f.engine.queue.size(), kDrums.size());
    EXPECT_EQ(f.engine.queue[2], (std::pair<int32_t, int32_t>{800, kDrums[2].msg}));
    const auto play = std::find(f.engine.calls.begin(), f.engine.calls.end(), "playMidi");
    // Sixteen calls or more must come before playMidi, one for the patch of each channel. Sent
    // later, the first notes could sound with the wrong instrument.
    ASSERT_GE(play - f.engine.calls.begin(), 16);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(f.engine.sent[c], (Sent{192 + c, f.state.patches[c], 0}));
    }
    EXPECT_TRUE(f.statusShown("Setting up for recording."));

    const std::vector<SongEvent> track2 = f.trackEvents(1);
    ASSERT_EQ(track2.size(), 10u);
    const int notes[] = {60, 62, 64, 60, 62};
    for (int i = 0; i < 10; ++i) {
        // Press and release of a note stand next to each other, hence notes[i / 2]. The release is
        // a note on of velocity 0, not a note off.
        EXPECT_EQ(track2[i], (SongEvent{times[i], packMessage(145, notes[i / 2], i % 2 == 0 ? 96 : 0)}));
    }
    EXPECT_EQ(f.state.songEvents.count(), 14);
    EXPECT_TRUE(isOrdered(f.song()));
    // A captured event goes before a song event of the same time.
    EXPECT_EQ(f.state.songEvents[8], (SongEvent{800, packMessage(145, 60, 96)}));

    EXPECT_EQ(f.questionsAsked(kKeep), 1);
    EXPECT_EQ(f.questions.asked.back().kind, "yesno");
    EXPECT_EQ(f.questions.asked.back().title, "qwertone");
    EXPECT_EQ(f.questions.asked.back().icon, Icon::None);
    // Playback ran out: "Playback finished." first, then the outcome stays.
    EXPECT_EQ(f.shell.statusHistory.end()[-2], "Playback finished.");
    EXPECT_EQ(f.shell.status, " 9 note recorded in track  2.");
    EXPECT_FALSE(f.state.recording);
    f.expectIdleButtons();
    EXPECT_FALSE(f.shell.enabled[Control::EditPaste]);
    ASSERT_GE(f.engine.sent.size(), 32u);
    for (int c = 0; c < 16; ++c) {
        // The last 32 messages are pairs for channels 0 to 15: all sound off, then all notes off.
        // Channel 0 is found at -32 and -31, channel 15 at -2 and -1.
        EXPECT_EQ(f.engine.sent.end()[-32 + 2 * c], (Sent{176 + c, 120, 0}));
        EXPECT_EQ(f.engine.sent.end()[-31 + 2 * c], (Sent{176 + c, 123, 0}));
    }
}

TEST(Take, OutcomeLineStaysWhetherPlaybackRunsOutOrStopIsPressed)
{
    struct Case {
        std::string name;
        bool play;      // one key press during the take
        bool pressStop; // Stop during the wait, else playback runs out
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"nothing played, ran out", false, false, "Recording aborted."},
        {"nothing played, Stop", false, true, "Recording aborted."},
        // A key held to the end: its press and the release the take gives it there.
        {"one key, ran out", true, false, " 1 note recorded in track  1."},
        {"one key, Stop", true, true, " 1 note recorded in track  1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeFixture f;
        if (c.play) {
            f.keyAt(300, kVkQ, true);
            // Queued just for the cases with a key, because a take that captured nothing ends
            // without the question.
            f.answer(true);
        }
        if (c.pressStop) {
            f.then([&] { stopTake(f.ctx); });
        }
        recordTake(f.ctx);
        // "Playback finished." only when it did, before the outcome.
        EXPECT_EQ(f.statusShown("Playback finished."), !c.pressStop);
        EXPECT_EQ(f.shell.status, c.outcome);
        EXPECT_EQ(f.questionsAsked(kKeep), c.play ? 1 : 0);
        EXPECT_EQ(f.allNotesOffSent(), 1);
        // One press adds two events, as the take supplies the release that the user did not play.
        EXPECT_EQ(f.state.songEvents.count(), 4 + (c.play ? 2 : 0));
        f.expectIdleButtons();
    }
}

TEST(Take, DuringTheCountInTheStatusLineSaysSoThenWhatPlays)
{
    TakeFixture f;
    f.state.countIn = true;
    f.then([&] {
        EXPECT_EQ(f.shell.status, "Count-in: 1 measure");
        f.engine.timer = 1599; // the count-in is one measure: 32 steps of 50 ms
        // Called by hand after each change of the timer. The line does not follow the timer by
        // itself, so without this call it would still show the old text.
        showTakeProgress(f.ctx);
        EXPECT_EQ(f.shell.status, "Count-in: 1 measure");
        f.engine.timer = 1600;
        showTakeProgress(f.ctx);
        EXPECT_EQ(f.shell.status, "Now playing  2 notes as well as recording.");
        // Said once: what the take shows later stays.
        f.shell.setStatus(" 144  60  96");
        showTakeProgress(f.ctx);
        EXPECT_EQ(f.shell.status, " 144  60  96");
    });
    recordTake(f.ctx);
    EXPECT_EQ(f.shell.status, "Recording aborted.");
    showTakeProgress(f.ctx); // a late move of the position line
    EXPECT_EQ(f.shell.status, "Recording aborted.");
}

TEST(Take, NoKeepsTheSongAndALaterStopAsksAgainAndMerges)
{
    TakeFixture f;
    f.keyAt(100, kVkQ, true);
    f.keyAt(400, kVkQ, false);
    f.answer(false);
    recordTake(f.ctx);
    EXPECT_EQ(f.song(), kDrums);
    EXPECT_EQ(f.shell.status, "The old information was saved.");
    // A no leaves the captured events where they are. That is what lets the Stop below ask again
    // and merge the same two events.
    EXPECT_EQ(f.state.captureCount, 2);

    f.answer(true);
    stopTake(f.ctx);
    EXPECT_EQ(f.questionsAsked(kKeep), 2);
    EXPECT_EQ(f.trackEvents(0),
              (std::vector<SongEvent>{{100, packMessage(144, 60, 96)}, {400, packMessage(144, 60, 0)}}));
    EXPECT_EQ(f.shell.status, " 1 note recorded in track  1.");
}

TEST(Take, AnEmptySongRefusesToRecordAndChangesNothing)
{
    TakeFixture f;
    f.setSong({});
    // The clipboard and captureCount hold something and the buttons are copied, so that a refused
    // take which had already cleared or switched anything would be caught.
    f.setClip({{5, packMessage(144, 60, 96)}});
    f.state.captureCount = 1;
    f.shell.status = "Ready to play.";
    const auto buttons = f.shell.enabled;

    recordTake(f.ctx);
    ASSERT_EQ(f.questions.asked.size(), 1u);
    EXPECT_EQ(f.questions.asked[0].kind, "message");
    EXPECT_EQ(f.questions.asked[0].text,
              "You must create a drum track first!  Switch to track 10, highlight a measure on the piano roll, "
              "and select Edit Drums from the Midi Menu.");
    EXPECT_EQ(f.questions.asked[0].title, "qwertone");
    EXPECT_EQ(f.questions.asked[0].icon, Icon::None);
    EXPECT_EQ(f.shell.enabled, buttons);
    EXPECT_EQ(f.shell.status, "Ready to play.");
    EXPECT_TRUE(f.shell.statusHistory.empty());
    EXPECT_EQ(f.clip(), (std::vector<SongEvent>{{5, packMessage(144, 60, 96)}}));
    EXPECT_EQ(f.state.captureCount, 1);
    // The refusal comes before the engine is touched, so not even the patches are sent.
    EXPECT_TRUE(f.engine.calls.empty());
    EXPECT_FALSE(f.state.recording);
}

TEST(Stop, OutsideATakeStopsAndResetsTheButtonsAndMergesWhatTheClipboardHolds)
{
    TakeFixture f;
    stopTake(f.ctx);
    EXPECT_EQ(f.engine.calls.front(), "stopMidi");
    EXPECT_EQ(f.shell.status, "Recording aborted.");
    EXPECT_TRUE(f.questions.asked.empty());
    EXPECT_EQ(f.allNotesOffSent(), 1);
    f.expectIdleButtons();

    // A copy left three events; Stop merges the first two as they stand.
    f.setClip({{0, packMessage(144, 60, 96)}, {50, packMessage(128, 60, 0)}, {70, packMessage(144, 61, 9)}});
    f.state.captureCount = 2;
    f.answer(true);
    stopTake(f.ctx);
    // Four drum events and the first two of the clipboard. The third lies beyond captureCount and
    // is left out.
    EXPECT_EQ(f.state.songEvents.count(), 6);
    EXPECT_EQ(f.state.songEvents[0], (SongEvent{0, packMessage(144, 60, 96)}));
    // The clipboard is cut down to the events that were merged.
    EXPECT_EQ(f.state.clipEvents.count(), 2);
}

TEST(Take, ANestedTakeReplacesTheOuterCaptureAndTheOuterEndsWithoutASecondStop)
{
    TakeFixture f;
    f.keyAt(100, kVkQ, true);
    f.keyAt(150, kVkQ, false);
    // The nested call draws on the same queue of steps, so it uses up the two that follow. When it
    // returns, no step is left for the outer take, which ends as well.
    f.then([&] { recordTake(f.ctx); }); // Midi > Record during the take
    f.keyAt(40, kVkW, true);
    f.keyAt(90, kVkW, false);
    f.answer(true);

    recordTake(f.ctx);
    EXPECT_EQ(std::count(f.engine.calls.begin(), f.engine.calls.end(), "playMidi"), 2);
    EXPECT_EQ(f.questionsAsked(kKeep), 1);
    // The events at 100 and 150 belonged to the outer capture and are gone; those at 40 and 90
    // came from the nested take.
    EXPECT_EQ(f.trackEvents(0),
              (std::vector<SongEvent>{{40, packMessage(144, 62, 96)}, {90, packMessage(144, 62, 0)}}));
    // One sweep and one question for two takes: the outer one sees that the inner has already
    // finished and does not stop a second time.
    EXPECT_EQ(f.allNotesOffSent(), 1);
    // The nested take ran out and said so; its outcome then stays.
    EXPECT_EQ(f.shell.status, " 1 note recorded in track  1.");
    EXPECT_EQ(std::count(f.shell.statusHistory.begin(), f.shell.statusHistory.end(), "Playback finished."), 1);
    f.expectIdleButtons();
}

TEST(Take, ALongTakeKeepsEveryKey)
{
    constexpr int kPresses = 20000;
    TakeFixture f;
    f.then([&] {
        for (int i = 0; i < kPresses; ++i) {
            // Presses fall on even and releases on odd times, so no two captured events share a
            // time and the last falls at 39999.
            f.engine.timer = 2 * i;
            pressKey(f.ctx, kVkQ);
            f.engine.timer = 2 * i + 1;
            releaseKey(f.ctx, kVkQ);
        }
    });
    f.answer(true);
    recordTake(f.ctx);

    EXPECT_EQ(f.state.captureCount, 2 * kPresses);
    EXPECT_EQ(std::count(f.engine.sent.begin(), f.engine.sent.end(), Sent{144, 60, 96}), kPresses);
    // The four drum events lie within the first 1000 ms and are merged among the keys.
    EXPECT_EQ(f.state.songEvents.count(), 4 + 2 * kPresses);
    EXPECT_EQ(f.trackEvents(0).back(), (SongEvent{2 * kPresses - 1, packMessage(144, 60, 0)}));
    // The figure shown is the number of captured messages less one: 40000 give 39999 here, as ten
    // give 9 and two give 1 in other tests.
    EXPECT_EQ(f.shell.status, " 39999 note recorded in track  1.");
    EXPECT_TRUE(f.questions.messages().empty());
}

TEST(Take, EveryNoteTheTakeHoldsEndsWhereTheCaptureEnds)
{
    // Keys and input notes still down at Stop and at the end of playback.
    struct Case {
        std::string name;
        std::function<void(TakeFixture&)> play;
        // The last events the take must leave in the song, in this order, which covers events of
        // equal time too.
        std::vector<SongEvent> releases;
    };
    const std::vector<Case> cases = {
        {"a key held at Stop",
         [](TakeFixture& f) {
             f.keyAt(100, kVkQ, true);
             f.then([&f] {
                 f.engine.timer = 700;
                 stopTake(f.ctx);
             });
         },
         {{700, packMessage(144, 60, 0)}}},
        {"a key held when playback runs out, a pedal and a note from the input",
         [](TakeFixture& f) {
             f.keyAt(100, kVkQ, true);
             f.then([&f] {
                 // Events from the input carry times of their own, 150 and 160. The releases that
                 // the take adds have the time at which it ends, 1000, with the pedal let go
                 // before the notes.
                 f.engine.input = {{150, 0x90, 70, 80}, {160, 0xB0, 64, 127}};
                 f.engine.timer = 1000;
             });
         },
         {{1000, packMessage(176, 64, 0)}, {1000, packMessage(144, 60, 0)}, {1000, packMessage(144, 70, 0)}}},
        {"a key held over a change of track",
         [](TakeFixture& f) {
             f.keyAt(100, kVkQ, true);
             f.then([&f] { f.state.curTrack = 1; });
             f.keyAt(200, kVkQ, false); // the release goes to track 2: track 1's note is still open
             f.then([&f] {
                 f.engine.timer = 300;
                 stopTake(f.ctx);
             });
         },
         {{200, packMessage(145, 60, 0)}, {300, packMessage(144, 60, 0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeFixture f;
        c.play(f);
        f.answer(true);
        recordTake(f.ctx);

        std::vector<SongEvent> taken;
        for (const SongEvent& e : f.song()) {
            // Leaves out channel 10, where the drums of the song are, so that the events of the
            // take remain.
            if (msgChannel(e.msg) != 9) {
                taken.push_back(e);
            }
        }
        // Every note on of the take is followed by a release of its note on its channel.
        std::map<std::pair<int, int>, int> open;
        for (const SongEvent& e : taken) {
            const int cmd = msgCommand(e.msg);
            if (cmd == kNoteOn || cmd == kNoteOff) {
                // The last event of a note on its channel decides, as the events run in time
                // order: 1 while it sounds, 0 once ended. The channel is part of the key, so a
                // release on track 2 does not close the note on track 1.
                open[{msgChannel(e.msg), msgData1(e.msg)}] = (cmd == kNoteOn && msgData2(e.msg) > 0) ? 1 : 0;
            }
        }
        for (const auto& [note, n] : open) {
            EXPECT_EQ(n, 0) << "channel " << note.first << " note " << note.second;
        }
        // Must stop the test if it fails, because the next line steps back that many places from
        // the end.
        ASSERT_GE(taken.size(), c.releases.size());
        const std::vector<SongEvent> tail(taken.end() - static_cast<long>(c.releases.size()), taken.end());
        EXPECT_EQ(tail, c.releases);
        // The state's own record of sounding notes must agree that none is left, or the next take
        // would begin with a stale one.
        EXPECT_EQ(f.state.takeNotes.open(), 0);
    }
}

TEST(Take, AKeptTakeTakesTheSongPast12000Events)
{
    TakeFixture f;
    std::vector<SongEvent> full;
    for (int i = 0; i < 11999; ++i) {
        full.push_back({i, packMessage(153, 36, i % 2 == 0 ? 100 : 0)});
    }
    f.setSong(full);
    f.keyAt(10, kVkQ, true);
    f.keyAt(20, kVkQ, false);
    f.answer(true);

    recordTake(f.ctx);
    // 11999 events and the two of the key: the merge has to pass 12000 without a message or a
    // loss.
    EXPECT_EQ(f.state.songEvents.count(), 12001);
    EXPECT_EQ(f.trackEvents(0), (std::vector<SongEvent>{{10, packMessage(144, 60, 96)}, {20, packMessage(144, 60, 0)}}));
    EXPECT_TRUE(f.questions.messages().empty());
    EXPECT_EQ(f.shell.status, " 1 note recorded in track  1.");
    EXPECT_EQ(f.allNotesOffSent(), 1);
    f.expectIdleButtons();
}

TEST(Take, ClosingTheWindowEndsTheTakeWithoutAnyQuestion)
{
    // Closed while the song plays, and while Stop lets pending events run.
    for (bool duringStop : {false, true}) {
        SCOPED_TRACE(duringStop ? "during Stop" : "during the wait");
        TakeFixture f;
        f.keyAt(100, kVkQ, true);
        if (duringStop) {
            // Stop lets pending events run through this hook, so the program closes in the middle
            // of stopTake, after the take began to end but before its question.
            f.shell.onProcessEvents = [&] { exitProgram(f.ctx); };
            f.then([&] { stopTake(f.ctx); });
        } else {
            f.then([&] { exitProgram(f.ctx); });
        }
        recordTake(f.ctx); // a question would throw
        EXPECT_TRUE(f.questions.asked.empty());
        EXPECT_TRUE(f.shell.exited);
        EXPECT_FALSE(f.statusShown("Playback finished."));
        // No sweep goes out once the program has closed, and exitMidi stays the last call the
        // engine gets.
        EXPECT_EQ(f.allNotesOffSent(), 0);
        EXPECT_EQ(f.engine.calls.back(), "exitMidi");
        // Without an answer nothing is merged: the key pressed at 100 is dropped and the song
        // stays as it was.
        EXPECT_EQ(f.song(), kDrums);
    }
}

TEST(Take, ProgramChangesDuringATakeAreSentButNotCaptured)
{
    TakeFixture f;
    f.then([&] { choosePatch(f.ctx, 12); });
    recordTake(f.ctx);
    EXPECT_EQ(f.state.captureCount, 0);
    EXPECT_TRUE(f.questions.asked.empty());
    // The first 16 messages sent are the patches from before playback, so index 16 is the first
    // one of the take itself.
    EXPECT_EQ(f.engine.sent[16], (Sent{192, 12, 0}));
    EXPECT_EQ(f.state.patches[0], 12);
    EXPECT_EQ(f.shell.status, "Recording aborted.");
}

TEST(Take, ACopyMadeDuringTheTakeIsMergedInTimeOrderWithTheLaterCaptures)
{
    TakeFixture f;
    f.then([&] {
        // What a copy of a measure on the roll leaves: times relative to the selection.
        f.state.clipEvents.put(0, {0, packMessage(145, 70, 96)});
        f.state.clipEvents.put(1, {1500, packMessage(145, 70, 0)});
        // Makes the next captured event go in after the two copied ones. The press at 500 then
        // follows an event at 1500, so the clipboard is out of order and the merge must put it
        // right.
        f.state.captureCount = 2;
    });
    f.keyAt(500, kVkQ, true);
    f.answer(true);
    recordTake(f.ctx);
    // Four drum events, two copied ones, and two for the key.
    EXPECT_EQ(f.state.songEvents.count(), 8) << "the key's press and its release at the end";
    EXPECT_TRUE(isOrdered(f.song()));
}

} // namespace
} // namespace qw

namespace qw {
namespace {

TEST(Take, QuantizeTakesMakesASecondStepAfterRecording)
{
    TakeFixture f;
    f.state.curTrack = 1;
    f.ctx.notes.quantizeTakes = true;
    f.ctx.notes.quantize = {QuantizeGrid::Eighth};
    // A quarter of 400 ms: eighths fall every 200 ms. Two late notes of the take.
    f.keyAt(230, kVkQ, true);
    f.keyAt(390, kVkQ, false);
    f.keyAt(610, kVkW, true);
    f.keyAt(700, kVkW, false);
    f.answer(true);

    recordTake(f.ctx);

    // The note ons move to the nearest eighth and the releases move by the same amount, so lengths
    // are kept: 230 to 390 becomes 200 to 360, and 610 to 700 becomes 600 to 690.
    EXPECT_EQ(f.trackEvents(1), (std::vector<SongEvent>{{200, packMessage(145, 60, 96)},
                                                        {360, packMessage(145, 60, 0)},
                                                        {600, packMessage(145, 62, 96)},
                                                        {690, packMessage(145, 62, 0)}}));
    // Quantizing is a history step of its own on top of the recording, so one undo brings back the
    // take as played and leaves the recording itself to be undone next.
    EXPECT_EQ(f.ctx.session.history.undoCaption(), "Undo Quantize Take");
    undoStep(f.ctx);
    // The take as it was played, note ons of velocity 0 ending its notes.
    EXPECT_EQ(f.trackEvents(1), (std::vector<SongEvent>{{230, packMessage(145, 60, 96)},
                                                        {390, packMessage(145, 60, 0)},
                                                        {610, packMessage(145, 62, 96)},
                                                        {700, packMessage(145, 62, 0)}}));
    EXPECT_EQ(f.ctx.session.history.undoCaption(), "Undo Recording");
}

} // namespace
} // namespace qw

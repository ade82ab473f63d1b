/*
 * Drives playback and takes through a fake engine and shell, and compares the queued events, the
 * engine calls, the status line and the buttons with worked-out values. Starting a play fills the
 * engine's queue; the tests then set the engine's timer by hand, press keys or end the playback,
 * so no real time passes. A take runs inside recordTake, which works through the scripted wait
 * steps in order, so those must be added before it is called. Selections are given in steps and
 * events in milliseconds, at 50 ms to a step.
 */
#include "commands/Playing.h"

#include "commands/Takes.h"
#include "model/PackedMsg.h"
#include "live/Keyboard.h"
#include "live/PlaybackPlan.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qw {
namespace {

using test::Sent;
using Queue = std::vector<std::pair<int32_t, int32_t>>;

// Codes passed to pressKey and releaseKey; the number after each is the note that key sounds.
constexpr int kVkQ = 81; // 60
constexpr int kVkW = 87; // 62

// Statuses are written in decimal: 144 plus the channel starts a note and 128 plus the channel
// ends one, channels counted from 0. So 153 and 137 are a hit and its release on channel 9.
std::pair<int32_t, int32_t> at(int32_t time, int status, int data1, int data2)
{
    return {time, packMessage(status, data1, data2)};
}

// A drum hit in the first measure and a note across the second and third (4/4 at tempo 50:
// measures of 1600 ms).
const std::vector<SongEvent> kSong = {
    {0, packMessage(153, 36, 100)},
    {200, packMessage(137, 36, 0)},
    {2000, packMessage(144, 60, 90)},
    {3400, packMessage(144, 60, 0)},
};

// Starts each test with the two-note song loaded, and adds shortcuts for selecting, ending a
// playback and inspecting the result.
struct PlayFixture : test::Fixture {
    PlayFixture() { setSong(kSong); }

    // Takes steps, not milliseconds: a 4/4 measure has 32 of them, so 32 to 63 is the second
    // measure.
    void select(int32_t start, int32_t end)
    {
        roll.selection().shown = true;
        roll.selection().start = start;
        roll.selection().end = end;
    }
    /// Playback runs out and the engine's report reaches the window.
    void runOut()
    {
        // The engine has to stop first: finishEndedPlay does nothing while the engine is still
        // playing, as the test of late reports shows.
        engine.finishPlayback();
        finishEndedPlay(ctx);
    }
    bool statusShown(const std::string& text) const
    {
        return std::find(shell.statusHistory.begin(), shell.statusHistory.end(), text) != shell.statusHistory.end();
    }
    // Counts whole names only, so "playMidi" does not include "playMidiLooped".
    int played(const std::string& call) const
    {
        return static_cast<int>(std::count(engine.calls.begin(), engine.calls.end(), call));
    }
    // The song's drum hit shares the click channel, so the note number tells them apart: the hit
    // is note 36, clicks are 76 and 77. Hits and releases are both returned, two entries to a
    // beat.
    Queue clicks() const
    {
        Queue out;
        std::copy_if(engine.queue.begin(), engine.queue.end(), std::back_inserter(out),
                     [](const auto& e) { return msgChannel(e.second) == kClickChannel && msgData1(e.second) >= 76; });
        return out;
    }
    // Holds after a playback and after a take alike. It does not look at the recording flag, which
    // the take's test checks itself.
    void expectIdle()
    {
        EXPECT_FALSE(state.listening);
        EXPECT_FALSE(shell.following);
        EXPECT_TRUE(shell.enabled[Control::PlayButton]);
        EXPECT_TRUE(shell.enabled[Control::RecordButton]);
        EXPECT_FALSE(shell.enabled[Control::StopButton]);
    }
};

TEST(Play, QueuesTheSongWithThePatchesCapturesNothingAndEndsByItself)
{
    PlayFixture f;
    f.state.patches[0] = 5;
    f.state.patches[9] = 1;
    f.state.curTrack = 1;
    f.state.captureCount = 3; // from an earlier copy: Play leaves it alone

    playSong(f.ctx);
    EXPECT_EQ(f.engine.queue,
              (Queue{at(0, 153, 36, 100), at(200, 137, 36, 0), at(2000, 144, 60, 90), at(3400, 144, 60, 0)}));
    // The patches go out directly, not through the queue, as one message for each of the 16
    // channels. The status is 192 plus the channel, so channel 9 with patch 1 gives 201.
    ASSERT_EQ(f.engine.sent.size(), 16u);
    EXPECT_EQ(f.engine.sent[0], (Sent{192, 5, 0}));
    EXPECT_EQ(f.engine.sent[9], (Sent{201, 1, 0}));
    EXPECT_EQ(f.engine.calls.back(), "playMidi");
    EXPECT_EQ(f.shell.status, "Playing 2 notes.");
    EXPECT_TRUE(f.state.listening);
    EXPECT_TRUE(f.shell.following);
    EXPECT_FALSE(f.shell.enabled[Control::PlayButton]);
    EXPECT_TRUE(f.shell.enabled[Control::StopButton]);
    EXPECT_TRUE(f.shell.enabled[Control::RecordButton]);

    // Keys played meanwhile sound and are not captured.
    f.engine.timer = 500;
    EXPECT_EQ(playbackPosition(f.state, f.engine), 500);
    pressKey(f.ctx, kVkQ);
    releaseKey(f.ctx, kVkQ);
    // Track index 1 gives status 144 + 1 = 145, and a key's release is sent as a note start with
    // velocity 0.
    EXPECT_EQ(f.engine.sent.back(), (Sent{145, 60, 0}));
    EXPECT_EQ(f.state.captureCount, 3);
    EXPECT_EQ(f.state.clipEvents.count(), 0);

    // A second Play while it plays changes nothing.
    playSong(f.ctx);
    EXPECT_EQ(f.played("playMidi"), 1);

    f.runOut();
    EXPECT_EQ(f.shell.status, "Playback finished.");
    f.expectIdle();
    EXPECT_EQ(f.song(), kSong);
    EXPECT_TRUE(f.questions.asked.empty());
}

TEST(Play, StartsAtTheFirstSelectedMeasureOrLoopsTheSelectedMeasures)
{
    const struct {
        const char* what;
        bool loop;
        // A click ends on the last step of its measure (63), a drag on the first step after its
        // last measure (96). Both forms must count measures correctly: one for 32 to 63, two for
        // 32 to 96.
        int32_t selStart, selEnd; // as a click (one measure) or a drag leaves them
        // Times count from the start of the first played measure: the note at 2000 ms, played from
        // measure 2 at 1600 ms, is queued at 400.
        Queue queue;
        int32_t passLength;
        std::string status;
        // The timer is the engine's time since the start, the position is the matching place in
        // the song. From measure 2, 250 gives 1600 + 250 = 1850. In a loop, full passes drop out
        // first: 3 * 1600 + 450 is 450 ms into the fourth pass, so 2050.
        int32_t timer, position;
    } cases[] = {
        {"from the second measure",
         false,
         32,
         63,
         {at(400, 144, 60, 90), at(1800, 144, 60, 0)},
         0,
         "Playing 1 note from measure 2.",
         250,
         1850},
        {"loop selection on without a selection shown",
         true,
         -1,
         -1,
         {at(0, 153, 36, 100), at(200, 137, 36, 0), at(2000, 144, 60, 90), at(3400, 144, 60, 0)},
         0,
         "Playing 2 notes.",
         250,
         250},
        // The note starts in the second measure and hangs over its end: released at the loop point.
        {"loop of a clicked measure",
         true,
         32,
         63,
         {at(400, 144, 60, 90), at(1600, 128, 60, 0)},
         1600,
         "Looping 1 note of measure 2 until Stop.",
         3 * 1600 + 450,
         2050},
        {"loop of two dragged measures",
         true,
         32,
         96,
         {at(400, 144, 60, 90), at(1800, 144, 60, 0)},
         3200,
         "Looping 1 note of measures 2 to 3 until Stop.",
         3200 + 100,
         1700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayFixture f;
        f.state.loopSelection = c.loop;
        if (c.selStart >= 0) {
            f.select(c.selStart, c.selEnd);
        }
        playSong(f.ctx);
        EXPECT_EQ(f.engine.queue, c.queue);
        // A pass length of 0 stands for a play that runs once, anything above for a loop.
        EXPECT_EQ(f.engine.calls.back(), c.passLength > 0 ? "playMidiLooped" : "playMidi");
        EXPECT_EQ(f.engine.passLength, c.passLength);
        EXPECT_EQ(f.shell.status, c.status);
        f.engine.timer = c.timer;
        EXPECT_EQ(playbackPosition(f.state, f.engine), c.position);
        EXPECT_EQ(f.roll.selection().shown, c.selStart >= 0) << "Play keeps the selection";
    }
}

TEST(Play, TheMetronomeClicksEveryBeatWithTheFirstOfEachMeasureAccented)
{
    // Beats of 8 steps (400 ms at tempo 50): four to a 4/4 measure, three to a 3/4 one.
    for (int perMeasure : {32, 24}) {
        SCOPED_TRACE(perMeasure);
        PlayFixture f;
        f.state.stepsPerMeasure = static_cast<int16_t>(perMeasure);
        f.state.metronome = true;
        playSong(f.ctx);
        // Beats fall at 0, 400 and so on to 3200, which makes nine; the next at 3600 would lie
        // past the last event. With a hit and a release for each, that is 18 entries.
        const Queue clicks = f.clicks();
        // Beats up to the song's last event at 3400 ms.
        ASSERT_EQ(clicks.size(), 2u * 9);
        for (int beat = 0; beat < 9; ++beat) {
            // A measure has 32 / 8 = 4 or 24 / 8 = 3 beats, so the accents fall on beats 0, 4 and
            // 8, or on 0, 3 and 6.
            const bool accent = beat % (perMeasure / 8) == 0;
            const int note = accent ? 76 : 77;
            EXPECT_EQ(clicks[2 * beat], at(400 * beat, 153, note, accent ? 127 : 100)) << beat;
            EXPECT_EQ(clicks[2 * beat + 1], at(400 * beat + 200, 137, note, 0)) << beat;
        }
        EXPECT_EQ(f.shell.status, "Playing 2 notes.") << "clicks are not notes of the song";
        EXPECT_EQ(f.song(), kSong);
    }

    // In a take too, and never captured.
    PlayFixture f;
    f.state.metronome = true;
    recordTake(f.ctx);
    EXPECT_EQ(f.clicks().size(), 18u);
    // Read from the history, so whatever the end of the take puts in the status line does not
    // matter.
    EXPECT_EQ(f.shell.statusHistory[1], "Now playing  2 notes as well as recording.");
    EXPECT_EQ(f.state.captureCount, 0);
    EXPECT_EQ(f.song(), kSong);
}

TEST(Play, NothingToPlayIsSaidOrTheMetronomePlaysAlone)
{
    const struct {
        const char* what;
        std::vector<SongEvent> song;
        bool metronome, loop;
        int32_t selStart, selEnd;
        std::string status;
        // With the metronome and no selection, one measure of 1600 ms is looped; steps 128 to 192
        // are two measures, so 3200. Step 128 is at 6400 ms, well past the last event at 3400.
        int32_t passLength; // -1: nothing starts
    } cases[] = {
        {"an empty song", {}, false, false, -1, -1, "Nothing to play.", -1},
        {"past the song's end", kSong, false, false, 128, 159, "Nothing to play from measure 5 on.", -1},
        {"an empty looped measure", kSong, false, true, 128, 159, "Nothing to play in measure 5.", -1},
        {"an empty song with the metronome",
         {},
         true,
         false,
         -1,
         -1,
         "Nothing to play: the metronome alone until Stop.",
         1600},
        {"an empty looped stretch with the metronome", kSong, true, true, 128, 192,
         "Nothing to play in measures 5 to 6: the metronome alone until Stop.", 3200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayFixture f;
        f.setSong(c.song);
        f.state.metronome = c.metronome;
        f.state.loopSelection = c.loop;
        if (c.selStart >= 0) {
            f.select(c.selStart, c.selEnd);
        }
        // Copied before the call, so a play that finds nothing can be shown to leave the buttons
        // untouched.
        const auto buttons = f.shell.enabled;
        playSong(f.ctx);
        EXPECT_EQ(f.shell.status, c.status);
        if (c.passLength < 0) {
            EXPECT_TRUE(f.engine.calls.empty());
            EXPECT_FALSE(f.state.listening);
            EXPECT_EQ(f.shell.enabled, buttons);
            EXPECT_EQ(f.shell.followStarts, 0);
        } else {
            EXPECT_EQ(f.engine.calls.back(), "playMidiLooped");
            EXPECT_EQ(f.engine.passLength, c.passLength);
            // Each 400 ms beat gives a hit and a release: 8 entries for 1600 ms, 16 for 3200.
            EXPECT_EQ(f.clicks().size(), static_cast<size_t>(c.passLength / 400 * 2));
            EXPECT_EQ(f.clicks().front(), at(0, 153, 76, 127));
            EXPECT_TRUE(f.state.listening);
        }
    }
}

TEST(Play, StopEndsItAtOnceWithoutAQuestionAndLateReportsAreIgnored)
{
    PlayFixture f;
    f.state.captureCount = 2; // Stop of a take would ask about these
    playSong(f.ctx);
    // Taken after the patches went out, so anything sent later could only come from stopping.
    const size_t sent = f.engine.sent.size();
    stopPlayback(f.ctx);
    EXPECT_EQ(f.engine.calls.back(), "stopMidi");
    // The engine releases the song's notes; the keys the user holds keep sounding.
    EXPECT_EQ(f.engine.sent.size(), sent);
    EXPECT_TRUE(f.questions.asked.empty());
    EXPECT_EQ(f.shell.status, "Playback stopped.");
    f.expectIdle();

    // Play again; the report of the stopped playback comes late and finds the engine playing.
    playSong(f.ctx);
    // The engine is playing again by now, so acting on the old report would end the new playback.
    finishEndedPlay(f.ctx);
    EXPECT_TRUE(f.state.listening);
    EXPECT_TRUE(f.shell.following);

    // Space toggles: Stop now, Play next.
    togglePlay(f.ctx);
    EXPECT_FALSE(f.state.listening);
    togglePlay(f.ctx);
    EXPECT_TRUE(f.state.listening);
    // The three starts are the first play, the one after Stop and the second toggle; the first
    // toggle only stops.
    EXPECT_EQ(f.played("playMidi"), 3);
}

TEST(Play, RecordWhilePlayingStartsTheTakeAndPlayWhileRecordingIsIgnored)
{
    PlayFixture f;
    f.select(32, 63);
    playSong(f.ctx);
    ASSERT_TRUE(f.state.listening);

    // Runs from within recordTake, so these expectations see the take while it is going on.
    f.shell.waitSteps.push_back([&] {
        // Play stopped, and the take plays the whole song from its start.
        EXPECT_FALSE(f.state.listening);
        EXPECT_TRUE(f.state.recording);
        const auto stop = std::find(f.engine.calls.begin(), f.engine.calls.end(), "stopMidi");
        // The right side is the index of the last call, so stopMidi must come before it. A missing
        // stopMidi fails too, because find then returns the end.
        EXPECT_LT(stop - f.engine.calls.begin(), f.engine.calls.end() - f.engine.calls.begin() - 1);
        EXPECT_EQ(f.engine.calls.back(), "playMidi");
        // All four events are queued although measure 2 is still selected, so a take ignores the
        // selection.
        EXPECT_EQ(f.engine.queue.size(), kSong.size());
        EXPECT_FALSE(f.shell.enabled[Control::PlayButton]);
        EXPECT_TRUE(f.shell.following);

        // Play, from the button, the menu or Space, during the take.
        const std::string status = f.shell.status;
        playSong(f.ctx);
        // One start belongs to the first play and one to the take itself; the play asked for
        // during the take adds none.
        EXPECT_EQ(f.played("playMidi"), 2);
        EXPECT_EQ(f.shell.status, status);
        EXPECT_FALSE(f.state.listening);
    });
    // Space in the take is its Stop.
    f.shell.waitSteps.push_back([&] { togglePlay(f.ctx); });
    recordTake(f.ctx);
    EXPECT_FALSE(f.state.recording);
    EXPECT_EQ(f.shell.status, "Recording aborted.");
    f.expectIdle();
}

TEST(Take, CountInPlaysAMeasureOfClicksFirstAndCapturesSongTimes)
{
    for (int perMeasure : {32, 24}) {
        SCOPED_TRACE(perMeasure);
        PlayFixture f;
        f.state.stepsPerMeasure = static_cast<int16_t>(perMeasure);
        f.state.countIn = true;
        // One measure at 50 ms a step: 1600 ms for 32 steps, 1200 ms for 24.
        const int32_t countIn = perMeasure * 50;
        auto key = [&](int32_t engineTime, int vk, bool down) {
            // Time, key and direction are captured by value because the step runs later, inside
            // recordTake, when this call's arguments are gone. The timer is set before the key so
            // that the capture reads that time.
            f.shell.waitSteps.push_back([&f, engineTime, vk, down] {
                f.engine.timer = engineTime;
                down ? pressKey(f.ctx, vk) : releaseKey(f.ctx, vk);
            });
        };
        // With a count-in of 1600, engine times 100 and 1599 lie before the song and become 0,
        // while 1850 and 2300 become 250 and 700.
        key(100, kVkQ, true);           // during the count-in: song time 0
        key(countIn - 1, kVkQ, false);  //   also 0
        key(countIn + 250, kVkW, true); // then song times
        key(countIn + 700, kVkW, false);
        // Answers the question at the end of the take with yes, and the captured notes go into the
        // song.
        f.questions.yesNoAnswers = {true};
        recordTake(f.ctx);

        // The count-in's clicks, then the song a measure later.
        Queue want;
        // With the metronome off, the clicks end with the count-in: in 4/4 the last release is at
        // 1400, before the song begins at 1600.
        for (int beat = 0; beat < perMeasure / 8; ++beat) {
            const int note = beat == 0 ? 76 : 77;
            want.push_back(at(400 * beat, 153, note, beat == 0 ? 127 : 100));
            want.push_back(at(400 * beat + 200, 137, note, 0));
        }
        for (const SongEvent& e : kSong) {
            want.emplace_back(e.time + countIn, e.msg);
        }
        std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(f.engine.queue, want);

        std::vector<SongEvent> track1;
        std::copy_if(f.state.songEvents.begin(), f.state.songEvents.end(), std::back_inserter(track1),
                     [](const SongEvent& e) { return msgChannel(e.msg) == 0; });
        // Press and release of the first key both land at 0, and the press must stay ahead of the
        // release. Typed keys get velocity 96.
        EXPECT_EQ(track1, (std::vector<SongEvent>{{0, packMessage(144, 60, 96)},
                                                  {0, packMessage(144, 60, 0)},
                                                  {250, packMessage(144, 62, 96)},
                                                  {700, packMessage(144, 62, 0)},
                                                  kSong[2],
                                                  kSong[3]}));
        // Four events of the song plus four captured ones; the count-in's clicks are not among
        // them.
        EXPECT_EQ(f.state.songEvents.count(), 8);
    }
}

} // namespace
} // namespace qw

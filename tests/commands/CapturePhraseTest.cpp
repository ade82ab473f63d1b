#include "commands/CapturePhrase.h"

#include "commands/History.h"
#include "commands/Playing.h"
#include "commands/Takes.h"
#include "live/Keyboard.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

// Keys of the computer keyboard: Q plays 60, W 62, E 64 (octave shift 0).
constexpr int kVkQ = 81;
constexpr int kVkW = 87;
constexpr int kVkE = 69;

// 4/4 at tempo 50: measures of 1600 ms. A drum hit in the first measure and a note in the second.
const std::vector<SongEvent> kSong = {
    {0, packMessage(153, 36, 100)},
    {200, packMessage(153, 36, 0)},
    {2000, packMessage(144, 60, 90)},
    {2500, packMessage(144, 60, 0)},
};

SongEvent on(int32_t time, int channel, int note, int velocity = 96)
{
    return {time, packMessage(kNoteOn + channel, note, velocity)};
}
SongEvent off(int32_t time, int channel, int note) { return {time, packMessage(kNoteOn + channel, note, 0)}; }

struct CaptureFixture : test::Fixture {
    CaptureFixture() { setSong(kSong); }

    /// A key pressed at `from` and released at `to` on the engine's timer.
    void strike(int key, int32_t from, int32_t to)
    {
        engine.timer = from;
        pressKey(ctx, key);
        engine.timer = to;
        releaseKey(ctx, key);
    }
    void capture(int32_t at)
    {
        engine.timer = at;
        captureLastPhrase(ctx);
    }
    /// The song's events on `channel`.
    std::vector<SongEvent> track(int channel) const
    {
        std::vector<SongEvent> out;
        for (const SongEvent& e : state.songEvents) {
            if (msgChannel(e.msg) == channel) {
                out.push_back(e);
            }
        }
        return out;
    }
    void select(int32_t start, int32_t end)
    {
        roll.selection().shown = true;
        roll.selection().start = start;
        roll.selection().end = end;
    }
};

TEST(Capture, AtRestTheLastPhraseGoesAfterTheSongOrAtTheSelectedMeasure)
{
    struct Case {
        const char* name;
        int32_t selStart; // -1: no selection
        int32_t placedAt;
        int32_t quarterMs = 400;
        int16_t stepsPerMeasure = 32;
    };
    const Case cases[] = {
        {"after the song's end, rounded up to a whole measure", -1, 3200},
        {"at the first selected measure", 40, 1600}, // column 40 lies in the second measure
        // Grids whose steps are not whole: 120 beats a minute in 4/4 (2000 ms measures), 180
        // in 3/4 (a quarter of 333 ms, measures of 999).
        {"after the song on a grid of 62.5 ms steps", -1, 4000, 500},
        {"at the selected measure on a grid of 62.5 ms steps", 40, 2000, 500},
        {"after the song in 3/4 at 333 ms a quarter", -1, 2997, 333, 24},
        {"at the selected measure in 3/4 at 333 ms a quarter", 40, 999, 333, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureFixture f;
        f.state.quarterMs = c.quarterMs;
        f.state.stepsPerMeasure = c.stepsPerMeasure;
        f.state.curTrack = 2;
        if (c.selStart >= 0) {
            f.select(c.selStart, c.selStart + 31);
        }
        // A first phrase, then a silence of 5 s with nothing held, then the phrase that is kept.
        f.strike(kVkQ, 1000, 1200);
        f.engine.timer = 6200;
        pressKey(f.ctx, kVkW);
        f.strike(kVkE, 6400, 6500); // overlaps W: as played
        f.engine.timer = 7000;
        releaseKey(f.ctx, kVkW);

        f.capture(9000);
        EXPECT_EQ(f.track(2), (std::vector<SongEvent>{on(c.placedAt, 2, 62), on(c.placedAt + 200, 2, 64),
                                                      off(c.placedAt + 300, 2, 64), off(c.placedAt + 800, 2, 62)}));
        EXPECT_EQ(f.shell.status, "Captured 2 notes to track 3.");
        EXPECT_EQ(f.shell.undoCaption, "Undo Capture");
        EXPECT_EQ(f.state.clipEvents.count(), 0) << "the clipboard stays as it was";
    }
}

TEST(Capture, ASilenceWithANoteHeldDoesNotSplitThePhraseAndTheHeldNoteEndsAtCapture)
{
    CaptureFixture f;
    f.setSong({});
    f.engine.timer = 1000;
    pressKey(f.ctx, kVkQ); // held through a long quiet
    f.strike(kVkW, 8000, 8100);

    f.capture(9000);
    EXPECT_EQ(f.track(0), (std::vector<SongEvent>{on(0, 0, 60), on(7000, 0, 62), off(7100, 0, 62), off(8000, 0, 60)}));
    EXPECT_EQ(f.shell.status, "Captured 2 notes to track 1.");

    // Its release comes later: it ended already, and nothing new was played.
    f.engine.timer = 9500;
    releaseKey(f.ctx, kVkQ);
    f.capture(9600);
    EXPECT_EQ(f.shell.status, "Nothing to capture.");
    EXPECT_EQ(f.track(0).size(), 4u);
}

TEST(Capture, ASecondCaptureTakesOnlyWhatWasPlayedSince)
{
    CaptureFixture f;
    f.strike(kVkQ, 1000, 1100);
    f.capture(2000);
    f.strike(kVkW, 2500, 2600); // well within five seconds of the first phrase
    f.capture(3000);
    // The first went after the song (3200), the second after that one's end rounded up (4800).
    EXPECT_EQ(f.track(0), (std::vector<SongEvent>{on(2000, 0, 60, 90), off(2500, 0, 60), on(3200, 0, 60),
                                                  off(3300, 0, 60), on(4800, 0, 62), off(4900, 0, 62)}));
    f.capture(3500);
    EXPECT_EQ(f.shell.status, "Nothing to capture.");

    // One undo step each.
    undoStep(f.ctx);
    EXPECT_EQ(f.track(0).size(), 4u);
    undoStep(f.ctx);
    EXPECT_EQ(f.song(), kSong);
    EXPECT_EQ(f.shell.undoCaption, "Undo");
}

TEST(Capture, NothingPlayedSaysSoAndChangesNothing)
{
    CaptureFixture f;
    f.capture(5000);
    EXPECT_EQ(f.shell.status, "Nothing to capture.");
    EXPECT_EQ(f.song(), kSong);
    EXPECT_FALSE(f.shell.canUndo);
}

TEST(Capture, DuringPlayEachMessageStandsWhereItSoundedAndAHeldNoteEndsAtTheMomentOfCapture)
{
    CaptureFixture f;
    f.state.curTrack = 1;
    f.select(32, 63); // Play from the second measure: the song time is 1600 + the timer
    f.state.loopSelection = false;
    playSong(f.ctx);
    ASSERT_TRUE(f.state.listening);
    f.strike(kVkQ, 100, 300);
    f.engine.timer = 500;
    pressKey(f.ctx, kVkW);

    f.capture(900); // Play runs on
    EXPECT_TRUE(f.state.listening);
    EXPECT_EQ(f.track(1),
              (std::vector<SongEvent>{on(1700, 1, 60), off(1900, 1, 60), on(2100, 1, 62), off(2500, 1, 62)}));
    EXPECT_EQ(f.shell.status, "Captured 2 notes to track 2.");
}

TEST(Capture, AfterStopThePhraseOfThePlaybackStaysAndItsHeldNotesEndWherePlayStopped)
{
    CaptureFixture f;
    playSong(f.ctx);
    f.strike(kVkQ, 100, 300);
    f.engine.timer = 600;
    pressKey(f.ctx, kVkW);
    f.engine.timer = 1000;
    stopPlayback(f.ctx);
    f.engine.timer = 1500;
    releaseKey(f.ctx, kVkW); // at rest now: it ends nothing new

    f.capture(20000);
    EXPECT_EQ(f.track(0), (std::vector<SongEvent>{on(100, 0, 60), off(300, 0, 60), on(600, 0, 62), off(1000, 0, 62),
                                                  on(2000, 0, 60, 90), off(2500, 0, 60)}));
}

TEST(Capture, PlayingAtRestAndThenOverPlayAreTwoPhrases)
{
    CaptureFixture f;
    f.strike(kVkQ, 1000, 1100);
    f.engine.timer = 1200;
    playSong(f.ctx); // the timer restarts at 0
    f.strike(kVkW, 400, 500);
    f.capture(600);
    EXPECT_EQ(f.track(0),
              (std::vector<SongEvent>{on(400, 0, 62), off(500, 0, 62), on(2000, 0, 60, 90), off(2500, 0, 60)}));
    f.capture(700);
    EXPECT_EQ(f.shell.status, "Nothing to capture.") << "only the last phrase is captured";
}

TEST(Capture, DuringALoopThePassesFoldBackIntoTheLoop)
{
    CaptureFixture f;
    f.state.loopSelection = true;
    f.select(32, 63); // loops the second measure: 1600..3200
    playSong(f.ctx);
    ASSERT_EQ(f.engine.passLength, 1600);
    f.strike(kVkQ, 100, 200);   // pass 1
    f.strike(kVkW, 1700, 1800); // pass 2, at 100 into the loop again
    f.engine.timer = 3100;      // pass 2, held across the loop point
    pressKey(f.ctx, kVkE);
    f.engine.timer = 3300;
    releaseKey(f.ctx, kVkE);

    f.capture(3400);
    EXPECT_EQ(f.track(0),
              (std::vector<SongEvent>{on(1700, 0, 60), on(1700, 0, 62), off(1800, 0, 60), off(1800, 0, 62),
                                      on(2000, 0, 60, 90), off(2500, 0, 60), on(3100, 0, 64), off(3200, 0, 64)}));
}

TEST(Capture, TheSameNoteStruckInTwoPassesOverlappingBecomesTwoNotes)
{
    CaptureFixture f;
    f.setSong({{0, packMessage(153, 36, 100)}, {100, packMessage(153, 36, 0)}});
    f.state.loopSelection = true;
    f.select(0, 31); // loops the first measure: 0..1600
    playSong(f.ctx);
    f.strike(kVkQ, 100, 500);   // 100..500
    f.strike(kVkQ, 1900, 2300); // 300..700 in the loop
    f.capture(2400);
    EXPECT_EQ(f.track(0), (std::vector<SongEvent>{on(100, 0, 60), off(300, 0, 60), on(300, 0, 60), off(700, 0, 60)}));
}

TEST(Capture, IsDisabledDuringATakeAndTheTakeIsNotKeptTwice)
{
    CaptureFixture f;
    f.strike(kVkQ, 1000, 1100); // before the take: kept for Capture
    f.shell.waitSteps.push_back([&] {
        EXPECT_FALSE(f.shell.enabled[Control::CaptureItem]);
        f.strike(kVkW, 100, 200); // recorded by the take
        captureLastPhrase(f.ctx);
        EXPECT_EQ(f.track(0).size(), 2u) << "Capture does nothing during a take";
    });
    f.questions.yesNoAnswers = {true};
    recordTake(f.ctx);
    EXPECT_TRUE(f.shell.enabled[Control::CaptureItem]);
    EXPECT_EQ(f.track(0).size(), 4u);

    f.capture(3000);
    EXPECT_EQ(f.track(0).size(), 6u);
    EXPECT_EQ(f.track(0)[4], on(3200, 0, 60)) << "the phrase before the take, not the take";
}

TEST(Capture, TheMidiInputIsKeptWithItsArrivalTimes)
{
    CaptureFixture f;
    f.setSong({});
    f.state.curTrack = 4;
    // The input moved the messages to channel 0, and the track is now track 5.
    f.engine.input = {{1000, 144, 60, 70}, {1250, 224, 0, 80}, {1500, 144, 60, 0}};
    f.capture(4000);
    EXPECT_EQ(f.track(4), (std::vector<SongEvent>{on(0, 4, 60, 70), {250, packMessage(228, 0, 80)}, off(500, 4, 60)}));
    EXPECT_EQ(f.shell.status, "Captured 1 note to track 5.");
}

TEST(Capture, APhraseLongerThanTenMinutesKeepsItsLastTenMinutesAndSaysSo)
{
    CaptureFixture f;
    f.setSong({});
    f.state.pitchWheelActive = true;
    f.engine.timer = 0;
    pressKey(f.ctx, kVkQ); // held all along: no silence ends the phrase
    for (int32_t t = 1000; t <= 11 * 60 * 1000; t += 1000) {
        f.engine.timer = t;
        movePitchWheel(f.ctx, t / 1000 % 64);
    }
    f.capture(11 * 60 * 1000);
    EXPECT_EQ(f.shell.status, "Captured 0 notes to track 1. The phrase was longer than ten minutes: only its last "
                              "ten minutes were kept.");
    ASSERT_EQ(f.track(0).size(), 601u);
    EXPECT_EQ(f.track(0).front().time, 0);
    EXPECT_EQ(f.track(0).back().time, 10 * 60 * 1000);
}

TEST(Capture, APhraseTakesTheSongPast12000Events)
{
    CaptureFixture f;
    std::vector<SongEvent> full;
    for (int i = 0; i < 11999; ++i) {
        full.push_back({i, packMessage(153, 36, i % 2 == 0 ? 100 : 0)});
    }
    f.setSong(full);
    f.strike(kVkQ, 1000, 1100);
    f.capture(2000);
    EXPECT_EQ(f.state.songEvents.count(), 12001);
    EXPECT_TRUE(f.questions.messages().empty());
    EXPECT_EQ(f.shell.status, "Captured 1 note to track 1.");
}

} // namespace
} // namespace qw

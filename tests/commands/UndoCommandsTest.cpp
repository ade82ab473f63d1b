// Edit > Undo and Edit > Redo over every command that changes the song, and the
// caption's mark of a song that differs from its file.

#include "commands/Controls.h"
#include "commands/EditCommands.h"
#include "commands/EditDrums.h"
#include "commands/FileCommands.h"
#include "commands/History.h"
#include "commands/Takes.h"
#include "model/PackedMsg.h"
#include "live/Keyboard.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using Bytes = std::vector<uint8_t>;

constexpr int kVkQ = 81; // plays note 60

// The helpers take the channel from 0, so track 1 is channel 0: 144 + 0 is its note-on and 128 + 0
// its note-off.
packedMsg on(int ch, int note, int vel) { return packMessage(144 + ch, note, vel); }
packedMsg off(int ch, int note) { return packMessage(128 + ch, note, 0); }
// The value goes into the high data byte and the low one stays 0, which makes 64 the wheel's
// centre.
packedMsg wheel(int ch, int value) { return packMessage(224 + ch, 0, value); }

/// Notes and pitch wheel on tracks 1 and 2 and drums on track 10, in measures 0 to 2
/// (tempo 50, 32 steps: measure 1 is 1600 <= t < 3200).
struct SongFixture : Fixture {
    SongFixture()
    {
        setSong({{0, on(0, 60, 90)},
                 {400, off(0, 60)},
                 {1600, on(0, 62, 80)},
                 {1600, on(1, 40, 70)},
                 {1600, packMessage(0x99, 36, 100)},
                 {1700, wheel(0, 70)},
                 {1800, off(0, 62)},
                 {2400, packMessage(0x99, 38, 100)},
                 {3300, off(1, 40)},
                 {3400, on(0, 64, 60)},
                 {3600, off(0, 64)}});
        // Set directly in the state and not by a command, so it belongs to the starting point and
        // leaves no step in the history.
        state.patches[0] = 5;
        // The selection counts in steps, not milliseconds: 32 * 50 = 1600 and 64 * 50 = 3200,
        // which is measure 1.
        roll.selection().start = 32;
        roll.selection().end = 64;
    }
    void setTwoNoteClip() { setClip({{0, on(0, 70, 50)}, {100, off(0, 70)}}); }
    /// A take in which key Q is pressed and released, kept with `keep`.
    void takeWithOneNote(bool keep)
    {
        // The wait steps and the answer must be queued before recordTake, which uses them up in
        // order. Setting the timer before each key gives the note its times, 100 for the press and
        // 300 for the release.
        shell.waitSteps.push_back([this] {
            engine.timer = 100;
            pressKey(ctx, kVkQ);
        });
        shell.waitSteps.push_back([this] {
            engine.timer = 300;
            releaseKey(ctx, kVkQ);
        });
        questions.yesNoAnswers.push_back(keep);
        recordTake(ctx);
    }
};

// One way to change the song. The label only marks a failure in the test's output, while the step
// name must match what the history shows; two entries may share a step name, as the two drum cases
// do.
struct Command {
    const char* label;
    const char* step; ///< the name Undo and Redo give it
    std::function<void(SongFixture&)> run;
};

// The order matters: another test picks the entry that changes only the meter by its index, 7, so
// new entries belong after it. Each entry runs on a fresh fixture and has to prepare its own clip,
// answers and current track.
const std::vector<Command> kSteps{
    {"Cut", "Cut", [](SongFixture& f) { cutSelection(f.ctx); }},
    {"Paste", "Paste",
     [](SongFixture& f) {
         f.setTwoNoteClip();
         pasteClipboard(f.ctx);
     }},
    {"Paste Transposed", "Paste Transposed",
     [](SongFixture& f) {
         f.setTwoNoteClip();
         f.questions.inputAnswers.push_back("12");
         pasteTransposed(f.ctx);
     }},
    {"Paste Changed Volume", "Paste Changed Volume",
     [](SongFixture& f) {
         f.setTwoNoteClip();
         f.questions.inputAnswers.push_back("-20");
         pasteChangedVelocity(f.ctx);
     }},
    {"Delete Pitch Wheel", "Delete Pitch Wheel", [](SongFixture& f) { deletePitchWheel(f.ctx); }},
    {"Delete Whole Track", "Delete Whole Track", [](SongFixture& f) { deleteTrack(f.ctx); }},
    {"Edit Drums, a new hit", "Edit Drums",
     [](SongFixture& f) {
         // The drums are on track 10, which is index 9.
         f.state.curTrack = 9;
         // The hook stands in for what the user does while the drum window is open, so it must be
         // set before editDrums is called.
         f.shell.onDrumWindow = [&f] { f.state.drumGrid[4][7] = 1; };
         editDrums(f.ctx);
     }},
    {"Edit Drums, only the meter", "Edit Drums",
     [](SongFixture& f) {
         f.state.curTrack = 9;
         // The grid stays as it was, but going from 32 to 24 steps per measure changes the encoded
         // song, so this alone has to make a step.
         f.shell.onDrumWindow = [&f] { f.state.stepsPerMeasure = 24; };
         editDrums(f.ctx);
     }},
    {"a kept take", "Recording", [](SongFixture& f) { f.takeWithOneNote(true); }},
    {"a new patch", "Patch Change", [](SongFixture& f) { changePatch(f.ctx, 40); }},
    {"a new tempo", "Tempo Change", [](SongFixture& f) { changeTempo(f.ctx, 80, {}); }},
};

TEST(UndoRedo, EveryCommandIsOneStepThatUndoAndRedoTakeBackExactly)
{
    for (const Command& c : kSteps) {
        SCOPED_TRACE(c.label);
        SongFixture f;
        // Comparing encoded songs covers notes, patches, tempo and meter in one go, so a part that
        // undo forgot to restore shows up as differing bytes.
        const Bytes before = encodeSong(f.state);
        c.run(f);
        const Bytes after = encodeSong(f.state);
        // Without a real change the comparisons after undo and redo would pass while proving
        // nothing.
        ASSERT_NE(after, before);
        EXPECT_EQ(f.ctx.session.history.stepCount(), 1u);
        const std::string name = c.step;
        EXPECT_EQ(f.shell.undoCaption, "Undo " + name);
        EXPECT_TRUE(f.shell.canUndo);
        EXPECT_FALSE(f.shell.canRedo);
        EXPECT_TRUE(f.shell.modified);

        const int drawn = f.shell.rollChangedCount;
        undoStep(f.ctx);
        EXPECT_EQ(encodeSong(f.state), before);
        // Undo has to tell the roll to redraw; the number of times does not matter, only that the
        // count went up.
        EXPECT_GT(f.shell.rollChangedCount, drawn);
        EXPECT_EQ(f.shell.status, name + " undone.");
        EXPECT_EQ(f.shell.redoCaption, "Redo " + name);
        EXPECT_FALSE(f.shell.canUndo);
        EXPECT_TRUE(f.shell.canRedo);
        // The fresh song counts as unmodified, so undoing its only step brings the mark back off.
        EXPECT_FALSE(f.shell.modified);

        redoStep(f.ctx);
        EXPECT_EQ(encodeSong(f.state), after);
        EXPECT_EQ(f.shell.status, name + " redone.");
        EXPECT_TRUE(f.shell.modified);
        // A second undo shows that the redo put back a full step, not just the song's contents.
        undoStep(f.ctx);
        EXPECT_EQ(encodeSong(f.state), before);
    }
}

TEST(UndoRedo, TheDrumWindowsMeterAndThePatchListFollow)
{
    {
        SongFixture f;
        // Index 7 is the entry that sets 24 steps per measure.
        kSteps[7].run(f); // the meter
        const int meter = f.shell.meterChangedCount;
        undoStep(f.ctx);
        EXPECT_EQ(f.state.stepsPerMeasure, 32);
        EXPECT_EQ(f.shell.meterChangedCount, meter + 1);
        // The step did not touch a patch, so the patch list is left alone; the second block checks
        // the same for the meter after a patch change.
        EXPECT_EQ(f.shell.patchChangedCount, 0);
    }
    {
        SongFixture f;
        changePatch(f.ctx, 40);
        undoStep(f.ctx);
        EXPECT_EQ(f.state.patches[0], 5);
        // The count is 1 after the undo, so changePatch itself did not notify the list; only undo
        // and redo do.
        EXPECT_EQ(f.shell.patchChangedCount, 1);
        EXPECT_EQ(f.shell.meterChangedCount, 0);
        redoStep(f.ctx);
        EXPECT_EQ(f.shell.patchChangedCount, 2);
        // Undone on another track: the list shows that track's patch, which stays.
        f.state.curTrack = 3;
        // The patch of track 1 still goes back to 5, but with track 4 current the count stays at
        // 2.
        undoStep(f.ctx);
        EXPECT_EQ(f.state.patches[0], 5);
        EXPECT_EQ(f.shell.patchChangedCount, 2);
    }
}

TEST(UndoRedo, ACommandThatChangesNothingAddsNoStep)
{
    struct Case {
        const char* name;
        std::function<void(SongFixture&)> run;
    };
    // Each command finds nothing to change in its own way: copying only reads the song, patch 5 is
    // the one the fixture set, the song holds no patch change events, and a take answered No is
    // thrown away.
    const std::vector<Case> cases{
        {"Copy", [](SongFixture& f) { copySelection(f.ctx); }},
        {"the patch the track has", [](SongFixture& f) { changePatch(f.ctx, 5); }},
        {"Delete Patch Changes", [](SongFixture& f) { deletePatchChanges(f.ctx); }},
        {"a take answered No", [](SongFixture& f) { f.takeWithOneNote(false); }},
        {"Undo and Redo with nothing to do",
         [](SongFixture& f) {
             undoStep(f.ctx);
             redoStep(f.ctx);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        // The version is compared as well as canUndo, since it would also give away a step that
        // was added and then removed again.
        const uint64_t version = f.ctx.session.history.version();
        c.run(f);
        EXPECT_FALSE(f.ctx.session.history.canUndo());
        EXPECT_EQ(f.ctx.session.history.version(), version);
        EXPECT_FALSE(f.shell.modified);
        EXPECT_EQ(f.shell.undoCaption, "Undo");
        EXPECT_FALSE(f.shell.canUndo);
    }
}

TEST(UndoRedo, NothingCanBeUndoneDuringATake)
{
    SongFixture f;
    // Leaves one step that could be undone, so that its being blocked during the take means
    // something.
    cutSelection(f.ctx);
    const std::vector<SongEvent> cut = f.song();
    // Runs inside recordTake. The disabled menu entry is not enough: undoStep itself must refuse,
    // or the song would change underneath the recording.
    f.shell.waitSteps.push_back([&f, &cut] {
        EXPECT_FALSE(f.shell.canUndo);
        undoStep(f.ctx); // a shortcut that reached the command anyway
        EXPECT_EQ(f.song(), cut);
    });
    recordTake(f.ctx);
    EXPECT_TRUE(f.shell.canUndo);
    // No key was pressed, so the take added no step and the cut is again the one to undo.
    EXPECT_EQ(f.shell.undoCaption, "Undo Cut");
    undoStep(f.ctx);
    EXPECT_NE(f.song(), cut);
}

TEST(SongMark, FollowsEditsSavesUndoAndTheTempo)
{
    test::TempDir dir;
    SongFixture f;
    f.state.songFileName = dir.path("song.mid");
    EXPECT_FALSE(f.shell.modified);

    cutSelection(f.ctx);
    EXPECT_TRUE(f.shell.modified);
    saveSong(f.ctx);
    EXPECT_FALSE(f.shell.modified);
    // Kept as the reference: later the undone song must encode to the very bytes in the file.
    const Bytes saved = test::readFileBytes(dir.path("song.mid"));

    deleteTrack(f.ctx);
    EXPECT_TRUE(f.shell.modified);
    undoStep(f.ctx); // back at what the file holds
    EXPECT_FALSE(f.shell.modified);
    EXPECT_EQ(encodeSong(f.state), saved);
    // The file holds the song with the cut, so going back beyond the save differs from it just as
    // an edit would. The mark compares against the saved state and does not ask whether steps are
    // left to undo.
    undoStep(f.ctx); // before the save
    EXPECT_TRUE(f.shell.modified);
    redoStep(f.ctx);
    EXPECT_FALSE(f.shell.modified);

    // The tempo is a step like the others.
    changeTempo(f.ctx, 50, {});
    EXPECT_FALSE(f.shell.modified) << "the same tempo changes nothing";
    EXPECT_EQ(f.shell.undoCaption, "Undo Cut");
    changeTempo(f.ctx, 80, {});
    EXPECT_TRUE(f.shell.modified);
    deleteTrack(f.ctx);
    undoStep(f.ctx);
    // The deleted track is back, but the tempo is still 80 while the file has 50.
    EXPECT_TRUE(f.shell.modified);
    undoStep(f.ctx);
    EXPECT_FALSE(f.shell.modified);
    // Brings back the tempo of 80, so the song differs from its file again before the save that
    // fails.
    redoStep(f.ctx);

    // A failed save keeps the mark.
    f.state.songFileName = dir.path("missing/song.mid");
    saveSong(f.ctx);
    EXPECT_TRUE(f.shell.modified);
    f.state.songFileName = dir.path("song.mid");
    saveSong(f.ctx);
    EXPECT_FALSE(f.shell.modified);
}

// The times of the clicks are passed in, so the one-second rule is checked without waiting.
TEST(TempoSteps, ClicksLessThanASecondApartMakeOneStep)
{
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point t0{1h};
    SongFixture f;
    // The state holds the tempo as milliseconds per quarter, eight times the value changeTempo
    // takes: 400 / 8 = 50.
    const int16_t start = static_cast<int16_t>(f.state.quarterMs / 8);

    // Three clicks, each within a second of the one before: one step, back to the start.
    changeTempo(f.ctx, 49, t0);
    changeTempo(f.ctx, 48, t0 + 900ms);
    // This is 1800 ms after the first click but only 900 ms after the second. The gap is measured
    // from the latest click, so a run may last longer than a second.
    changeTempo(f.ctx, 47, t0 + 1800ms);
    EXPECT_EQ(f.ctx.session.history.stepCount(), 1u);
    EXPECT_EQ(f.shell.undoCaption, "Undo Tempo Change");
    EXPECT_TRUE(f.shell.modified);
    const int bars = f.shell.tempoChangedCount;
    undoStep(f.ctx);
    // Back to 50, the tempo before the run, and not to 48, the one before the last click.
    EXPECT_EQ(f.state.quarterMs, 8 * start);
    EXPECT_EQ(f.shell.tempoChangedCount, bars + 1) << "the bar shows the tempo undone";
    EXPECT_EQ(f.shell.status, "Tempo Change undone.");
    EXPECT_FALSE(f.shell.modified);
    redoStep(f.ctx);
    EXPECT_EQ(f.state.quarterMs, 8 * 47);

    // After a redo, or a second later, a click is a step of its own.
    changeTempo(f.ctx, 46, t0 + 2000ms);
    // Exactly 1000 ms after the last click, which is no longer less than a second. That makes
    // three steps: the run, 46 and 45.
    changeTempo(f.ctx, 45, t0 + 3000ms);
    EXPECT_EQ(f.ctx.session.history.stepCount(), 3u);
    undoStep(f.ctx);
    EXPECT_EQ(f.state.quarterMs, 8 * 46);

    // Anything else done between two clicks ends the run too.
    changeTempo(f.ctx, 45, t0 + 3100ms);
    deletePitchWheel(f.ctx);
    // The two clicks are 100 ms apart and would join if the wheel deletion did not stand between
    // them. Joined, they would put the tempo's undo on the wrong side of that deletion.
    changeTempo(f.ctx, 44, t0 + 3200ms);
    EXPECT_EQ(f.shell.undoCaption, "Undo Tempo Change");
    undoStep(f.ctx);
    EXPECT_EQ(f.state.quarterMs, 8 * 45);
    EXPECT_EQ(f.shell.undoCaption, "Undo Delete Pitch Wheel");
}

TEST(TempoSteps, ARunBackAtItsTempoLeavesNoStepAndASavedSongUnchanged)
{
    using namespace std::chrono_literals;
    const std::chrono::steady_clock::time_point t0{1h};
    test::TempDir dir;
    SongFixture f;
    f.state.songFileName = dir.path("song.mid");
    saveSong(f.ctx);
    changeTempo(f.ctx, 51, t0);
    EXPECT_TRUE(f.shell.modified);
    // Joins the click to 51 and ends where the run began, so the step would change nothing. It is
    // removed and the song matches its file again.
    changeTempo(f.ctx, 50, t0 + 200ms);
    EXPECT_FALSE(f.shell.modified);
    EXPECT_EQ(f.ctx.session.history.stepCount(), 0u);
    EXPECT_FALSE(f.shell.canUndo);
    // The next click starts a step of its own.
    changeTempo(f.ctx, 52, t0 + 400ms);
    EXPECT_EQ(f.ctx.session.history.stepCount(), 1u);
    undoStep(f.ctx);
    EXPECT_EQ(f.state.quarterMs, 8 * 50);
    EXPECT_FALSE(f.shell.modified);
}

TEST(SongMark, NewAndOpenStartAFreshHistory)
{
    test::TempDir dir;
    SongFixture f;
    f.state.songFileName = dir.path("song.mid");
    // Saved before the cut, with patch 5 on track 1, which is what opening the file must bring
    // back.
    saveSong(f.ctx);
    cutSelection(f.ctx);
    // One answer for each question: newSong asks because of the cut, openSong because of the patch
    // change made after it.
    f.questions.saveAnswers = {SaveChoice::Discard, SaveChoice::Discard};
    newSong(f.ctx);
    EXPECT_FALSE(f.ctx.session.history.canUndo());
    EXPECT_FALSE(f.shell.canUndo);
    EXPECT_FALSE(f.shell.modified);

    // Makes the new song differ from its start, so that openSong has both a step to forget and a
    // patch to replace.
    changePatch(f.ctx, 9);
    ASSERT_TRUE(f.shell.modified);
    f.questions.browseAnswers = {dir.path("song.mid")};
    openSong(f.ctx);
    EXPECT_EQ(f.state.patches[0], 5);
    EXPECT_FALSE(f.ctx.session.history.canUndo());
    EXPECT_FALSE(f.shell.modified);
    EXPECT_EQ(f.shell.undoCaption, "Undo");
}

} // namespace
} // namespace qw

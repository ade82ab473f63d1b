#include "model/UndoHistory.h"
#include "commands/EditDrums.h"
#include "drums/DrumPattern.h"
#include "commands/EditCommands.h"
#include "model/PackedMsg.h"
#include "model/Song.h"
#include "perform/Keyboard.h"
#include "smf/SmfWriter.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using Bytes = std::vector<uint8_t>;

packedMsg on(int ch, int note, int vel) { return packMessage(144 + ch, note, vel); }
packedMsg off(int ch, int note) { return packMessage(128 + ch, note, 0); }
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
        state.patches[0] = 5;
        state.patches[9] = 0;
        state.selStart = 32;
        state.selEnd = 64;
    }
};

struct Command {
    const char* name;
    std::function<void(Fixture&)> run;
};

const std::vector<Command> kCommands{
    {"Cut", [](Fixture& f) { cutSelection(f.ctx); }},
    {"Paste",
     [](Fixture& f) {
         f.setClip({{0, on(0, 70, 50)}, {100, off(0, 70)}});
         pasteClipboard(f.ctx);
     }},
    {"Paste Transposed",
     [](Fixture& f) {
         f.setClip({{0, on(0, 70, 50)}, {100, off(0, 70)}});
         f.questions.inputAnswers.push_back("12");
         pasteTransposed(f.ctx);
     }},
    {"Paste Changed Volume",
     [](Fixture& f) {
         f.setClip({{0, on(0, 70, 50)}, {100, off(0, 70)}});
         f.questions.inputAnswers.push_back("-20");
         pasteChangedVelocity(f.ctx);
     }},
    {"Delete Pitch Wheel", [](Fixture& f) { deletePitchWheel(f.ctx); }},
    {"Delete Whole Track", [](Fixture& f) { deleteTrack(f.ctx); }},
    {"Edit Drums",
     [](Fixture& f) {
         f.state.curTrack = 9;
         f.shell.onDrumWindow = [&f] { f.state.drumGrid[4][7] = 1; };
         editDrums(f.ctx);
     }},
    {"Keep Take",
     [](Fixture& f) {
         f.setClip({{10, on(2, 50, 90)}, {3000, off(2, 50)}});
         mergeClipboard(f.state, f.questions);
     }},
    {"Patch", [](Fixture& f) { choosePatch(f.ctx, 40); }},
    {"Meter", [](Fixture& f) { f.state.stepsPerMeasure = 24; }},
};

TEST(UndoHistory, UndoWritesTheBytesOfBeforeTheCommandAndRedoThoseOfAfter)
{
    for (const Command& c : kCommands) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        UndoHistory history;
        const Bytes before = encodeSong(f.state);
        SongSnapshot snapshot = takeSnapshot(f.state);
        c.run(f);
        const Bytes after = encodeSong(f.state);
        ASSERT_NE(after, before);
        ASSERT_TRUE(history.record(c.name, std::move(snapshot), f.state));
        EXPECT_EQ(history.undoCaption(), std::string("Undo ") + c.name);

        ASSERT_TRUE(history.undo(f.state));
        EXPECT_EQ(encodeSong(f.state), before);
        EXPECT_EQ(history.redoCaption(), std::string("Redo ") + c.name);
        ASSERT_TRUE(history.redo(f.state));
        EXPECT_EQ(encodeSong(f.state), after);
        ASSERT_TRUE(history.undo(f.state));
        EXPECT_EQ(encodeSong(f.state), before);
        EXPECT_FALSE(history.isModified());
    }
}

TEST(UndoHistory, ACommandThatChangesNothingAddsNoStep)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> setUp, run;
    };
    const auto nothing = [](Fixture&) {};
    const std::vector<Case> cases{
        {"Copy", nothing, [](Fixture& f) { copySelection(f.ctx); }},
        {"Patch", nothing, [](Fixture& f) { choosePatch(f.ctx, 5); }}, // the patch the track has
        {"Paste", // a song one event short of full: the paste of two is refused
         [](Fixture& f) {
             f.setSong(std::vector<SongEvent>(kSongCapacity - 1, SongEvent{0, on(0, 60, 1)}));
             f.setClip({{0, on(0, 70, 50)}, {100, off(0, 70)}});
         },
         [](Fixture& f) { pasteClipboard(f.ctx); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        UndoHistory history;
        const uint64_t version = history.version();
        c.setUp(f);
        SongSnapshot snapshot = takeSnapshot(f.state);
        c.run(f);
        EXPECT_FALSE(history.record(c.name, std::move(snapshot), f.state));
        EXPECT_FALSE(history.canUndo());
        EXPECT_FALSE(history.isModified());
        EXPECT_EQ(history.version(), version);
        EXPECT_EQ(history.undoCaption(), "Undo");
    }
}

/// Runs "Step n" commands that each add one event at time n.
void addSteps(Fixture& f, UndoHistory& history, int from, int to)
{
    for (int n = from; n <= to; ++n) {
        SongSnapshot before = takeSnapshot(f.state);
        f.state.songEvents.push({n, on(0, 60, 1)});
        ASSERT_TRUE(history.record("Step " + std::to_string(n), std::move(before), f.state));
    }
}

TEST(UndoHistory, NamesAndANewStepAfterUndoDropsWhatCouldBeRedone)
{
    Fixture f;
    UndoHistory history;
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoCaption(), "Undo");
    EXPECT_EQ(history.redoCaption(), "Redo");
    EXPECT_FALSE(history.undo(f.state));
    EXPECT_FALSE(history.redo(f.state));

    addSteps(f, history, 1, 3);
    EXPECT_EQ(history.undoName(), "Step 3");
    ASSERT_TRUE(history.undo(f.state));
    ASSERT_TRUE(history.undo(f.state));
    EXPECT_EQ(f.song().size(), 1u);
    EXPECT_EQ(history.undoName(), "Step 1");
    EXPECT_EQ(history.redoName(), "Step 2");

    addSteps(f, history, 7, 7);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.redoName(), "");
    EXPECT_EQ(history.stepCount(), 2u);
    ASSERT_TRUE(history.undo(f.state));
    ASSERT_TRUE(history.undo(f.state));
    EXPECT_TRUE(f.song().empty());
    EXPECT_FALSE(history.canUndo());
    while (history.redo(f.state)) {
    }
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1, on(0, 60, 1)}, {7, on(0, 60, 1)}}));

    history.clear();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_FALSE(history.isModified());
    EXPECT_EQ(f.song().size(), 2u); // clearing forgets, it changes nothing
}

TEST(UndoHistory, KeepsTheLastHundredStepsAndDropsTheOldest)
{
    Fixture f;
    UndoHistory history;
    ASSERT_GE(history.limit(), 100u);
    addSteps(f, history, 1, static_cast<int>(history.limit()) + 5);
    EXPECT_EQ(history.stepCount(), history.limit());
    std::size_t undone = 0;
    while (history.undo(f.state)) {
        ++undone;
    }
    EXPECT_EQ(undone, history.limit());
    // The song of step 5: the first five steps can no longer be taken back.
    EXPECT_EQ(f.song().size(), 5u);
    EXPECT_EQ(history.redoName(), "Step 6");
    // The empty song it started as was its saved state, and is out of reach.
    EXPECT_TRUE(history.isModified());
}

TEST(UndoHistory, TheSongIsModifiedExactlyWhileItDiffersFromTheSavedPoint)
{
    Fixture f;
    UndoHistory history;
    EXPECT_FALSE(history.isModified());

    addSteps(f, history, 1, 2);
    EXPECT_TRUE(history.isModified());
    history.markSaved(); // the file holds steps 1 and 2
    EXPECT_FALSE(history.isModified());

    addSteps(f, history, 3, 3);
    EXPECT_TRUE(history.isModified());
    history.undo(f.state);
    EXPECT_FALSE(history.isModified());
    history.undo(f.state);
    EXPECT_TRUE(history.isModified());
    history.redo(f.state);
    EXPECT_FALSE(history.isModified());

    // A tempo change is no step: modified until the next save, undo or not.
    history.markChanged();
    EXPECT_TRUE(history.isModified());
    history.redo(f.state);
    history.undo(f.state);
    EXPECT_TRUE(history.isModified());
    history.markSaved();
    EXPECT_FALSE(history.isModified());

    // Undo below the save, then a new step: the saved state is out of reach.
    history.undo(f.state);
    addSteps(f, history, 9, 9);
    EXPECT_TRUE(history.isModified());
    history.undo(f.state);
    EXPECT_TRUE(history.isModified());

    history.clear(); // New and Open
    EXPECT_FALSE(history.isModified());
}

TEST(UndoHistory, AStepKeepsOnlyTheEventsInUse)
{
    Fixture f;
    UndoHistory history;
    addSteps(f, history, 1, 10);
    const SongSnapshot s = takeSnapshot(f.state);
    EXPECT_EQ(s.events.capacity(), 10u);
    // Ten steps of 0 to 9 events, also after each snapshot went through undo and redo.
    const std::size_t events = 45 * sizeof(SongEvent);
    EXPECT_LE(history.memoryBytes(), events + 10 * 256);
    while (history.undo(f.state)) {
    }
    while (history.redo(f.state)) {
    }
    EXPECT_LE(history.memoryBytes(), events + 10 * 256);
    EXPECT_EQ(f.song().size(), 10u);
}

TEST(UndoHistory, VersionGrowsWithEveryChange)
{
    Fixture f;
    UndoHistory history;
    std::vector<uint64_t> seen{history.version()};
    const std::vector<std::function<void()>> changes{
        [&] { addSteps(f, history, 1, 1); }, [&] { history.undo(f.state); }, [&] { history.redo(f.state); },
        [&] { history.markChanged(); },      [&] { history.markSaved(); },   [&] { history.clear(); },
    };
    for (const auto& change : changes) {
        change();
        EXPECT_GT(history.version(), seen.back());
        seen.push_back(history.version());
    }
}

} // namespace
} // namespace qw

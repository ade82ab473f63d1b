// The undo history on its own: names, the limit, the saved point, the memory a
// step holds. The commands' steps are in UndoCommandsTest.cpp.

#include "model/UndoHistory.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;

packedMsg on(int ch, int note, int vel) { return packMessage(144 + ch, note, vel); }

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

    // A change the history does not record (a restored recovery copy): modified
    // until the next save, undo or not.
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

TEST(UndoHistory, StepsOfSmallEditsToALargeSongShareWhatTheyLeftAlone)
{
    // A hundred small edits all over a large song (an insert, a removal, a changed event, and
    // one at each end): the history keeps what changed, not a song per step.
    constexpr int kEvents = 1000000;
    Fixture f;
    f.state.songEvents.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        f.state.songEvents.push({i, on(i % 16, i % 128, 1 + i % 127)});
    }
    const std::vector<SongEvent> original = f.song();
    UndoHistory history;
    std::vector<std::vector<SongEvent>> songs{original};
    for (int n = 0; n < 100; ++n) {
        SongSnapshot before = takeSnapshot(f.state);
        std::vector<SongEvent>& song = f.state.songEvents.events();
        const auto at = song.begin() + (n == 0 ? 0 : n == 1 ? static_cast<long>(song.size()) : 9973L * n);
        switch (n % 3) {
        case 0:
            song.insert(at, {at == song.end() ? kEvents : at->time, on(1, 2, 3)});
            break;
        case 1:
            song.erase(at == song.end() ? at - 1 : at);
            break;
        default:
            at->msg = on(5, 6, 7);
            break;
        }
        if (n == 1) {
            f.state.patches[3] = 44;
        }
        ASSERT_TRUE(history.record("Edit", std::move(before), f.state));
        songs.push_back(f.song());
    }
    const std::size_t songBytes = f.state.songEvents.storageBytes();
    EXPECT_LT(history.memoryBytes(), 100 * 512u) << "against " << songBytes << " bytes of the song";

    for (int n = 99; n >= 0; --n) {
        ASSERT_TRUE(history.undo(f.state));
        ASSERT_EQ(f.song(), songs[static_cast<std::size_t>(n)]) << "undo to " << n;
    }
    EXPECT_EQ(f.state.patches[3], 0);
    while (history.redo(f.state)) {
    }
    EXPECT_EQ(f.song(), songs.back());
    EXPECT_EQ(f.state.patches[3], 44);
    EXPECT_LT(history.memoryBytes(), 100 * 512u);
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

// A song far beyond the sizes of hand-played songs, through the commands a user gives it:
// Open, Play, Cut and Paste, Undo and Redo, Save.

#include "commands/EditCommands.h"
#include "commands/FileCommands.h"
#include "commands/History.h"
#include "commands/Playing.h"
#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qw {
namespace {

using test::Bytes;
using test::Fixture;
using test::TempDir;

TEST(LargeSong, AMillionEventsOpenPlayAreEditedUndoneAndSavedByteForByte)
{
    constexpr int kEvents = 1000000;
    TempDir dir;
    const std::string path = dir.path("large.mid");
    Bytes original;
    {
        Fixture writer;
        writer.state.songEvents.reserve(kEvents);
        for (int i = 0; i < kEvents; ++i) {
            const int channel = (i / 2) % 4;
            writer.state.songEvents.push(
                {i * 2, packMessage((i % 2 == 0 ? 0x90 : 0x80) + channel, 40 + (i / 8) % 40, i % 2 == 0 ? 90 : 0)});
        }
        original = encodeSong(writer.state);
        test::writeFileBytes(path, original);
    }

    Fixture f;
    ASSERT_TRUE(openSongFile(f.ctx, path));
    ASSERT_EQ(f.state.songEvents.count(), kEvents);
    const std::vector<SongEvent> opened = f.song();

    playSong(f.ctx);
    // Every event of the song is queued, after the programs and the releases at the end.
    EXPECT_GE(f.engine.queue.size(), static_cast<std::size_t>(kEvents));
    stopPlay(f.ctx);

    // Cut measure 3 of track 1 and paste it at measure 200.
    f.roll.selection() = {64, 95, true};
    cutSelection(f.ctx);
    ASSERT_GT(f.state.clipEvents.count(), 0);
    f.roll.selection().start = 32 * 200;
    pasteClipboard(f.ctx);
    ASSERT_EQ(f.state.songEvents.count(), kEvents);
    const std::vector<SongEvent> edited = f.song();
    EXPECT_NE(edited, opened);

    undoStep(f.ctx);
    undoStep(f.ctx);
    EXPECT_EQ(f.song(), opened);
    redoStep(f.ctx);
    redoStep(f.ctx);
    EXPECT_EQ(f.song(), edited);
    undoStep(f.ctx);
    undoStep(f.ctx);
    // The two steps keep the measures they changed, not two more songs.
    EXPECT_LT(f.ctx.session.history.memoryBytes(), kEvents * sizeof(SongEvent) / 100);

    saveSong(f.ctx);
    EXPECT_TRUE(f.questions.messages().empty());
    EXPECT_EQ(test::readFileBytes(path), original);
}

} // namespace
} // namespace qw

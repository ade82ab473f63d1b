/*
 * Covers the list of recently used songs and the opening of a song from it. The list functions
 * take a list and return the changed one, so the first test feeds each result into the next call.
 * Opening a song reports its outcome as opened, refused, kept or missing, and the tests check for
 * each outcome which song is loaded afterwards.
 */
#include "commands/RecentSongs.h"

#include "files/FileBrowsing.h"
#include "smf/SmfTestSupport.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using test::TempDir;

TEST(RecentSongs, NewestFirstEachOnceAtMostEight)
{
    std::vector<std::string> recent;
    // Ten songs go in and the list holds eight, so 1 and 2, the oldest, drop out and 3 is last.
    for (int i = 1; i <= 10; ++i) {
        recent = withRecentSong(recent, "/songs/" + std::to_string(i) + ".mid");
    }
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent.front(), "/songs/10.mid");
    EXPECT_EQ(recent.back(), "/songs/3.mid");

    // Opening one of them again moves it to the front and nothing drops out.
    recent = withRecentSong(recent, "/songs/5.mid");
    ASSERT_EQ(recent.size(), 8u);
    EXPECT_EQ(recent[0], "/songs/5.mid");
    EXPECT_EQ(recent[1], "/songs/10.mid");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/songs/5.mid"), 1);

    // A name relative to the current folder, or with "..", is kept as the file's whole path.
    recent = withRecentSong(recent, "noname.mid");
    EXPECT_EQ(recent[0], cleanAbsolutePath("noname.mid"));
    // The path is cleaned before it is compared, so it matches the entry already there and moves
    // it to the front instead of adding a second one.
    recent = withRecentSong(recent, "/songs/x/../10.mid");
    EXPECT_EQ(recent[0], "/songs/10.mid");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "/songs/10.mid"), 1);

    EXPECT_EQ(withoutRecentSong({"/a.mid", "/b.mid", "/c.mid"}, "/b.mid"),
              (std::vector<std::string>{"/a.mid", "/c.mid"}));
}

TEST(RecentSongs, OpeningOneOpensItAsOpenDoes)
{
    Fixture f;
    TempDir dir;
    const std::string path = dir.path("song.mid");
    // A track with a single note start after a delay of 5, which is expected below as a song event
    // at time 5.
    test::writeFileBytes(path, test::cat({test::header(), test::track({0x05, 0x92, 0x40, 0x50})}));
    EXPECT_EQ(openRecentSong(f.ctx, path), RecentSongOpened::Opened);
    EXPECT_EQ(f.state.songFileName, path);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{5, packMessage(0x92, 0x40, 0x50)}}));
    EXPECT_EQ(f.shell.songFilesUsed, std::vector<std::string>{path});
    EXPECT_TRUE(f.questions.asked.empty());

    // One the reader refuses gives the reader's message, and the song stays.
    const std::string broken = dir.path("broken.mid");
    // Two bytes are too short for a MIDI file header, so the reader has to refuse the file.
    test::writeFileBytes(broken, {0x00, 0x01});
    EXPECT_EQ(openRecentSong(f.ctx, broken), RecentSongOpened::Refused);
    EXPECT_EQ(f.state.songFileName, path);
    ASSERT_EQ(f.questions.messages().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the rest open.
    EXPECT_EQ(f.questions.messages()[0].rfind("This file is not compatable with qwertone.", 0), 0u);
}

TEST(RecentSongs, AChangedSongIsOfferedForSavingFirstAndCancelKeepsIt)
{
    Fixture f;
    TempDir dir;
    const std::string path = dir.path("song.mid");
    test::writeFileBytes(path, test::cat({test::header(), test::track({0x05, 0x92, 0x40, 0x50})}));
    f.setSong({{0, packMessage(0x90, 60, 100)}});
    f.state.songFileName = "old.mid";
    // Marks the song as having unsaved changes, which is what makes the opening ask first.
    f.ctx.session.history.markChanged();
    f.questions.saveAnswers = {SaveChoice::Cancel};
    EXPECT_EQ(openRecentSong(f.ctx, path), RecentSongOpened::Kept);
    EXPECT_EQ(f.state.songFileName, "old.mid");
    EXPECT_EQ(f.song().size(), 1u);

    // The same call again with another answer: the cancelled attempt left the song marked as
    // changed, so the question comes again.
    f.questions.saveAnswers = {SaveChoice::Discard};
    EXPECT_EQ(openRecentSong(f.ctx, path), RecentSongOpened::Opened);
    EXPECT_EQ(f.state.songFileName, path);
}

TEST(RecentSongs, OneThatIsGoneIsReportedAndChangesNothing)
{
    TempDir dir;
    // A folder with a song's name shows that the path merely existing is not enough; it is
    // reported like a deleted file.
    std::filesystem::create_directory(dir.path("now a folder.mid"));
    for (const std::string& path : {dir.path("deleted.mid"), dir.path("now a folder.mid")}) {
        SCOPED_TRACE(path);
        Fixture f;
        f.setSong({{0, packMessage(0x90, 60, 100)}});
        f.state.songFileName = "old.mid";
        EXPECT_EQ(openRecentSong(f.ctx, path), RecentSongOpened::Missing);
        EXPECT_EQ(f.questions.messages(),
                  std::vector<std::string>{"The song \"" + path +
                                           "\" no longer exists; it has been removed from the recent songs."});
        EXPECT_EQ(f.state.songFileName, "old.mid");
        EXPECT_EQ(f.song().size(), 1u);
        // A failed opening must not be passed on as a use of the file.
        EXPECT_TRUE(f.shell.songFilesUsed.empty());
    }
}

} // namespace
} // namespace qw

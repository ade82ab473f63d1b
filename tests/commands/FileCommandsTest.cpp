#include "commands/FileCommands.h"
#include "commands/FileBrowsing.h"
#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qw {
namespace {

using test::Bytes;
using test::Fixture;
using test::TempDir;

const std::vector<SongEvent> kOldSong{{0, packMessage(0x90, 60, 100)}, {400, packMessage(0x80, 60, 0)}};

/// A fixture with a song that is not empty, a name and a status line already shown.
struct Commands : Fixture {
    TempDir dir;
    Commands()
    {
        setSong(kOldSong);
        state.songFileName = "old.mid";
        shell.caption = "qwertone: old.mid";
        shell.status = "Filename: old.mid";
    }
};

TEST(FileOpen, CancelChangesNothingButRedraws)
{
    Commands f;
    f.questions.browseAnswers = {""};
    const int drawn = f.shell.rollChangedCount;
    openSong(f.ctx);
    ASSERT_EQ(f.questions.asked.size(), 1u);
    EXPECT_EQ(f.questions.asked[0].text, "Open");
    EXPECT_EQ(f.questions.asked[0].title, "*.mid"); // the pattern
    EXPECT_EQ(f.song(), kOldSong);
    EXPECT_EQ(f.state.songFileName, "old.mid");
    EXPECT_EQ(f.shell.caption, "qwertone: old.mid");
    EXPECT_GT(f.shell.rollChangedCount, drawn);
}

TEST(FileOpen, ReadsTheFileAndTakesItsName)
{
    Commands f;
    const std::string path = f.dir.path("new.mid");
    const Bytes file = test::cat({test::header(), test::track({0x05, 0x92, 0x40, 0x50})});
    test::writeFileBytes(path, file);
    f.questions.browseAnswers = {path};
    const int drawn = f.shell.rollChangedCount;
    openSong(f.ctx);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{5, packMessage(0x92, 0x40, 0x50)}}));
    EXPECT_EQ(f.state.songFileName, path);
    EXPECT_EQ(f.shell.caption, "qwertone: " + path);
    EXPECT_EQ(f.shell.status, "Filename: " + path);
    EXPECT_GT(f.shell.rollChangedCount, drawn);
    EXPECT_EQ(f.shell.tempoChangedCount, 1) << "the tempo bar shows the song's tempo";
    EXPECT_EQ(f.shell.songFilesUsed, std::vector<std::string>{path}); // the newest recent song
}

TEST(FileOpen, AFileThatCannotBeReadKeepsTheOldNameSoSaveCannotOverwriteIt)
{
    Commands f;
    const std::string path = f.dir.path("broken.mid");
    const Bytes broken{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x40, 0x00, 0x90};
    test::writeFileBytes(path, broken);
    f.questions.browseAnswers = {path};
    const int drawn = f.shell.rollChangedCount;
    openSong(f.ctx);
    ASSERT_EQ(f.questions.messages().size(), 1u);
    EXPECT_EQ(f.questions.messages()[0].rfind("This file is not compatable with qwertone.", 0), 0u);
    EXPECT_EQ(f.song(), kOldSong);
    EXPECT_EQ(f.state.songFileName, "old.mid");
    EXPECT_EQ(f.shell.caption, "qwertone: old.mid");
    EXPECT_EQ(f.shell.status, "Filename: old.mid");
    EXPECT_GT(f.shell.rollChangedCount, drawn);
    EXPECT_EQ(f.shell.tempoChangedCount, 0);
    EXPECT_EQ(f.shell.meterChangedCount, 0);
    EXPECT_EQ(test::readFileBytes(path), broken);
    EXPECT_TRUE(f.shell.songFilesUsed.empty());
}

TEST(FileSave, WritesUnderTheSongsNameRelativeToTheCurrentDirectory)
{
    Commands f;
    f.state.songFileName = "noname.mid";
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(f.dir.dir().c_str()), 0);
    saveSong(f.ctx);
    ASSERT_EQ(chdir(here), 0);
    free(here);
    EXPECT_TRUE(f.questions.asked.empty()); // no dialog
    EXPECT_EQ(f.shell.status, "File saved.");
    // The recent song is the file itself, wherever the program is later.
    EXPECT_EQ(f.shell.songFilesUsed, std::vector<std::string>{f.dir.path("noname.mid")});
    Fixture back;
    ASSERT_TRUE(openSongFile(back.ctx, f.dir.path("noname.mid")));
    EXPECT_EQ(back.song(), kOldSong);
}

TEST(FileSave, AFailureSaysWhyAndChangesNothing)
{
    Commands f;
    f.state.songFileName = f.dir.path("missing/song.mid");
    saveSong(f.ctx);
    EXPECT_EQ(f.questions.messages(),
              std::vector<std::string>{"The song could not be saved as " + f.dir.path("missing/song.mid") +
                                       ": No such file or directory."});
    EXPECT_EQ(f.shell.status, "Filename: old.mid");
    EXPECT_EQ(f.shell.caption, "qwertone: old.mid");
    EXPECT_EQ(f.state.songFileName, f.dir.path("missing/song.mid"));
    EXPECT_EQ(f.song(), kOldSong);
    EXPECT_TRUE(f.shell.songFilesUsed.empty());
}

TEST(FileSave, OntoAFileTheUserMayNotWriteFailsLikeAnyFailedSave)
{
    Commands f;
    const std::string path = f.dir.path("song.mid");
    test::writeFileBytes(path, {1, 2, 3});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    f.state.songFileName = path;
    // What the user sees, sent back from the user's process (see asOrdinaryUser).
    const std::string seen = test::asOrdinaryUser(f.dir.dir(), [&] {
        saveSong(f.ctx);
        std::string out;
        for (const std::string& m : f.questions.messages()) {
            out += m + "\n";
        }
        return out + f.shell.status + "\n" + f.shell.caption;
    });
    EXPECT_EQ(seen,
              "The song could not be saved as " + path + ": Permission denied.\nFilename: old.mid\nqwertone: old.mid");
    EXPECT_EQ(test::readFileBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(f.dir.entries(), std::vector<std::string>{"song.mid"});
}

TEST(FileSaveAs, SavesThenTakesTheName)
{
    Commands f;
    const std::string path = f.dir.path("as.mid");
    f.questions.browseAnswers = {path};
    saveSongAs(f.ctx);
    EXPECT_EQ(f.questions.asked[0].text, "Save as");
    EXPECT_EQ(f.questions.asked[0].title, "*.mid");
    EXPECT_EQ(f.shell.statusHistory, (std::vector<std::string>{"File saved.", "Filename: " + path}));
    EXPECT_EQ(f.state.songFileName, path);
    EXPECT_EQ(f.shell.caption, "qwertone: " + path);
    EXPECT_EQ(test::readFileBytes(path).size(), 89u + 8u + 1u);
    EXPECT_EQ(f.shell.songFilesUsed, std::vector<std::string>{path});
}

TEST(FileSaveAs, OpenAndSaveAsBrowseForSongsFromTheSongsOwnFile)
{
    Commands f;
    f.questions.browseAnswers = {"", "", "", ""};
    saveSongAs(f.ctx);
    f.state.songFileName = "noname.mid"; // never saved nor opened: nothing to suggest
    openSong(f.ctx);
    f.state.songFileName = f.dir.path("songs/../tune.mid");
    saveSongAs(f.ctx);
    openSong(f.ctx);
    ASSERT_EQ(f.questions.browsed.size(), 4u);
    const std::string here = cleanAbsolutePath(".");
    const std::string suggested[] = {here + "/old.mid", "", f.dir.path("tune.mid"), f.dir.path("tune.mid")};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.questions.browsed[i].purpose, BrowsePurpose::Song);
        EXPECT_EQ(f.questions.browsed[i].patterns, std::vector<std::string>{"*.mid"});
        EXPECT_EQ(f.questions.browsed[i].suggestion, suggested[i]) << i;
    }
}

TEST(FileSaveAs, CancelOrFailureChangesNothing)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "failure");
        Commands f;
        f.questions.browseAnswers = {cancel ? std::string() : f.dir.path("missing/x.mid")};
        saveSongAs(f.ctx);
        EXPECT_TRUE(f.shell.statusHistory.empty());
        EXPECT_EQ(f.shell.caption, "qwertone: old.mid");
        EXPECT_EQ(f.state.songFileName, "old.mid");
        EXPECT_EQ(f.questions.messages().size(), cancel ? 0u : 1u);
        EXPECT_EQ(f.dir.entries(), std::vector<std::string>{});
        EXPECT_TRUE(f.shell.songFilesUsed.empty());
    }
}

} // namespace
} // namespace qw

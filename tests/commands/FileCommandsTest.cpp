/*
 * Runs the open, save and save-as commands against faked dialogs and a faked window, with real
 * files in a temporary directory. A test queues its answers in questions before calling a command,
 * because the dialogs take them in order while the command runs. The checks then read what the
 * command left behind: the song and its name, the caption, status and counters in shell, the
 * dialogs recorded in questions, and the bytes on disk. Cancelled and failed commands are judged
 * by those same values staying as they were set up.
 */
#include "commands/FileCommands.h"
#include "files/FileBrowsing.h"
#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <filesystem>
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
        // These values are set by hand and no old.mid is written, so a test that finds them
        // unchanged knows the command left them alone.
        setSong(kOldSong);
        state.songFileName = "old.mid";
        shell.caption = "qwertone: old.mid";
        // Assigned directly, which adds nothing to statusHistory; the save-as tests rely on that
        // history starting empty.
        shell.status = "Filename: old.mid";
    }
};

TEST(FileOpen, CancelChangesNothingButRedraws)
{
    Commands f;
    f.questions.browseAnswers = {""};
    // Counted after the fixture is built, so redraws from setting up the song cannot pass for the
    // one openSong owes.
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
    // One event: delta 5, then note-on 0x92 with note 0x40 and velocity 0x50. With this header a
    // tick comes out as one millisecond, so the event is expected at time 5.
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
    // A track chunk with no file header before it, declaring 0x40 = 64 bytes of data while two
    // follow.
    const Bytes broken{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x40, 0x00, 0x90};
    test::writeFileBytes(path, broken);
    f.questions.browseAnswers = {path};
    const int drawn = f.shell.rollChangedCount;
    openSong(f.ctx);
    ASSERT_EQ(f.questions.messages().size(), 1u);
    // rfind with position 0 matches at the start or not at all, so this checks the prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(f.questions.messages()[0].rfind("This file is not compatable with qwertone.", 0), 0u);
    EXPECT_EQ(f.song(), kOldSong);
    EXPECT_EQ(f.state.songFileName, "old.mid");
    EXPECT_EQ(f.shell.caption, "qwertone: old.mid");
    EXPECT_EQ(f.shell.status, "Filename: old.mid");
    EXPECT_GT(f.shell.rollChangedCount, drawn);
    EXPECT_EQ(f.shell.tempoChangedCount, 0);
    EXPECT_EQ(f.shell.meterChangedCount, 0);
    // The refused file must also survive the attempt to open it byte for byte.
    EXPECT_EQ(test::readFileBytes(path), broken);
    EXPECT_TRUE(f.shell.songFilesUsed.empty());
}

TEST(FileSave, WritesUnderTheSongsNameRelativeToTheCurrentDirectory)
{
    Commands f;
    f.state.songFileName = "noname.mid";
    // Given a null buffer, getcwd allocates the string itself, which is why it is released with
    // free below.
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(f.dir.dir().c_str()), 0);
    saveSong(f.ctx);
    // The current directory belongs to the whole process, so it is restored before the checks; a
    // later test that resolves relative names would otherwise start from the temporary directory.
    ASSERT_EQ(chdir(here), 0);
    free(here);
    EXPECT_TRUE(f.questions.asked.empty()); // no dialog
    EXPECT_EQ(f.shell.status, "File saved.");
    // The recent song is the file itself, wherever the program is later.
    EXPECT_EQ(f.shell.songFilesUsed, std::vector<std::string>{f.dir.path("noname.mid")});
    // A second fixture reads the file back, so the comparison covers what reached the disk and not
    // the song still in memory.
    Fixture back;
    ASSERT_TRUE(openSongFile(back.ctx, f.dir.path("noname.mid")));
    EXPECT_EQ(back.song(), kOldSong);
}

TEST(FileSave, AFailureSaysWhyAndChangesNothing)
{
    Commands f;
    // The directory "missing" is never created, so the write fails with the system's "No such file
    // or directory" text, which the message must carry.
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
    // Mode 0444 takes away write permission even from the owner. Root ignores these bits, hence
    // the save below runs as an ordinary user.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    f.state.songFileName = path;
    // What the user sees, sent back from the user's process (see asOrdinaryUser).
    const std::string seen = test::asOrdinaryUser(f.dir.dir(), [&] {
        saveSong(f.ctx);
        // Messages, status and caption are joined into one string because the return value is what
        // crosses back between the processes.
        std::string out;
        for (const std::string& m : f.questions.messages()) {
            out += m + "\n";
        }
        return out + f.shell.status + "\n" + f.shell.caption;
    });
    EXPECT_EQ(seen,
              "The song could not be saved as " + path + ": Permission denied.\nFilename: old.mid\nqwertone: old.mid");
    EXPECT_EQ(test::readFileBytes(path), (Bytes{1, 2, 3}));
    // A single entry shows that the failed save left no temporary file beside the song.
    EXPECT_EQ(f.dir.entries(), std::vector<std::string>{"song.mid"});
}

/// A file as a sequencer writes it: a tempo chunk with three tempo changes and
/// lyrics, and a chunk of notes.
Bytes foreignFile()
{
    using test::track;
    // Division 480. The first track sets 500000 us a quarter at tick 0, then 400000, 333333 and
    // 300000 at ticks 96, 192 and 288. The second holds note 60 from tick 0 to 480, as the delta
    // 0x83 0x60 is 3 x 128 + 96.
    return test::cat({test::header(1, 2, 480),
                      track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x05, 0x02, 'l', 'a', 0x60, 0xFF,
                             0x51, 0x03, 0x06, 0x1A, 0x80, 0x60, 0xFF, 0x51, 0x03, 0x05, 0x16, 0x15, 0x60, 0xFF, 0x51,
                             0x03, 0x04, 0x93, 0xE0, 0x00, 0xFF, 0x2F, 0x00}),
                      track({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})});
}

TEST(FileSave, TheFirstSaveOntoAFileFromAnotherProgramAsksNamingWhatItDrops)
{
    struct Case {
        const char* name;
        // Answers to the save question, in the order it is asked; choosing the song's own name in
        // Save As brings the question back, so those cases need two.
        std::vector<SaveOntoChoice> answers;
        std::vector<std::string> browsed; ///< names given to Save As
        bool originalReplaced;
        std::string savedAs; ///< the song's name afterwards: empty for the original
    };
    const std::vector<Case> cases{
        {"Save", {SaveOntoChoice::Save}, {}, true, ""},
        {"Cancel", {SaveOntoChoice::Cancel}, {}, false, ""},
        {"Save As another name", {SaveOntoChoice::SaveAs}, {"copy.mid"}, false, "copy.mid"},
        {"Save As the same name asks again", {SaveOntoChoice::SaveAs, SaveOntoChoice::Cancel}, {"song.mid"}, false,
         ""},
        {"Save As the same name, then Save As…, then another name",
         {SaveOntoChoice::SaveAs, SaveOntoChoice::SaveAs},
         {"song.mid", "copy.mid"},
         false,
         "copy.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands f;
        const std::string path = f.dir.path("song.mid");
        test::writeFileBytes(path, foreignFile());
        ASSERT_TRUE(openSongFile(f.ctx, path));
        // Drops whatever opening the file recorded, so that asked[0] below is the first dialog of
        // the save.
        f.questions.asked.clear();
        f.questions.saveOntoAnswers.assign(c.answers.begin(), c.answers.end());
        for (const std::string& name : c.browsed) {
            f.questions.browseAnswers.push_back(f.dir.path(name));
        }
        saveSong(f.ctx);
        // Empty queues prove that the whole scripted exchange took place, with no answer left
        // over.
        EXPECT_TRUE(f.questions.saveOntoAnswers.empty());
        EXPECT_TRUE(f.questions.browseAnswers.empty());
        ASSERT_FALSE(f.questions.asked.empty());
        EXPECT_EQ(f.questions.asked[0].kind, "saveonto");
        // The count of 3 leaves out the tempo at tick 0, which is where the song starts and not a
        // change.
        EXPECT_EQ(f.questions.asked[0].text,
                  path + " was written by another program. Saving it here keeps every note and controller but merges "
                         "its 2 track chunks into one and drops its lyrics and its 3 tempo changes.");
        // The comparison yields true when the bytes differ, which must match whether this case
        // replaces the original.
        EXPECT_EQ(test::readFileBytes(path) != foreignFile(), c.originalReplaced);
        const std::string name = c.savedAs.empty() ? path : f.dir.path(c.savedAs);
        EXPECT_EQ(f.state.songFileName, name);
        if (!c.savedAs.empty()) {
            EXPECT_TRUE(std::filesystem::exists(name));
        }

        // Once saved in the program's form, the song's file is its own: no more questions.
        const std::size_t asked = f.questions.asked.size();
        // After a cancel the file is still the other program's and another save would ask again,
        // so those cases stop here.
        if (c.originalReplaced || !c.savedAs.empty()) {
            saveSong(f.ctx);
            EXPECT_EQ(f.questions.asked.size(), asked);
            Commands again;
            ASSERT_TRUE(openSongFile(again.ctx, name));
            EXPECT_EQ(again.song(), f.song());
            // Tick 480 after 96 ticks each at 500000, 400000 and 333333 us a quarter
            // and 192 at 300000: 100 + 80 + 66.67 + 120 ms.
            EXPECT_EQ(again.song(), (std::vector<SongEvent>{{0, packMessage(0x90, 60, 64)},
                                                             {367, packMessage(0x80, 60, 0)}}));
            // Saving from a fresh fixture shows that the file itself is recognised as the
            // program's own, without memory of the earlier answer.
            saveSong(again.ctx);
            EXPECT_TRUE(again.questions.asked.empty());
        }
    }
}

TEST(FileSaveAs, SavesThenTakesTheName)
{
    Commands f;
    const std::string path = f.dir.path("as.mid");
    f.questions.browseAnswers = {path};
    saveSongAs(f.ctx);
    EXPECT_EQ(f.questions.asked[0].text, "Save as");
    EXPECT_EQ(f.questions.asked[0].title, "*.mid");
    // The order matters: success is reported first, and the new name is shown after it.
    EXPECT_EQ(f.shell.statusHistory, (std::vector<std::string>{"File saved.", "Filename: " + path}));
    EXPECT_EQ(f.state.songFileName, path);
    EXPECT_EQ(f.shell.caption, "qwertone: " + path);
    EXPECT_EQ(test::readFileBytes(path).size(), 89u + 8u + 1u);
    EXPECT_EQ(f.shell.songFilesUsed, std::vector<std::string>{path});
}

TEST(FileSaveAs, OpenAndSaveAsBrowseForSongsFromTheSongsOwnFile)
{
    Commands f;
    // Four cancelled dialogs, so the name changes only where the test sets it and each suggestion
    // can be traced to it.
    f.questions.browseAnswers = {"", "", "", ""};
    saveSongAs(f.ctx);
    f.state.songFileName = "noname.mid"; // never saved nor opened: nothing to suggest
    openSong(f.ctx);
    // The ".." must be folded away in the suggestion, giving tune.mid directly in the temporary
    // directory, although "songs" is never created.
    f.state.songFileName = f.dir.path("songs/../tune.mid");
    saveSongAs(f.ctx);
    openSong(f.ctx);
    ASSERT_EQ(f.questions.browsed.size(), 4u);
    const std::string here = cleanAbsolutePath(".");
    // In call order: the relative old.mid made absolute, nothing for noname.mid, then the cleaned
    // path for both save as and open.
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
        // A cancel is silent, while a failed write gives one message; neither touches the status
        // line.
        EXPECT_EQ(f.questions.messages().size(), cancel ? 0u : 1u);
        // An empty directory shows that the failure neither created "missing" nor left a partial
        // file.
        EXPECT_EQ(f.dir.entries(), std::vector<std::string>{});
        EXPECT_TRUE(f.shell.songFilesUsed.empty());
    }
}

} // namespace
} // namespace qw

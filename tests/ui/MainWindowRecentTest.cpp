// File > Recent Songs: the songs opened and saved, newest first, and choosing one.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "smf/SongFile.h"
#include "ui/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

/// Song files in a fresh folder.
struct Songs {
    // The folder and its songs are deleted with this object, so it must outlive every window that
    // opens them.
    QTemporaryDir dir;
    // Only builds the full name and creates nothing, so it also serves for expected captions such
    // as "kept && played.mid", for which no file exists.
    std::string path(const std::string& name) const
    {
        return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    // Writes a song of one note through a harness of its own, leaving the window under test alone.
    // The choice of note lets a test recognise the song on the roll.
    std::string make(const std::string& name, int note = 60) const
    {
        MainWindowHarness writer;
        writer.setSong({{0, packMessage(144, note, 100)}, {400, packMessage(144, note, 0)}});
        EXPECT_TRUE(writeSongFile(writer.state, path(name)));
        return path(name);
    }
};

/// The captions of File > Recent Songs, separator and Clear left out.
std::vector<std::string> recentCaptions(const MainWindowHarness& m)
{
    std::vector<std::string> out;
    for (QAction* a : m.find<QMenu>("mnufilerecent")->actions()) {
        if (!a->isSeparator() && a->objectName() != QStringLiteral("mnufilerecentclear")) {
            out.push_back(a->text().toStdString());
        }
    }
    return out;
}

TEST(MainWindowRecent, SongsOpenedAndSavedComeFirstOnceAndEightAtMost)
{
    Songs songs;
    QTemporaryDir settingsDir;
    const QString settingsPath = settingsDir.filePath(QStringLiteral("qwertone.conf"));
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i) {
        paths.push_back(songs.make("song" + std::to_string(i) + ".mid"));
    }
    {
        // The block stands for a first run of the program: window and store are gone at its end,
        // before a second store reads the same file.
        SettingsStore store(settingsPath);
        MainWindowHarness m(false);
        // The store is handed over before startUp(), here and in the second run, where the saved
        // songs must show right after the start.
        m.window->keepSettingsIn(store);
        m.startUp();
        EXPECT_TRUE(recentCaptions(m).empty());
        EXPECT_FALSE(m.action("mnufilerecentclear")->isEnabled());

        m.window->openFile(paths[0]); // as the command line's song is opened
        for (int i = 1; i < 8; ++i) {
            m.questions.browseAnswers.push_back(paths[static_cast<std::size_t>(i)]);
            m.action("mnufileopen")->trigger();
        }
        // Eight songs, 0 to 7, are listed by now. Saving under the ninth name pushes out the
        // oldest, song 0, so the list runs from song 8 down to song 1.
        m.questions.browseAnswers.push_back(paths[8]);
        m.action("mnufilesaveas")->trigger();
        m.action("mnufilesave")->trigger(); // the same song again: no second entry
        const std::vector<std::string> captions = recentCaptions(m);
        ASSERT_EQ(captions.size(), 8u);
        EXPECT_EQ(captions[0], "&1 " + paths[8]);
        EXPECT_EQ(captions[1], "&2 " + paths[7]);
        EXPECT_EQ(captions[7], "&8 " + paths[1]);
        EXPECT_TRUE(m.action("mnufilerecentclear")->isEnabled());
    }
    // The next run finds them in the same order.
    SettingsStore store(settingsPath);
    MainWindowHarness m(false);
    m.window->keepSettingsIn(store);
    m.startUp();
    EXPECT_EQ(recentCaptions(m).size(), 8u);
    EXPECT_EQ(recentCaptions(m)[0], "&1 " + paths[8]);

    m.action("mnufilerecentclear")->trigger();
    settle();
    EXPECT_TRUE(recentCaptions(m).empty());
    store.flush();
    // A fresh store reads the file itself, which shows that Clear reached the disk and not just
    // the menu; flush() has to come first.
    EXPECT_TRUE(SettingsStore(settingsPath).values().list(Setting::RecentSongs).empty());
}

TEST(MainWindowRecent, ChoosingOneOpensItAndOneThatIsGoneLeavesTheList)
{
    Songs songs;
    const std::string kept = songs.make("kept & played.mid", 64);
    const std::string gone = songs.make("gone.mid");
    const std::string other = songs.make("other.mid");
    MainWindowHarness m;
    // The last one opened is listed first: other, gone, kept.
    for (const std::string& p : {kept, gone, other}) {
        m.window->openFile(p);
    }
    // A "&" in a name is shown as it is, not taken as an access key.
    EXPECT_EQ(recentCaptions(m)[2], "&3 " + songs.path("kept && played.mid"));

    // Object names count from 0 while captions count from 1, so "mnufilerecent2" is the item "&3",
    // the kept song. Opening it moves it to the top.
    m.find<QAction>("mnufilerecent2")->trigger();
    settle();
    EXPECT_EQ(m.state.songFileName, kept);
    // Qt shows "[*]" in a title as an asterisk only while the window is marked as modified, so the
    // raw title contains it even for an unchanged song.
    EXPECT_EQ(m.window->windowTitle().toStdString(), "qwertone: " + kept + "[*]"); // not marked
    EXPECT_FALSE(m.window->isWindowModified());
    // Key 64 is drawn in row 128 - 64 = 64. The other two songs use key 60, so this pixel tells
    // that the right song was loaded.
    EXPECT_EQ(m.window->roll().image().pixel(3, 128 - 64), kDarkGreen);
    EXPECT_EQ(recentCaptions(m),
              (std::vector<std::string>{"&1 " + songs.path("kept && played.mid"), "&2 " + other, "&3 " + gone}));
    EXPECT_TRUE(m.questions.asked.empty());

    QFile::remove(QString::fromStdString(gone));
    // The same position now holds the deleted song, which moved down to third place when the kept
    // one went to the top.
    m.find<QAction>("mnufilerecent2")->trigger();
    settle();
    EXPECT_EQ(m.questions.messages(),
              std::vector<std::string>{"The song \"" + gone +
                                       "\" no longer exists; it has been removed from the recent songs."});
    EXPECT_EQ(m.state.songFileName, kept);
    EXPECT_EQ(recentCaptions(m), (std::vector<std::string>{"&1 " + songs.path("kept && played.mid"), "&2 " + other}));
}

} // namespace
} // namespace qw

// The file browser as the window's commands use it: each command starts where its file is, none
// inherits another one's file, and Enter on a folder opens it.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "smf/SongFile.h"
#include "ui/FileBrowser.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

/// The scripted questions, with the program's own file browser for the files and `user` at it.
class BrowsingQuestions : public ScriptedQuestions {
public:
    std::function<void(FileBrowser&)> user;

    std::string browseFile(const BrowseRequest& request) override
    {
        browsed.push_back(request);
        if (browser_ == nullptr) {
            browser_ = std::make_unique<FileBrowser>(*this);
        }
        QTimer::singleShot(0, browser_.get(), [this] {
            const auto act = std::exchange(user, {});
            if (act) {
                act(*browser_);
            }
            if (browser_->isVisible()) {
                ADD_FAILURE() << "the browser is still shown";
                browser_->cancelButton()->click();
            }
        });
        return browser_->browseFile(request);
    }

private:
    std::unique_ptr<FileBrowser> browser_;
};

int rowOf(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            return i;
        }
    }
    return -1;
}

void makeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// songs/song.mid, the song the window has open; fonts/Piano.sf2, the soundfont in use, and
// fonts/strings/Strings.sf2.
struct BrowsingWindow {
    QTemporaryDir tmp;
    QString songs = QDir::cleanPath(tmp.path()) + "/songs";
    QString fonts = QDir::cleanPath(tmp.path()) + "/fonts";
    ProgramState state;
    Session session;
    FakeEngine engine;
    BrowsingQuestions questions;
    std::unique_ptr<MainWindow> window;

    BrowsingWindow()
    {
        QDir(tmp.path()).mkpath("songs");
        QDir(tmp.path()).mkpath("fonts/strings");
        makeFile(fonts + "/Piano.sf2", "RIFF piano");
        makeFile(fonts + "/strings/Strings.sf2", "RIFF strings");
        engine.soundfontPath = (fonts + "/Piano.sf2").toStdString();
        window = std::make_unique<MainWindow>(state, session, engine, questions);
        window->startUp();
        settle();
        ProgramState song;
        song.quarterMs = 8 * 50;
        song.stepsPerMeasure = 32;
        song.songEvents.push({0, packMessage(0x90, 60, 100)});
        song.songEvents.push({400, packMessage(0x80, 60, 0)});
        EXPECT_TRUE(writeSongFile(song, songPath()));
        window->openFile(songPath());
    }
    ~BrowsingWindow()
    {
        window.reset();
        settle();
    }
    std::string songPath() const { return (songs + "/song.mid").toStdString(); }
    void trigger(const char* item) { window->findChild<QAction*>(QString::fromLatin1(item))->trigger(); }
};

TEST(MainWindowBrowse, EachCommandStartsAtItsOwnFileAndEnterOpensAFolder)
{
    BrowsingWindow m;
    const QString strings = m.fonts + "/strings/Strings.sf2";

    // Midi > Soundfont…: at the soundfont in use; Enter on a folder's name opens the folder.
    m.questions.user = [&](FileBrowser& b) {
        EXPECT_EQ(b.folderPath(), m.fonts);
        EXPECT_EQ(b.nameBox()->text(), m.fonts + "/Piano.sf2");
        EXPECT_EQ(b.filePattern(), "*.sf2;*.sf3");
        b.folderList()->setCurrentRow(rowOf(b.folderList(), "strings"));
        b.folderList()->setFocus();
        QTest::keyClick(b.folderList(), Qt::Key_Return);
        EXPECT_TRUE(b.isVisible()) << "the folder was taken for a soundfont";
        EXPECT_EQ(b.folderPath(), m.fonts + "/strings");
        EXPECT_EQ(b.nameBox()->text(), m.fonts + "/strings");
        b.nameBox()->setFocus();
        QTest::keyClick(b.nameBox(), Qt::Key_Return);
        EXPECT_TRUE(b.isVisible()) << "the folder was taken for a soundfont";
        b.nameBox()->setText(strings);
        QTest::keyClick(b.nameBox(), Qt::Key_Return);
    };
    m.trigger("mnumidisoundfont");
    ASSERT_EQ(m.engine.soundfontRequests.size(), 1U);
    EXPECT_EQ(m.engine.soundfontRequests[0].path, strings.toStdString());
    m.engine.soundfontRequests[0].done("");
    m.engine.soundfontPath = strings.toStdString();
    settle();

    // File > Export Audio…: the song's name with .wav in its folder, never the soundfont; the
    // soundfont in use typed in is refused and stays as it was.
    m.questions.user = [&](FileBrowser& b) {
        EXPECT_EQ(b.folderPath(), m.songs);
        EXPECT_EQ(b.nameBox()->text(), m.songs + "/song.wav");
        EXPECT_EQ(b.filePattern(), "*.wav");
        EXPECT_EQ(b.patternList()->item(1)->text(), "*.flac");
        b.nameBox()->setText(strings);
        QTest::keyClick(b.nameBox(), Qt::Key_Return);
    };
    m.trigger("mnufileexportaudio");
    EXPECT_EQ(m.questions.messages(),
              std::vector<std::string>{"The song could not be exported as " + strings.toStdString() +
                                       ": that is the soundfont in use."});
    EXPECT_EQ(readAll(strings), "RIFF strings");

    // File > Open: the song's own folder and name.
    m.questions.user = [&](FileBrowser& b) {
        EXPECT_EQ(b.folderPath(), m.songs);
        EXPECT_EQ(b.nameBox()->text().toStdString(), m.songPath());
        EXPECT_EQ(b.filePattern(), "*.mid");
        b.cancelButton()->click();
    };
    m.trigger("mnufileopen");
    EXPECT_EQ(m.state.songFileName, m.songPath());
    EXPECT_EQ(m.questions.browsed.size(), 3U);
}

} // namespace
} // namespace qw

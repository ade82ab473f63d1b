#include "ui/FileBrowser.h"

#include "support/Fakes.h"
#include "ui/FitLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Mouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace qw {
namespace {

using test::mouse;
using test::ScriptedQuestions;

QPoint itemCentre(QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    return list->visualItemRect(list->item(row)).center();
}

void clickItem(QListWidget* list, int row)
{
    const QPoint at = itemCentre(list, row);
    mouse(list->viewport(), QEvent::MouseButtonPress, at);
    mouse(list->viewport(), QEvent::MouseButtonRelease, at);
}

void doubleClickItem(QListWidget* list, int row)
{
    const QPoint at = itemCentre(list, row);
    mouse(list->viewport(), QEvent::MouseButtonPress, at);
    mouse(list->viewport(), QEvent::MouseButtonRelease, at);
    mouse(list->viewport(), QEvent::MouseButtonDblClick, at);
    mouse(list->viewport(), QEvent::MouseButtonRelease, at);
}

std::vector<std::string> texts(const QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) {
        out.push_back(list->item(i)->text().toStdString());
    }
    return out;
}

std::vector<std::string> dirEntries(const FileBrowser& browser)
{
    std::vector<std::string> out;
    for (int i = 0; i < browser.folderList()->count(); ++i) {
        out.push_back(browser.folderEntryPath(i).toStdString());
    }
    return out;
}

int rowOf(const QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            return i;
        }
    }
    return -1;
}

void makeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("MThd");
}

// songs/ holds a.mid, B.MID, notes.txt, README, .hidden.mid and the folders Alpha, sub
// (with c.mid) and .git; the program's current folder is songs/ while a test runs.
struct BrowseFixture {
    QTemporaryDir tmp;
    QString top = QDir::cleanPath(tmp.path());
    QString songs = top + "/songs";
    QString previousCwd = QDir::currentPath();
    ScriptedQuestions questions;
    std::unique_ptr<FileBrowser> browser;

    BrowseFixture()
    {
        QDir(top).mkpath("songs/sub");
        QDir(top).mkpath("songs/Alpha");
        QDir(top).mkpath("songs/.git");
        for (const char* name : {"a.mid", "B.MID", "notes.txt", "README", ".hidden.mid", "sub/c.mid"}) {
            makeFile(songs + "/" + name);
        }
        QDir::setCurrent(songs);
        browser = std::make_unique<FileBrowser>(questions);
    }
    ~BrowseFixture() { QDir::setCurrent(previousCwd); }

    /// browseFile with `user` standing in for the person at the dialog once it is shown.
    std::string browse(const std::string& caption, const std::string& pattern, const std::function<void()>& user)
    {
        return browse(BrowseRequest{caption, {pattern}}, user);
    }

    /// browseFile(`request`) with `user` at the dialog.
    std::string browse(const BrowseRequest& request, const std::function<void()>& user)
    {
        bool shown = false;
        QTimer::singleShot(0, browser.get(), [this, user, &shown] {
            shown = browser->isVisible();
            user();
            if (browser->isVisible()) {
                ADD_FAILURE() << "the dialog is still shown";
                browser->cancelButton()->click();
            }
        });
        std::string chosen = browser->browseFile(request);
        EXPECT_TRUE(shown) << "the browser was not shown";
        return chosen;
    }

    /// Types `name` into the name box and presses OK.
    std::string choose(const std::string& caption, const std::string& name, const std::string& pattern = "*.mid")
    {
        return browse(caption, pattern, [this, name] {
            browser->nameBox()->setText(QString::fromStdString(name));
            browser->okButton()->click();
        });
    }
};

TEST(FileBrowser, WindowLayoutLabelsAndTabOrder)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    EXPECT_EQ(browser.minimumSize(), QSize(392, 223));
    EXPECT_EQ(browser.maximumSize(), QSize(392, 223));
    EXPECT_EQ(browser.pos(), QPoint(58, 93));
    EXPECT_EQ(browser.windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = browser.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(browser.font().bold());

    const std::vector<std::pair<QWidget*, QRect>> places = {
        {browser.nameBox(), {72, 0, 313, 19}},       {browser.driveList(), {72, 24, 129, 21}},
        {browser.okButton(), {328, 24, 57, 25}},     {browser.patternList(), {216, 40, 97, 28}},
        {browser.cancelButton(), {328, 56, 57, 25}}, {browser.folderList(), {8, 64, 201, 156}},
        {browser.fileList(), {216, 88, 169, 132}},
    };
    for (const auto& [widget, place] : places) {
        EXPECT_EQ(widget->geometry(), place) << widget->metaObject()->className();
    }

    struct LabelCase {
        int number;
        QString text;
        QWidget* buddy;
        QRect place;
    };
    const LabelCase labels[] = {
        {1, "File &Name:", browser.nameBox(), {8, 0, 61, 13}},
        {2, "&Directories:", browser.folderList(), {8, 48, 66, 13}},
        {3, "&List Files of type:", browser.patternList(), {216, 24, 105, 17}},
        {4, "Dri&ves:", browser.driveList(), {8, 24, 41, 13}},
        {5, "&Files:", browser.fileList(), {216, 72, 31, 13}},
    };
    for (const LabelCase& c : labels) {
        const QLabel* label = browser.label(c.number);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(label->buddy(), c.buddy) << c.number;
        EXPECT_EQ(label->geometry(), c.place) << c.number;
        EXPECT_TRUE(labelTextFits(label)) << c.number;
    }
    EXPECT_TRUE(browser.okButton()->isDefault());
    EXPECT_EQ(browser.okButton()->text(), "OK");
    EXPECT_EQ(browser.cancelButton()->text(), "Cancel");

    // The labels take no focus; the controls follow each other as laid down.
    std::vector<QWidget*> order;
    QWidget* w = browser.fileList();
    do {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled()) {
            order.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != browser.fileList() && order.size() < 20);
    const std::vector<QWidget*> expected = {browser.fileList(),   browser.folderList(),   browser.driveList(),
                                            browser.okButton(),   browser.cancelButton(), browser.nameBox(),
                                            browser.patternList()};
    EXPECT_EQ(order, expected);

    // The lists start at the program's current folder, with an empty name box.
    EXPECT_EQ(browser.folderPath(), f.songs);
    EXPECT_EQ(browser.fileFolder(), f.songs);
    EXPECT_TRUE(browser.nameBox()->text().isEmpty());
    EXPECT_EQ(browser.driveList()->itemData(0).toString(), "/");
}

TEST(FileBrowser, OpenAndLoadOnlyReturnFilesThatOpen)
{
    BrowseFixture f;
    const std::string song = (f.songs + "/a.mid").toStdString();
    const std::string missing = (f.songs + "/new.mid").toStdString();
    const std::string folder = (f.songs + "/sub").toStdString();
    struct Case {
        std::string caption, typed, expected;
    };
    const Case cases[] = {
        {"Open", song, song},
        {"open", missing, ""},
        {"OPEN", folder, ""},
        {"Load", "", ""},
        {"lOaD", missing, ""},
        {"LOAD", song, song},
        {"Open", "a.mid", "a.mid"}, // a bare name counts from the current folder
        {"Open", "/dev/null", ""},  // not a file
        {"Save as", missing, missing},
        {"SAVE", folder, folder},
        {"Open file", missing, missing}, // only the exact captions test
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.choose(c.caption, c.typed), c.expected) << c.caption << " " << c.typed;
        EXPECT_EQ(f.browser->nameBox()->text().toStdString(), c.expected);
        EXPECT_EQ(f.browser->windowTitle().toStdString(), c.caption);
    }

    // A failed test leaves the name box empty for the next call.
    f.choose("Open", missing);
    f.browse("Save as", "*.mid", [&] {
        EXPECT_TRUE(f.browser->nameBox()->text().isEmpty());
        f.browser->okButton()->click();
    });
}

TEST(FileBrowser, CancelEscapeEnterAndTheCloseBox)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    for (const std::string caption : {"Save as", "Open"}) {
        const std::string got = f.browse(caption, "*.mid", [&] {
            browser.nameBox()->setText(f.songs + "/a.mid");
            browser.cancelButton()->click();
        });
        EXPECT_EQ(got, "") << caption;
    }
    // The next call shows an empty name box, with the focus in it; Escape does nothing
    // and Enter is OK.
    std::string got = f.browse("Save as", "*.mid", [&] {
        EXPECT_TRUE(browser.nameBox()->text().isEmpty());
        EXPECT_EQ(browser.focusWidget(), browser.nameBox());
        browser.nameBox()->setText("typed.mid");
        QTest::keyClick(browser.nameBox(), Qt::Key_Escape);
        QTest::keyClick(browser.folderList(), Qt::Key_Escape);
        EXPECT_TRUE(browser.isVisible());
        QTest::keyClick(browser.nameBox(), Qt::Key_Return);
    });
    EXPECT_EQ(got, "typed.mid");

    // Enter from a list is OK too; on a focused Cancel it is Cancel.
    got = f.browse("Save as", "*.mid", [&] { QTest::keyClick(browser.fileList(), Qt::Key_Enter); });
    EXPECT_EQ(got, "typed.mid");
    got = f.browse("Save as", "*.mid", [&] { QTest::keyClick(browser.cancelButton(), Qt::Key_Return); });
    EXPECT_EQ(got, "");

    // Closing through the window frame is Cancel.
    got = f.browse("Save as", "*.mid", [&] {
        browser.nameBox()->setText("typed.mid");
        browser.close();
    });
    EXPECT_EQ(got, "");
    EXPECT_FALSE(browser.isVisible());
    EXPECT_TRUE(browser.nameBox()->text().isEmpty());
}

TEST(FileBrowser, PatternListIsRebuiltOnEveryCallAndFiltersTheFiles)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    const std::vector<std::string> midiFiles = {"a.mid", "B.MID"};
    const std::vector<std::string> allFiles = {"a.mid", "B.MID", "notes.txt", "README"};

    f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(texts(browser.patternList()), (std::vector<std::string>{"*.mid", "*.*"}));
        EXPECT_EQ(browser.patternList()->currentRow(), 0);
        EXPECT_TRUE(browser.patternList()->item(0)->isSelected());
        EXPECT_EQ(texts(browser.fileList()), midiFiles); // any case, no hidden files
        clickItem(browser.patternList(), 1);
        EXPECT_EQ(browser.filePattern(), "*.*");
        EXPECT_EQ(texts(browser.fileList()), allFiles); // "*.*" also shows names without a dot
        browser.cancelButton()->click();
    });
    // The user's choice of "*.*" does not outlive the call.
    f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(browser.filePattern(), "*.mid");
        EXPECT_EQ(texts(browser.fileList()), midiFiles);
        browser.cancelButton()->click();
    });
    EXPECT_EQ(texts(browser.patternList()), (std::vector<std::string>{"*.mid", "*.*"}));

    f.browse("Open", "*.*", [&] { browser.cancelButton()->click(); });
    EXPECT_EQ(texts(browser.patternList()), (std::vector<std::string>{"*.*", "*.*"}));
    EXPECT_EQ(browser.patternList()->currentRow(), 0);
    EXPECT_EQ(texts(browser.fileList()), allFiles);

    f.browse("Open", "*.txt;*.mid", [&] { browser.cancelButton()->click(); });
    EXPECT_EQ(texts(browser.fileList()), (std::vector<std::string>{"a.mid", "B.MID", "notes.txt"}));
}

TEST(FileBrowser, ClickingAFilePutsItsPathInTheNameBox)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    std::string got = f.browse("Open", "*.mid", [&] {
        clickItem(browser.fileList(), rowOf(browser.fileList(), "a.mid"));
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/a.mid");
        // Moving the selection with the keys picks a file as well.
        QTest::keyClick(browser.fileList(), Qt::Key_Down);
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/B.MID");
        browser.okButton()->click();
    });
    EXPECT_EQ(got, (f.songs + "/B.MID").toStdString());

    // A double click chooses at once.
    got = f.browse("Open", "*.mid", [&] { doubleClickItem(browser.fileList(), rowOf(browser.fileList(), "a.mid")); });
    EXPECT_EQ(got, (f.songs + "/a.mid").toStdString());
}

TEST(FileBrowser, AFileInTheRootFolderGetsOneSeparator)
{
    const QString name = QString("qwertone-browse-test-%1.mid").arg(::getpid());
    const QString path = "/" + name;
    if (!QFile(path).open(QIODevice::WriteOnly)) {
        GTEST_SKIP() << "cannot write into /";
    }
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{path};

    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    const std::string got = f.browse("Open", name.toStdString(), [&] {
        doubleClickItem(browser.folderList(), 0); // the volume's root, "/"
        EXPECT_EQ(browser.folderPath(), "/");
        EXPECT_EQ(browser.nameBox()->text(), "/");
        ASSERT_EQ(texts(browser.fileList()), std::vector<std::string>{name.toStdString()});
        clickItem(browser.fileList(), 0);
        browser.okButton()->click();
    });
    EXPECT_EQ(got, path.toStdString());
}

TEST(FileBrowser, DirectoryListShowsTheChainAndKeepsItsPlaceBetweenCalls)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    // From the root down to songs, then songs' visible subfolders.
    std::vector<std::string> expected = {"/"};
    QString path;
    for (const QString& part : f.songs.split('/', Qt::SkipEmptyParts)) {
        path += "/" + part;
        expected.push_back(path.toStdString());
    }
    const int songsRow = static_cast<int>(expected.size()) - 1;
    expected.push_back((f.songs + "/Alpha").toStdString());
    expected.push_back((f.songs + "/sub").toStdString());
    EXPECT_EQ(dirEntries(browser), expected);
    EXPECT_EQ(browser.folderList()->currentRow(), songsRow);

    // Entering a folder: the file list follows and the name box holds the folder, which
    // Open does not accept.
    std::string got = f.browse("Open", "*.mid", [&] {
        doubleClickItem(browser.folderList(), songsRow + 2);
        EXPECT_EQ(browser.folderPath(), f.songs + "/sub");
        EXPECT_EQ(browser.fileFolder(), f.songs + "/sub");
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/sub");
        EXPECT_EQ(texts(browser.fileList()), std::vector<std::string>{"c.mid"});
        EXPECT_EQ(browser.folderEntryPath(browser.folderList()->count() - 1), f.songs + "/sub");
        browser.okButton()->click();
    });
    EXPECT_EQ(got, "");

    // The next call is still in sub; going up a level works from the chain.
    got = f.browse("Save as", "*.mid", [&] {
        EXPECT_EQ(browser.folderPath(), f.songs + "/sub");
        EXPECT_EQ(texts(browser.fileList()), std::vector<std::string>{"c.mid"});
        doubleClickItem(browser.folderList(), songsRow);
        EXPECT_EQ(browser.nameBox()->text(), f.songs);
        browser.okButton()->click();
    });
    EXPECT_EQ(got, f.songs.toStdString());

    // A folder that vanished while the dialog was shown is not entered and leaves the list.
    f.browse("Save as", "*.mid", [&] {
        ASSERT_EQ(browser.folderEntryPath(songsRow + 1), f.songs + "/Alpha");
        ASSERT_TRUE(QDir(f.songs + "/Alpha").removeRecursively());
        browser.nameBox()->setText("kept");
        doubleClickItem(browser.folderList(), songsRow + 1);
        browser.okButton()->click();
    });
    EXPECT_EQ(browser.folderPath(), f.songs);
    EXPECT_EQ(browser.nameBox()->text(), "kept");
    EXPECT_EQ(dirEntries(browser).back(), (f.songs + "/sub").toStdString());
}

TEST(FileBrowser, EachPurposeKeepsItsOwnFolderAndNameAndTakesANewSuggestion)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    QDir(f.top).mkpath("fonts");
    makeFile(f.top + "/fonts/Piano.sf2");
    makeFile(f.top + "/fonts/Organ.sf3");
    const std::string piano = (f.top + "/fonts/Piano.sf2").toStdString();
    const BrowseRequest soundfont{"Soundfont", {"*.sf2;*.sf3"}, BrowsePurpose::Soundfont, piano};
    const BrowseRequest audio{
        "Export Audio", {"*.wav", "*.flac"}, BrowsePurpose::AudioExport, (f.songs + "/sub/c.wav").toStdString()};

    // Songs: the user goes into sub and types a name there, then cancels the next Save as.
    f.browse("Save as", "*.mid", [&] {
        doubleClickItem(browser.folderList(), rowOf(browser.folderList(), "sub"));
        browser.nameBox()->setText(f.songs + "/sub/new.mid");
        browser.cancelButton()->click();
    });
    f.browse("Open", "*.mid", [&] {
        browser.nameBox()->setText(f.songs + "/sub/c.mid");
        browser.okButton()->click();
    });

    // A soundfont: its suggestion's folder, the suggestion in the name box and its patterns.
    std::string got = f.browse(soundfont, [&] {
        EXPECT_EQ(browser.folderPath(), f.top + "/fonts");
        EXPECT_EQ(browser.nameBox()->text().toStdString(), piano);
        EXPECT_EQ(texts(browser.patternList()), (std::vector<std::string>{"*.sf2;*.sf3", "*.*"}));
        EXPECT_EQ(texts(browser.fileList()), (std::vector<std::string>{"Organ.sf3", "Piano.sf2"}));
        clickItem(browser.fileList(), 0);
        browser.okButton()->click();
    });
    EXPECT_EQ(got, (f.top + "/fonts/Organ.sf3").toStdString());

    // The export: the song's name with .wav in the song's folder, WAV or FLAC; nothing of the
    // soundfont's.
    got = f.browse(audio, [&] {
        EXPECT_EQ(browser.folderPath(), f.songs + "/sub");
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/sub/c.wav");
        EXPECT_EQ(texts(browser.patternList()), (std::vector<std::string>{"*.wav", "*.flac", "*.*"}));
        EXPECT_EQ(browser.filePattern(), "*.wav");
        doubleClickItem(browser.folderList(), rowOf(browser.folderList(), "songs"));
        browser.nameBox()->setText(f.songs + "/c.flac");
        browser.okButton()->click();
    });
    EXPECT_EQ(got, (f.songs + "/c.flac").toStdString());

    // Songs again: where the user left them, not where the others went.
    f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(browser.folderPath(), f.songs + "/sub");
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/sub/c.mid");
        EXPECT_EQ(browser.filePattern(), "*.mid");
        browser.cancelButton()->click();
    });
    // The same suggestion again leaves the user's own choice; another one replaces it.
    f.browse(audio, [&] {
        EXPECT_EQ(browser.folderPath(), f.songs);
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/c.flac");
        browser.cancelButton()->click();
    });
    BrowseRequest otherSong = audio;
    otherSong.suggestion = (f.songs + "/Alpha/tune.wav").toStdString();
    f.browse(otherSong, [&] {
        EXPECT_EQ(browser.folderPath(), f.songs + "/Alpha");
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/Alpha/tune.wav");
        browser.cancelButton()->click();
    });
    // The song's own folder and name, once it has them, are what Open and Save as show.
    f.browse(BrowseRequest{"Save as", {"*.mid"}, BrowsePurpose::Song, (f.songs + "/a.mid").toStdString()}, [&] {
        EXPECT_EQ(browser.folderPath(), f.songs);
        EXPECT_EQ(browser.nameBox()->text(), f.songs + "/a.mid");
        browser.cancelButton()->click();
    });
}

TEST(FileBrowser, EnterOnAFoldersNameOpensTheFolder)
{
    BrowseFixture f;
    FileBrowser& browser = *f.browser;
    for (const std::string caption : {"Soundfont", "Open", "Save as", "Export Audio"}) {
        SCOPED_TRACE(caption);
        QDir::setCurrent(f.songs);
        browser.startIn(f.songs);
        const std::string got = f.browse(caption, "*.*", [&] {
            // A folder's path in the name box, as entering a folder leaves it.
            browser.nameBox()->setText(f.songs + "/sub");
            QTest::keyClick(browser.nameBox(), Qt::Key_Return);
            ASSERT_TRUE(browser.isVisible());
            EXPECT_EQ(browser.folderPath(), f.songs + "/sub");
            EXPECT_EQ(texts(browser.fileList()), std::vector<std::string>{"c.mid"});
            // Enter again on the folder that is open leaves it open.
            QTest::keyClick(browser.nameBox(), Qt::Key_Enter);
            ASSERT_TRUE(browser.isVisible());
            EXPECT_EQ(browser.folderPath(), f.songs + "/sub");
            // A folder's name typed, from the program's current folder.
            browser.nameBox()->setText("Alpha");
            QTest::keyClick(browser.nameBox(), Qt::Key_Return);
            ASSERT_TRUE(browser.isVisible());
            EXPECT_EQ(browser.folderPath(), f.songs + "/Alpha");
            // The row of the directory list that has the keys.
            browser.folderList()->setFocus();
            browser.folderList()->setCurrentRow(rowOf(browser.folderList(), "songs"));
            QTest::keyClick(browser.folderList(), Qt::Key_Return);
            ASSERT_TRUE(browser.isVisible());
            EXPECT_EQ(browser.folderPath(), f.songs);
            // A file's name is chosen by Enter as before.
            browser.nameBox()->setFocus();
            browser.nameBox()->setText(f.songs + "/a.mid");
            QTest::keyClick(browser.nameBox(), Qt::Key_Return);
        });
        EXPECT_EQ(got, (f.songs + "/a.mid").toStdString());
    }
}

// Runs `beforeAnswer` at every question, then answers from the script.
class ActingQuestions : public ScriptedQuestions {
public:
    std::function<void()> beforeAnswer;
    bool askYesNo(const std::string& text, const std::string& title, Icon icon) override
    {
        if (beforeAnswer) {
            beforeAnswer();
        }
        return ScriptedQuestions::askYesNo(text, title, icon);
    }
};

TEST(FileBrowser, DrivesThatCannotBeReadAskOrReport)
{
    BrowseFixture f;
    const QString missing = f.top + "/unplugged";
    const QString notAFolder = f.top + "/plain-file";
    const QString stick = f.top + "/stick";
    makeFile(notAFolder);
    QDir(f.top).mkpath("stick");
    makeFile(stick + "/x.mid");
    const std::vector<Volume> volumes = {
        {"/", {}}, {missing.toStdString(), {}}, {notAFolder.toStdString(), {}}, {stick.toStdString(), "STICK"}};
    FileBrowser& browser = *f.browser;
    browser.setVolumeProvider([&] { return volumes; });
    ASSERT_EQ(browser.driveList()->count(), 4);
    EXPECT_EQ(browser.driveList()->itemText(3), stick + " [STICK]");
    EXPECT_EQ(browser.drive(), "/");
    browser.nameBox()->setText("before");

    // Not ready: Yes asks again, No puts the drive list back on the folders' drive.
    f.questions.yesNoAnswers = {true, false};
    browser.driveList()->setCurrentIndex(1);
    ASSERT_EQ(f.questions.asked.size(), 2u);
    for (const auto& a : f.questions.asked) {
        EXPECT_EQ(a.kind, "yesno");
        EXPECT_EQ(a.text, "Please check the disk. Try Again?");
        EXPECT_EQ(a.title, "");
        EXPECT_EQ(a.icon, Icon::Warning);
    }
    EXPECT_EQ(browser.drive(), "/");
    EXPECT_EQ(browser.folderPath(), f.songs);
    EXPECT_EQ(browser.nameBox()->text(), "before");

    // Any other failure is reported; the drive list shows the new drive, the folders stay.
    f.questions.asked.clear();
    browser.driveList()->setCurrentIndex(2);
    ASSERT_EQ(f.questions.asked.size(), 1u);
    EXPECT_EQ(f.questions.asked[0].kind, "message");
    EXPECT_EQ(f.questions.asked[0].text, "Unrecoverable error: Not a directory");
    EXPECT_EQ(f.questions.asked[0].title, "PLEASE COPY DOWN:");
    EXPECT_EQ(f.questions.asked[0].icon, Icon::Error);
    EXPECT_EQ(browser.drive(), notAFolder);
    EXPECT_EQ(browser.folderPath(), f.songs);

    // A readable drive: the folders start at its root.
    f.questions.asked.clear();
    browser.driveList()->setCurrentIndex(3);
    EXPECT_TRUE(f.questions.asked.empty());
    EXPECT_EQ(browser.folderPath(), stick);
    EXPECT_EQ(dirEntries(browser), std::vector<std::string>{stick.toStdString()});
    EXPECT_EQ(browser.nameBox()->text(), stick);
    EXPECT_EQ(texts(browser.fileList()), std::vector<std::string>{"x.mid"});
    const std::string got = f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(browser.drive(), stick); // kept across calls
        clickItem(browser.fileList(), 0);
        browser.okButton()->click();
    });
    EXPECT_EQ(got, (stick + "/x.mid").toStdString());
}

TEST(FileBrowser, TryAgainSucceedsOnceTheDiskIsThere)
{
    QTemporaryDir tmp;
    const QString disk = QDir::cleanPath(tmp.path()) + "/disk";
    ActingQuestions questions;
    questions.yesNoAnswers = {true};
    questions.beforeAnswer = [&] { QDir(tmp.path()).mkpath("disk"); };
    FileBrowser browser(questions);
    browser.setVolumeProvider([&] { return std::vector<Volume>{{"/", {}}, {disk.toStdString(), {}}}; });
    browser.driveList()->setCurrentIndex(1);
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(browser.drive(), disk);
    EXPECT_EQ(browser.folderPath(), disk);
    EXPECT_EQ(browser.nameBox()->text(), disk);
}

} // namespace
} // namespace qw

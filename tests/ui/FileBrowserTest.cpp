#include "ui/FileBrowser.h"

#include "support/Fakes.h"
#include "ui/FitLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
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

void key(QWidget* target, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

std::vector<std::string> texts(const QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) {
        out.push_back(list->item(i)->text().toStdString());
    }
    return out;
}

std::vector<std::string> dirEntries(const FileBrowser& frm)
{
    std::vector<std::string> out;
    for (int i = 0; i < frm.dir1()->count(); ++i) {
        out.push_back(frm.dirEntryPath(i).toStdString());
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
    std::unique_ptr<FileBrowser> frm;

    BrowseFixture()
    {
        QDir(top).mkpath("songs/sub");
        QDir(top).mkpath("songs/Alpha");
        QDir(top).mkpath("songs/.git");
        for (const char* name : {"a.mid", "B.MID", "notes.txt", "README", ".hidden.mid", "sub/c.mid"}) {
            makeFile(songs + "/" + name);
        }
        QDir::setCurrent(songs);
        frm = std::make_unique<FileBrowser>(questions);
    }
    ~BrowseFixture() { QDir::setCurrent(previousCwd); }

    /// browseFile with `user` standing in for the person at the dialog once it is shown.
    std::string browse(const std::string& caption, const std::string& pattern, const std::function<void()>& user)
    {
        QTimer::singleShot(0, frm.get(), [this, user] {
            EXPECT_TRUE(frm->isVisible());
            user();
            if (frm->isVisible()) {
                ADD_FAILURE() << "the dialog is still shown";
                frm->cmdCancel()->click();
            }
        });
        return frm->browseFile(caption, pattern);
    }

    /// Types `name` into the name box and presses OK.
    std::string choose(const std::string& caption, const std::string& name, const std::string& pattern = "*.mid")
    {
        return browse(caption, pattern, [this, name] {
            frm->txtFileName()->setText(QString::fromStdString(name));
            frm->cmdOK()->click();
        });
    }
};

TEST(FileBrowser, WindowLayoutLabelsAndTabOrder)
{
    BrowseFixture f;
    FileBrowser& frm = *f.frm;
    EXPECT_EQ(frm.minimumSize(), QSize(392, 223));
    EXPECT_EQ(frm.maximumSize(), QSize(392, 223));
    EXPECT_EQ(frm.pos(), QPoint(58, 93));
    EXPECT_EQ(frm.windowModality(), Qt::ApplicationModal);
    const Qt::WindowFlags flags = frm.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(frm.font().bold());

    const std::vector<std::pair<QWidget*, QRect>> places = {
        {frm.txtFileName(), {72, 0, 313, 19}}, {frm.drive1(), {72, 24, 129, 21}},    {frm.cmdOK(), {328, 24, 57, 25}},
        {frm.lstPattern(), {216, 40, 97, 28}}, {frm.cmdCancel(), {328, 56, 57, 25}}, {frm.dir1(), {8, 64, 201, 156}},
        {frm.file1(), {216, 88, 169, 132}},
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
        {1, "File &Name:", frm.txtFileName(), {8, 0, 61, 13}},
        {2, "&Directories:", frm.dir1(), {8, 48, 66, 13}},
        {3, "&List Files of type:", frm.lstPattern(), {216, 24, 105, 17}},
        {4, "Dri&ves:", frm.drive1(), {8, 24, 41, 13}},
        {5, "&Files:", frm.file1(), {216, 72, 31, 13}},
    };
    for (const LabelCase& c : labels) {
        const QLabel* label = frm.label(c.number);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(label->buddy(), c.buddy) << c.number;
        EXPECT_EQ(label->geometry(), c.place) << c.number;
        EXPECT_TRUE(labelTextFits(label)) << c.number;
    }
    EXPECT_TRUE(frm.cmdOK()->isDefault());
    EXPECT_EQ(frm.cmdOK()->text(), "OK");
    EXPECT_EQ(frm.cmdCancel()->text(), "Cancel");

    // The labels take no focus; the controls follow each other as laid down.
    std::vector<QWidget*> order;
    QWidget* w = frm.file1();
    do {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled()) {
            order.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != frm.file1() && order.size() < 20);
    const std::vector<QWidget*> expected = {frm.file1(),     frm.dir1(),        frm.drive1(),    frm.cmdOK(),
                                            frm.cmdCancel(), frm.txtFileName(), frm.lstPattern()};
    EXPECT_EQ(order, expected);

    // The lists start at the program's current folder, with an empty name box.
    EXPECT_EQ(frm.dirPath(), f.songs);
    EXPECT_EQ(frm.filePath(), f.songs);
    EXPECT_TRUE(frm.txtFileName()->text().isEmpty());
    EXPECT_EQ(frm.drive1()->itemData(0).toString(), "/");
    EXPECT_EQ(FileBrowser::mountedVolumes().front().rootPath, "/");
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
        EXPECT_EQ(f.frm->txtFileName()->text().toStdString(), c.expected);
        EXPECT_EQ(f.frm->windowTitle().toStdString(), c.caption);
    }

    // A failed test leaves the name box empty for the next call.
    f.choose("Open", missing);
    f.browse("Save as", "*.mid", [&] {
        EXPECT_TRUE(f.frm->txtFileName()->text().isEmpty());
        f.frm->cmdOK()->click();
    });
}

TEST(FileBrowser, CancelEscapeEnterAndTheCloseBox)
{
    BrowseFixture f;
    FileBrowser& frm = *f.frm;
    for (const std::string caption : {"Save as", "Open"}) {
        const std::string got = f.browse(caption, "*.mid", [&] {
            frm.txtFileName()->setText(f.songs + "/a.mid");
            frm.cmdCancel()->click();
        });
        EXPECT_EQ(got, "") << caption;
    }
    // The next call shows an empty name box, with the focus in it; Escape does nothing
    // and Enter is OK.
    std::string got = f.browse("Save as", "*.mid", [&] {
        EXPECT_TRUE(frm.txtFileName()->text().isEmpty());
        EXPECT_EQ(frm.focusWidget(), frm.txtFileName());
        frm.txtFileName()->setText("typed.mid");
        key(frm.txtFileName(), Qt::Key_Escape);
        key(frm.dir1(), Qt::Key_Escape);
        EXPECT_TRUE(frm.isVisible());
        key(frm.txtFileName(), Qt::Key_Return);
    });
    EXPECT_EQ(got, "typed.mid");

    // Enter from a list is OK too; on a focused Cancel it is Cancel.
    got = f.browse("Save as", "*.mid", [&] { key(frm.file1(), Qt::Key_Enter); });
    EXPECT_EQ(got, "typed.mid");
    got = f.browse("Save as", "*.mid", [&] { key(frm.cmdCancel(), Qt::Key_Return); });
    EXPECT_EQ(got, "");

    // Closing through the window frame is Cancel.
    got = f.browse("Save as", "*.mid", [&] {
        frm.txtFileName()->setText("typed.mid");
        frm.close();
    });
    EXPECT_EQ(got, "");
    EXPECT_FALSE(frm.isVisible());
    EXPECT_TRUE(frm.txtFileName()->text().isEmpty());
}

TEST(FileBrowser, PatternListIsRebuiltOnEveryCallAndFiltersTheFiles)
{
    BrowseFixture f;
    FileBrowser& frm = *f.frm;
    const std::vector<std::string> midiFiles = {"a.mid", "B.MID"};
    const std::vector<std::string> allFiles = {"a.mid", "B.MID", "notes.txt", "README"};

    f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(texts(frm.lstPattern()), (std::vector<std::string>{"*.mid", "*.*"}));
        EXPECT_EQ(frm.lstPattern()->currentRow(), 0);
        EXPECT_TRUE(frm.lstPattern()->item(0)->isSelected());
        EXPECT_EQ(texts(frm.file1()), midiFiles); // any case, no hidden files
        clickItem(frm.lstPattern(), 1);
        EXPECT_EQ(frm.filePattern(), "*.*");
        EXPECT_EQ(texts(frm.file1()), allFiles); // "*.*" also shows names without a dot
        frm.cmdCancel()->click();
    });
    // The user's choice of "*.*" does not outlive the call.
    f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(frm.filePattern(), "*.mid");
        EXPECT_EQ(texts(frm.file1()), midiFiles);
        frm.cmdCancel()->click();
    });
    EXPECT_EQ(texts(frm.lstPattern()), (std::vector<std::string>{"*.mid", "*.*"}));

    f.browse("Open", "*.*", [&] { frm.cmdCancel()->click(); });
    EXPECT_EQ(texts(frm.lstPattern()), (std::vector<std::string>{"*.*", "*.*"}));
    EXPECT_EQ(frm.lstPattern()->currentRow(), 0);
    EXPECT_EQ(texts(frm.file1()), allFiles);

    f.browse("Open", "*.txt;*.mid", [&] { frm.cmdCancel()->click(); });
    EXPECT_EQ(texts(frm.file1()), (std::vector<std::string>{"a.mid", "B.MID", "notes.txt"}));
}

TEST(FileBrowser, ClickingAFilePutsItsPathInTheNameBox)
{
    BrowseFixture f;
    FileBrowser& frm = *f.frm;
    std::string got = f.browse("Open", "*.mid", [&] {
        clickItem(frm.file1(), rowOf(frm.file1(), "a.mid"));
        EXPECT_EQ(frm.txtFileName()->text(), f.songs + "/a.mid");
        // Moving the selection with the keys picks a file as well.
        key(frm.file1(), Qt::Key_Down);
        EXPECT_EQ(frm.txtFileName()->text(), f.songs + "/B.MID");
        frm.cmdOK()->click();
    });
    EXPECT_EQ(got, (f.songs + "/B.MID").toStdString());

    // A double click chooses at once.
    got = f.browse("Open", "*.mid", [&] { doubleClickItem(frm.file1(), rowOf(frm.file1(), "a.mid")); });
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
    FileBrowser& frm = *f.frm;
    const std::string got = f.browse("Open", name.toStdString(), [&] {
        doubleClickItem(frm.dir1(), 0); // the volume's root, "/"
        EXPECT_EQ(frm.dirPath(), "/");
        EXPECT_EQ(frm.txtFileName()->text(), "/");
        ASSERT_EQ(texts(frm.file1()), std::vector<std::string>{name.toStdString()});
        clickItem(frm.file1(), 0);
        frm.cmdOK()->click();
    });
    EXPECT_EQ(got, path.toStdString());
}

TEST(FileBrowser, DirectoryListShowsTheChainAndKeepsItsPlaceBetweenCalls)
{
    BrowseFixture f;
    FileBrowser& frm = *f.frm;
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
    EXPECT_EQ(dirEntries(frm), expected);
    EXPECT_EQ(frm.dir1()->currentRow(), songsRow);

    // Entering a folder: the file list follows and the name box holds the folder, which
    // Open does not accept.
    std::string got = f.browse("Open", "*.mid", [&] {
        doubleClickItem(frm.dir1(), songsRow + 2);
        EXPECT_EQ(frm.dirPath(), f.songs + "/sub");
        EXPECT_EQ(frm.filePath(), f.songs + "/sub");
        EXPECT_EQ(frm.txtFileName()->text(), f.songs + "/sub");
        EXPECT_EQ(texts(frm.file1()), std::vector<std::string>{"c.mid"});
        EXPECT_EQ(frm.dirEntryPath(frm.dir1()->count() - 1), f.songs + "/sub");
        frm.cmdOK()->click();
    });
    EXPECT_EQ(got, "");

    // The next call is still in sub; going up a level works from the chain.
    got = f.browse("Save as", "*.mid", [&] {
        EXPECT_EQ(frm.dirPath(), f.songs + "/sub");
        EXPECT_EQ(texts(frm.file1()), std::vector<std::string>{"c.mid"});
        doubleClickItem(frm.dir1(), songsRow);
        EXPECT_EQ(frm.txtFileName()->text(), f.songs);
        frm.cmdOK()->click();
    });
    EXPECT_EQ(got, f.songs.toStdString());

    // A folder that vanished while the dialog was shown is not entered and leaves the list.
    f.browse("Save as", "*.mid", [&] {
        ASSERT_EQ(frm.dirEntryPath(songsRow + 1), f.songs + "/Alpha");
        ASSERT_TRUE(QDir(f.songs + "/Alpha").removeRecursively());
        frm.txtFileName()->setText("kept");
        doubleClickItem(frm.dir1(), songsRow + 1);
        frm.cmdOK()->click();
    });
    EXPECT_EQ(frm.dirPath(), f.songs);
    EXPECT_EQ(frm.txtFileName()->text(), "kept");
    EXPECT_EQ(dirEntries(frm).back(), (f.songs + "/sub").toStdString());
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
    const std::vector<FileBrowser::Volume> volumes = {{"/", {}}, {missing, {}}, {notAFolder, {}}, {stick, "STICK"}};
    FileBrowser& frm = *f.frm;
    frm.setVolumeProvider([&] { return volumes; });
    ASSERT_EQ(frm.drive1()->count(), 4);
    EXPECT_EQ(frm.drive1()->itemText(3), stick + " [STICK]");
    EXPECT_EQ(frm.drive(), "/");
    frm.txtFileName()->setText("before");

    // Not ready: Yes asks again, No puts the drive list back on the folders' drive.
    f.questions.yesNoAnswers = {true, false};
    frm.drive1()->setCurrentIndex(1);
    ASSERT_EQ(f.questions.asked.size(), 2u);
    for (const auto& a : f.questions.asked) {
        EXPECT_EQ(a.kind, "yesno");
        EXPECT_EQ(a.text, "Please check the disk. Try Again?");
        EXPECT_EQ(a.title, "");
        EXPECT_EQ(a.icon, Icon::Warning);
    }
    EXPECT_EQ(frm.drive(), "/");
    EXPECT_EQ(frm.dirPath(), f.songs);
    EXPECT_EQ(frm.txtFileName()->text(), "before");

    // Any other failure is reported; the drive list shows the new drive, the folders stay.
    f.questions.asked.clear();
    frm.drive1()->setCurrentIndex(2);
    ASSERT_EQ(f.questions.asked.size(), 1u);
    EXPECT_EQ(f.questions.asked[0].kind, "message");
    EXPECT_EQ(f.questions.asked[0].text, "Unrecoverable error: Not a directory");
    EXPECT_EQ(f.questions.asked[0].title, "PLEASE COPY DOWN:");
    EXPECT_EQ(f.questions.asked[0].icon, Icon::Error);
    EXPECT_EQ(frm.drive(), notAFolder);
    EXPECT_EQ(frm.dirPath(), f.songs);

    // A readable drive: the folders start at its root.
    f.questions.asked.clear();
    frm.drive1()->setCurrentIndex(3);
    EXPECT_TRUE(f.questions.asked.empty());
    EXPECT_EQ(frm.dirPath(), stick);
    EXPECT_EQ(dirEntries(frm), std::vector<std::string>{stick.toStdString()});
    EXPECT_EQ(frm.txtFileName()->text(), stick);
    EXPECT_EQ(texts(frm.file1()), std::vector<std::string>{"x.mid"});
    const std::string got = f.browse("Open", "*.mid", [&] {
        EXPECT_EQ(frm.drive(), stick); // kept across calls
        clickItem(frm.file1(), 0);
        frm.cmdOK()->click();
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
    FileBrowser frm(questions);
    frm.setVolumeProvider([&] { return std::vector<FileBrowser::Volume>{{"/", {}}, {disk, {}}}; });
    frm.drive1()->setCurrentIndex(1);
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(frm.drive(), disk);
    EXPECT_EQ(frm.dirPath(), disk);
    EXPECT_EQ(frm.txtFileName()->text(), disk);
}

} // namespace
} // namespace qw

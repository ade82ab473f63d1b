// What the main window and the file browser keep between runs, in a settings file of the
// test's own: read at start-up, written as it changes, and no worse off when it is damaged.

#include "MainWindowHarness.h"

#include "ui/FileBrowser.h"
#include "ui/QtQuestions.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

/// A settings file in a fresh folder.
struct SettingsFile {
    // Declared before `path`, whose initializer calls dir.filePath(): members are initialised in
    // the order of declaration. The folder is removed with its contents when the object goes.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("qwertone.conf"));
    /// What a later run reads from it.
    KeptSettings read() const { return SettingsStore(path).values(); }
};

/// The main window before start-up with three outputs, keeping its settings in `store`.
struct KeepingWindow : MainWindowHarness {
    // The `false` leaves start-up to the test's own startUp() call, because the outputs and the
    // store must be in place before the window looks for a kept output. The tests declare the
    // store before the window, so it outlives it.
    explicit KeepingWindow(SettingsStore& store) : MainWindowHarness(false)
    {
        engine.outputs = {"Built-in synthesizer", "Port A", "Port B"};
        window->keepSettingsIn(store);
    }
};

TEST(MainWindowSettings, StartsWithWhatWasKeptAndKeepsEachChange)
{
    SettingsFile file;
    {
        // This store has its own scope and no flush(), so the test relies on its values being in
        // the file by the time it is destroyed and `store` reads the same path.
        SettingsStore earlier(file.path);
        earlier.setText(Setting::Output, "Port B");
        earlier.setFlag(Setting::PitchWheel, true);
        earlier.setNumber(Setting::RollZoom, 4);
    }
    SettingsStore store(file.path);
    KeepingWindow m(store);
    m.startUp();
    // The kept output is the one the engine opens; nothing is asked.
    EXPECT_EQ(m.engine.current, 2);
    // The positions in the call log give the order: the output has to be selected before the
    // engine is opened. If "selectOutput" were missing, find() would give end(), which is not less
    // than the position of "beginMidi", and the check would fail.
    const auto select = std::find(m.engine.calls.begin(), m.engine.calls.end(), "selectOutput");
    EXPECT_LT(select - m.engine.calls.begin(),
              std::find(m.engine.calls.begin(), m.engine.calls.end(), "beginMidi") - m.engine.calls.begin());
    EXPECT_TRUE(m.questions.asked.empty());
    EXPECT_TRUE(m.state.pitchWheelActive);
    EXPECT_TRUE(m.action("mnumidiPitchWheel")->isChecked());
    EXPECT_EQ(m.find<RollWidget>("PicRoll")->scale().zoom, 4);
    // A zoom of 4 lies between the limits 1 and 8, so both directions stay open; a zoom restored
    // without updating the actions would show here.
    EXPECT_TRUE(m.action("mnuviewzoomin")->isEnabled());
    EXPECT_TRUE(m.action("mnuviewzoomout")->isEnabled());

    m.action("mnumidiPitchWheel")->trigger();
    // One step doubles the zoom, from 4 to 8.
    m.action("mnuviewzoomin")->trigger();
    auto* outputs = m.find<QMenu>("mnumidioutput");
    // The menu is not really opened, so its signal is emitted by hand to let the window bring the
    // entries up to date before they are read. They follow the engine's order, so entry 1 is "Port
    // A".
    emit outputs->aboutToShow();
    outputs->actions()[1]->trigger();
    settle();
    // `store` is still alive, so its changes must be written out before read() opens a second
    // store on the same file.
    store.flush();
    const KeptSettings now = file.read();
    EXPECT_FALSE(now.flag(Setting::PitchWheel));
    EXPECT_EQ(now.number(Setting::RollZoom), 8);
    EXPECT_EQ(now.text(Setting::Output), "Port A");
}

TEST(MainWindowSettings, TheRollsOtherTracksAndRowHeightAreKept)
{
    SettingsFile file;
    {
        SettingsStore earlier(file.path);
        earlier.setFlag(Setting::OtherTracks, true);
        earlier.setNumber(Setting::RollRowHeight, 12);
    }
    SettingsStore store(file.path);
    KeepingWindow m(store);
    m.startUp();
    auto* roll = m.find<RollWidget>("PicRoll");
    EXPECT_TRUE(m.action("mnuviewothertracks")->isChecked());
    // Zoom and window size are the designed ones here, so it is the kept row height alone that
    // makes the roll a drawn one.
    EXPECT_TRUE(roll->drawn());
    EXPECT_EQ(roll->rowHeight(), 12);
    // The roll has 128 rows, which at 12 pixels each need 1536 pixels, far more than the view's
    // height, so the vertical scroll bar is needed.
    EXPECT_TRUE(m.find<QWidget>("VScRoll")->isVisible());
    // Middle C is in view.
    EXPECT_GE(roll->yOfNote(60), 0);
    EXPECT_LT(roll->yOfNote(60), roll->height());

    m.action("mnuviewothertracks")->trigger();
    // One step makes the rows 2 pixels taller, from 12 to 14, while the trigger before it turns
    // the other tracks off.
    m.action("mnuviewtallerrows")->trigger();
    store.flush();
    const KeptSettings now = file.read();
    EXPECT_FALSE(now.flag(Setting::OtherTracks));
    EXPECT_EQ(now.number(Setting::RollRowHeight), 14);
}

TEST(MainWindowSettings, TheInputAndThePlayingOptionsAreKeptToo)
{
    SettingsFile file;
    {
        SettingsStore earlier(file.path);
        earlier.setText(Setting::Input, "Keyboard B");
        earlier.setFlag(Setting::Metronome, true);
        earlier.setFlag(Setting::CountIn, true);
    }
    SettingsStore store(file.path);
    KeepingWindow m(store);
    m.engine.inputPorts = {"None", "Keyboard A", "Keyboard B", "Qwertone"};
    m.engine.currentInputPort = 3; // the program's own port until a choice is kept
    m.startUp();
    // The input is kept by name and looked up in the engine's list: "Keyboard B" is entry 2, so
    // the port moves there from 3.
    EXPECT_EQ(m.engine.currentInputPort, 2);
    EXPECT_TRUE(m.questions.asked.empty());
    EXPECT_TRUE(m.state.metronome);
    EXPECT_TRUE(m.state.countIn);
    // No value was kept for this option, so it starts at its default, off.
    EXPECT_FALSE(m.state.loopSelection);
    EXPECT_TRUE(m.action("mnumidimetronome")->isChecked());
    EXPECT_TRUE(m.action("mnumidicountin")->isChecked());
    EXPECT_FALSE(m.action("mnumidiloop")->isChecked());

    // The metronome goes from on to off and the loop from off to on. The count-in is left alone,
    // to show that saving the others does not lose its kept value.
    m.action("mnumidimetronome")->trigger();
    m.action("mnumidiloop")->trigger();
    auto* inputs = m.find<QMenu>("mnumidiinput");
    emit inputs->aboutToShow();
    inputs->actions()[0]->trigger();
    settle();
    store.flush();
    const KeptSettings now = file.read();
    EXPECT_FALSE(m.state.metronome);
    EXPECT_FALSE(now.flag(Setting::Metronome));
    EXPECT_TRUE(now.flag(Setting::CountIn));
    EXPECT_TRUE(now.flag(Setting::LoopSelection));
    EXPECT_EQ(now.text(Setting::Input), "None");

    // A kept input that is gone leaves the engine's own choice, without a message.
    SettingsStore gone(file.path);
    // No flush is needed here, since the window reads from this same store object and not from the
    // file.
    gone.setText(Setting::Input, "Unplugged keyboard");
    KeepingWindow later(gone);
    later.engine.inputPorts = {"None", "Qwertone"};
    later.engine.currentInputPort = 1;
    later.startUp();
    EXPECT_EQ(later.engine.currentInputPort, 1);
    EXPECT_TRUE(later.questions.asked.empty());
}

TEST(MainWindowSettings, AKeptOutputThatIsGoneOrCannotOpenLeavesTheBuiltInSynthesizerWithoutAMessage)
{
    // In the first pass the kept name is not among the outputs at all. In the second it is "Port
    // A", which is listed as entry 1 but which the fake engine refuses to open.
    for (const bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "gone" : "cannot be opened");
        SettingsFile file;
        SettingsStore store(file.path);
        store.setText(Setting::Output, gone ? "Unplugged keyboard" : "Port A");
        KeepingWindow m(store);
        m.engine.unopenable = {1};
        m.startUp();
        EXPECT_EQ(m.engine.current, 0);
        // Falling back to entry 0 must not open the engine a second time.
        EXPECT_EQ(std::count(m.engine.calls.begin(), m.engine.calls.end(), "beginMidi"), 1);
        EXPECT_TRUE(m.questions.asked.empty());
        EXPECT_TRUE(m.window->isVisible());
        // The choice stays for a later run in which the port is there again.
        store.flush();
        EXPECT_EQ(file.read().text(Setting::Output), gone ? "Unplugged keyboard" : "Port A");
    }
}

TEST(MainWindowSettings, TheWindowComesBackAtItsSizeAndADamagedRecordGivesTheDesignedOne)
{
    SettingsFile file;
    QSize grown;
    {
        SettingsStore store(file.path);
        KeepingWindow m(store);
        m.startUp();
        // The size is taken from the window after settling and not computed, because the outer
        // size is what the next run has to match.
        m.window->resize(m.window->size() + QSize(300, 200));
        settle();
        grown = m.window->size();
    }
    {
        SettingsStore store(file.path);
        // Without a kept record the next start would fall back to the designed size, so the test
        // stops here with the real cause.
        ASSERT_FALSE(store.values().text(Setting::WindowGeometry).empty());
        KeepingWindow m(store);
        m.startUp();
        EXPECT_EQ(m.window->size(), grown);
        // The designed inner size is 474 by 297, so the growth of 300 by 200 has to arrive whole
        // in the central widget.
        EXPECT_EQ(m.window->centralWidget()->size(), QSize(474 + 300, 297 + 200));
    }
    {
        SettingsStore store(file.path);
        store.setText(Setting::WindowGeometry, "damaged");
        KeepingWindow m(store);
        m.startUp();
        EXPECT_EQ(m.window->centralWidget()->size(), QSize(474, 297));
    }
}

/// Runs `act` on the file browser once it is shown, then cancels it. The flag it returns is set
/// once that happened: a command that returned without showing the browser leaves it unset.
[[nodiscard]] std::shared_ptr<bool> inBrowser(std::function<void(FileBrowser*)> act)
{
    // The flag is shared between the caller and the timer's function, so it stays valid whichever
    // of them ends first.
    auto shown = std::make_shared<bool>(false);
    // browseFile() does not return while the browser is open, so the work is queued beforehand and
    // runs in the browser's own event loop. Call this function before the command that shows the
    // browser.
    QTimer::singleShot(0, [act, shown] {
        FileBrowser* browser = nullptr;
        // The browser is created inside the command under test, so it has to be searched for among
        // the application's windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<FileBrowser*>(w); b != nullptr && b->isVisible()) {
                browser = b;
            }
        }
        // A failed ASSERT leaves just this function, not the test. The flag then stays unset, and
        // the caller's check on it fails as well.
        ASSERT_NE(browser, nullptr);
        act(browser);
        // Cancelling ends the browser's loop; without it browseFile() would go on waiting.
        browser->cancelButton()->click();
        *shown = true;
    });
    return shown;
}

TEST(MainWindowSettings, TheBrowserStartsInTheFolderItShowedLast)
{
    SettingsFile file;
    QTemporaryDir songs;
    ASSERT_TRUE(QDir(songs.path()).mkdir(QStringLiteral("drums")));
    const QString drums = QDir(songs.path()).filePath(QStringLiteral("drums"));
    {
        SettingsStore store(file.path);
        store.setText(Setting::BrowserFolder, songs.path().toStdString());
        QtQuestions questions;
        questions.keepBrowserFolderIn(store);
        const auto shown = inBrowser([&](FileBrowser* b) {
            EXPECT_EQ(b->folderPath(), songs.path());
            EXPECT_EQ(b->fileFolder(), songs.path());
            EXPECT_TRUE(b->nameBox()->text().isEmpty());
            // The row is found by its path, as the list may hold other entries. The count is read
            // anew on each pass because a double click changes the folder and with it the list.
            for (int row = 0; row < b->folderList()->count(); ++row) {
                if (b->folderEntryPath(row) == drums) {
                    emit b->folderList()->itemDoubleClicked(b->folderList()->item(row));
                }
            }
            EXPECT_EQ(b->folderPath(), drums);
        });
        EXPECT_EQ(questions.browseFile("Open", "*.mid"), "");
        EXPECT_TRUE(*shown) << "the browser was not shown";
        store.flush();
        // The browser was cancelled, yet its folder is kept: what counts is the folder last shown,
        // not a chosen file.
        EXPECT_EQ(file.read().text(Setting::BrowserFolder), drums.toStdString());

        // The folders of other files follow those files and are not kept.
        ASSERT_TRUE(QDir(songs.path()).mkdir(QStringLiteral("fonts")));
        const QString fonts = QDir(songs.path()).filePath(QStringLiteral("fonts"));
        const auto fontsShown = inBrowser([&](FileBrowser* b) {
            EXPECT_EQ(b->folderPath(), songs.path());
            for (int row = 0; row < b->folderList()->count(); ++row) {
                if (b->folderEntryPath(row) == fonts) {
                    emit b->folderList()->itemDoubleClicked(b->folderList()->item(row));
                }
            }
            EXPECT_EQ(b->folderPath(), fonts);
        });
        // The font file itself is not created; the suggestion serves to start the browser in its
        // folder, `songs`.
        const std::string suggestion = QDir(songs.path()).filePath(QStringLiteral("font.sf2")).toStdString();
        EXPECT_EQ(questions.browseFile({"Soundfont", {"*.sf2;*.sf3"}, BrowsePurpose::Soundfont, suggestion}), "");
        EXPECT_TRUE(*fontsShown) << "the browser was not shown";
        // The song browser still opens in `drums`, although the soundfont browser was left in
        // `fonts` in between.
        const auto songsShown = inBrowser([&](FileBrowser* b) { EXPECT_EQ(b->folderPath(), drums); });
        EXPECT_EQ(questions.browseFile("Open", "*.mid"), "");
        EXPECT_TRUE(*songsShown) << "the browser was not shown";
        store.flush();
        EXPECT_EQ(file.read().text(Setting::BrowserFolder), drums.toStdString());
    }
    // A kept folder that is gone: the program's current folder, as without any.
    QDir(drums).removeRecursively();
    SettingsStore store(file.path);
    QtQuestions questions;
    questions.keepBrowserFolderIn(store);
    const auto shown = inBrowser([](FileBrowser* b) { EXPECT_EQ(b->folderPath(), QDir::currentPath()); });
    EXPECT_EQ(questions.browseFile("Open", "*.mid"), "");
    EXPECT_TRUE(*shown) << "the browser was not shown";
}

} // namespace
} // namespace qw

// Undo and redo, the mark of a changed song, the save question of the close box and
// the recovery copy's timer, through the main window.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "files/RecoveryFile.h"
#include "ui/DrumWindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Status 144 starts a note on channel 0 and 145 on channel 1, and velocity 0 ends it, so each of
// the two tracks holds one note of two events. Deleting a track leaves 2 of the 4 events, and the
// tests tell a deleted track from a restored one by that count alone.
const std::vector<SongEvent> kTwoTracks{{0, packMessage(144, 60, 100)},
                                        {100, packMessage(145, 62, 100)},
                                        {400, packMessage(144, 60, 0)},
                                        {450, packMessage(145, 62, 0)}};

std::string text(QAction* a) { return a->text().toStdString(); }

void ctrl(QWidget* w, Qt::Key key, Qt::KeyboardModifiers more = Qt::NoModifier)
{
    // keyClick offers the press to the shortcuts before the widget gets it, so a menu item can
    // take the key. An event merely sent to the widget would reach the widget alone and trigger no
    // undo.
    QTest::keyClick(w, key, Qt::ControlModifier | more);
}

TEST(MainWindowUndo, TheItemsNameTheStepAndTheShortcutsReachThem)
{
    MainWindowHarness m;
    m.setSong(kTwoTracks);
    QAction* undo = m.action("mnueditundo");
    QAction* redo = m.action("mnueditredo");
    EXPECT_EQ(text(undo), "U&ndo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid");

    m.action("mnumidideletetrack")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 2);
    EXPECT_EQ(text(undo), "U&ndo Delete Whole Track");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(text(redo), "&Redo");
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid*");

    // The keys go to the keyboard picture, but the shortcut's Z plays no note.
    const std::size_t sent = m.engine.sent.size();
    // The focus is a precondition for the check on sent notes: only with the picture in focus
    // could a stray Z sound one.
    ASSERT_EQ(QApplication::focusWidget(), m.picture());
    ctrl(m.picture(), Qt::Key_Z);
    EXPECT_EQ(m.sentFrom(sent), std::vector<Sent>{});
    EXPECT_EQ(m.state.songEvents.count(), 4);
    EXPECT_EQ(m.status(), "Delete Whole Track undone.");
    EXPECT_EQ(text(undo), "U&ndo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(text(redo), "&Redo Delete Whole Track");
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid");
    // Ctrl+Shift+Z and Ctrl+Y are both redo. The first takes the count from 4 back to 2; then
    // Ctrl+Z restores 4 and Ctrl+Y has to bring it to 2 again.
    ctrl(m.picture(), Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_EQ(m.state.songEvents.count(), 2);
    ctrl(m.picture(), Qt::Key_Z);
    ctrl(m.picture(), Qt::Key_Y);
    EXPECT_EQ(m.state.songEvents.count(), 2);

    // A "[*]" in the file's name is shown as written, the mark after it.
    m.window->setCaption("qwertone: a[*]b.mid");
    // Qt reads "[*]" in a window title as the place for its changed mark, so a literal one needs
    // escaping. The star at the end is due because the last redo left the song changed.
    EXPECT_EQ(m.shownTitle(), "qwertone: a[*]b.mid*");
}

TEST(MainWindowUndo, NothingCanBeUndoneDuringATakeAndTheShortcutsPlayNoNotes)
{
    MainWindowHarness m;
    m.setSong(kTwoTracks);
    m.action("mnumidideletetrack")->trigger();
    QAction* undo = m.action("mnueditundo");
    bool duringTake = true;
    // A disabled item takes no shortcut: its key reaches the piano, which lets it pass.
    QTimer::singleShot(0, [&] {
        // This step runs inside the take: the click on CmdRecord below waits in an event loop
        // until playback ends, and that loop fires the timer.
        duringTake = m.state.recording && !undo->isEnabled();
        ctrl(m.picture(), Qt::Key_Z);
        ctrl(m.picture(), Qt::Key_Y);
        // Without Stop the click on CmdRecord would not return, as nothing else here ends the
        // playback.
        m.find<QPushButton>("CmdStop")->click();
    });
    m.find<QPushButton>("CmdRecord")->click();
    EXPECT_TRUE(duringTake);
    // Z is a piano key too, so a shortcut that leaked through as a note would have been captured
    // and counted here.
    EXPECT_EQ(m.state.captureCount, 0);
    EXPECT_TRUE(m.questions.asked.empty()) << "nothing was recorded, so nothing to keep";
    // An undo that got through during the take would have brought the deleted track back and made
    // this 4.
    EXPECT_EQ(m.state.songEvents.count(), 2);
    EXPECT_TRUE(undo->isEnabled());
}

TEST(MainWindowUndo, ATempoChangeIsAStepAndQuickClicksOnTheBarMakeOne)
{
    MainWindowHarness m;
    auto* bar = m.find<QScrollBar>("VScTempo");
    QAction* undo = m.action("mnueditundo");
    // Two clicks on the bar's lower arrow, one right after the other: 50 to 48.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The bar runs against the tempo number, which is 200 minus the bar's value. Two steps take
    // the value from 150 to 152 and the number from 50 to 48, and a quarter lasts 8 ms for each
    // unit, here 384 ms.
    ASSERT_EQ(m.state.quarterMs, 8 * 48);
    EXPECT_EQ(text(undo), "U&ndo Tempo Change");
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid*");

    // One undo has to go back over both clicks. Were they two steps, this would stop at 49 and
    // leave the undo item enabled.
    ctrl(m.picture(), Qt::Key_Z);
    EXPECT_EQ(m.state.quarterMs, 8 * 50);
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(m.label("LblTempo"), " 50");
    EXPECT_EQ(m.status(), "Tempo Change undone.");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid");
    // The bar goes on from where the undo left it.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // One step down from 150 gives 149, hence 51. Had the undo left the bar at 152, the same step
    // would have given 49.
    EXPECT_EQ(m.state.quarterMs, 8 * 51);
}

TEST(MainWindowUndo, ThePatchListAndTheDrumWindowsMeterFollow)
{
    MainWindowHarness m;
    auto* list = m.find<QListWidget>("LstInst");
    // An item view takes its mouse events in the viewport, and visualItemRect is in the viewport's
    // coordinates too. Row 3 is the fourth patch, as rows count from 0.
    click(list->viewport(), list->visualItemRect(list->item(3)).center());
    ASSERT_EQ(m.state.patches[0], 3);
    EXPECT_EQ(text(m.action("mnueditundo")), "U&ndo Patch Change");
    m.action("mnueditundo")->trigger();
    EXPECT_EQ(m.state.patches[0], 0);
    EXPECT_EQ(list->currentRow(), 0);
    // Status 192 is a program change on channel 0. The undo must send it, or the synthesizer would
    // go on with patch 3 while the list shows 0.
    EXPECT_EQ(m.engine.sent.back(), (Sent{192, 0, 0}));
    EXPECT_FALSE(m.action("mnueditundo")->isEnabled()) << "re-selecting the patch is no step";

    // Edit Drums in 3/4, then undone: 4/4 again, in the drum window too.
    m.clickTrack(9);
    m.clickRoll(40);
    DrumWindow* beat = nullptr;
    QTimer::singleShot(0, [&] {
        // The drum window is looked up while the menu item is still running, and the pointer is
        // used again after OK, so the window object has to outlive its own OK.
        beat = m.window->findChild<DrumWindow*>();
        ASSERT_NE(beat, nullptr);
        beat->threeFourOption()->click();
        beat->okButton()->click();
    });
    m.action("mnumidieditdrums")->trigger();
    // A measure has eight steps for each quarter: 24 in 3/4 and 32 in 4/4.
    ASSERT_EQ(m.state.stepsPerMeasure, 24);
    m.action("mnueditundo")->trigger();
    EXPECT_EQ(m.state.stepsPerMeasure, 32);
    ASSERT_NE(beat, nullptr);
    EXPECT_TRUE(beat->fourFourOption()->isChecked());
    m.action("mnueditredo")->trigger();
    EXPECT_TRUE(beat->threeFourOption()->isChecked());
}

TEST(MainWindowSaveQuestion, TheCloseBoxAsksAndCancelKeepsTheWindowAndTheTake)
{
    MainWindowHarness m;
    m.setSong(kTwoTracks);
    m.action("mnumidideletetrack")->trigger();

    m.questions.saveAnswers = {SaveChoice::Cancel};
    // close() gives false when the window refuses the close event, which is how Cancel shows here.
    EXPECT_FALSE(m.window->close());
    EXPECT_FALSE(m.state.ending);
    EXPECT_TRUE(m.window->isVisible());
    EXPECT_EQ(m.questions.asked.back().text, "Do you want to save the changes to noname.mid first?");

    // During a take: Cancel goes back to it, which records on.
    bool recordingOn = false;
    QTimer::singleShot(0, [&] {
        m.questions.saveAnswers = {SaveChoice::Cancel};
        m.window->close();
        // Both flags count: the take must still be running, and the refused close must not have
        // begun the shutdown.
        recordingOn = m.state.recording && !m.state.ending;
        m.find<QPushButton>("CmdStop")->click();
    });
    m.find<QPushButton>("CmdRecord")->click();
    EXPECT_TRUE(recordingOn);
    // No key was played, so Stop ends the take without a question and nothing is added to the
    // song.
    EXPECT_EQ(m.status(), "Recording aborted.");

    m.questions.saveAnswers = {SaveChoice::Discard};
    EXPECT_TRUE(m.window->close());
    EXPECT_TRUE(m.state.ending);
    resetAfterExit();
}

TEST(MainWindowRecovery, TheCopyIsWrittenWhileTheSongIsChangedAndOfferedAfterACrash)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string folder = tmp.filePath("state").toStdString();
    // The path is kept outside the block because the second window has to look for the first one's
    // file after that window is gone.
    std::string copy;
    {
        MainWindowHarness m(false);
        // The folder and the interval are set before startUp(). The interval is 10 ms so that the
        // test need not wait long for a copy.
        m.window->keepRecoveryCopies(folder, 10ms);
        copy = m.window->context().session.recovery.file.path();
        m.startUp();
        auto* timer = m.window->findChild<QTimer*>("recoveryTimer");
        ASSERT_NE(timer, nullptr);
        m.setSong(kTwoTracks);
        EXPECT_FALSE(timer->isActive()) << "nothing to keep";

        m.action("mnumidideletetrack")->trigger();
        EXPECT_TRUE(timer->isActive());
        // qWaitFor keeps handling events, which the timer needs to fire, and returns as soon as
        // the file exists. The 5000 ms are only the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(copy); }, 5000));
        m.action("mnueditundo")->trigger();
        // The undo brings the song back to its unchanged state, so the timer stops and the copy
        // goes: a leftover would be offered for a song that lost nothing.
        EXPECT_FALSE(timer->isActive());
        EXPECT_FALSE(std::filesystem::exists(copy));

        m.action("mnueditredo")->trigger();
        // The wait has to end before the block does, since destroying the window also ends the
        // timer that writes the copy.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(copy); }, 5000));
        // The window goes without File > Exit, as in a crash: the copy stays.
    }
    MainWindowHarness m(false);
    m.window->keepRecoveryCopies(folder, 10ms);
    m.startUp();
    m.questions.yesNoAnswers = {true};
    m.window->offerRecovery();
    ASSERT_EQ(m.questions.asked.size(), 1u);
    EXPECT_NE(m.questions.asked[0].text.find("Changes to noname.mid were not saved"), std::string::npos);
    // Two events are the song after the deletion, which shows that the recovered song is the
    // changed one and not the four events it began with.
    EXPECT_EQ(m.state.songEvents.count(), 2);
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid*");
    EXPECT_TRUE(m.window->findChild<QTimer*>("recoveryTimer")->isActive());
    // This run's own copy holds the song now.
    EXPECT_TRUE(std::filesystem::exists(m.window->context().session.recovery.file.path()));
    // Each run writes under a path of its own, so the old copy can go once the new one holds the
    // song.
    EXPECT_FALSE(std::filesystem::exists(copy));
}

} // namespace
} // namespace qw

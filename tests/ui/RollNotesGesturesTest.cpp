// Edit Notes on the roll: each mouse and key gesture through the real widget.

#include "MainWindowHarness.h"

#include "commands/EditNotes.h"
#include "model/PackedMsg.h"
#include "ui/RollWidget.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace qw {
namespace {

using namespace test;

packedMsg on(int note, int vel) { return packMessage(144, note, vel); }
packedMsg off(int note) { return packMessage(128, note, 0); }

// At one pixel per column and row, with 50 ms steps: note 60 on row 68 over columns 0..8,
// note 64 on row 64 over columns 16..24.
const std::vector<SongEvent> kSong{{0, on(60, 90)}, {400, off(60)}, {800, on(64, 91)}, {1200, off(64)}};

struct NotesHarness : MainWindowHarness {
    RollWidget* roll = nullptr;
    NotesHarness()
    {
        setSong(kSong);
        window->roll().drawRoll();
        chord({Qt::Key_Control, Qt::Key_E});
        roll = find<RollWidget>("PicRoll");
    }
    Context& ctx() { return window->context(); }
    std::vector<NoteKey> selected() { return ctx().notes.selected; }
    std::vector<SongEvent> song() const { return {state.songEvents.begin(), state.songEvents.end()}; }
    std::string undo() const { return action("mnueditundo")->text().remove(QLatin1Char('&')).toStdString(); }
    void press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(roll, b, mods, at);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(roll, Qt::LeftButton, mods, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), roll->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, mods);
        QApplication::sendEvent(roll, &move);
        QTest::mouseRelease(roll, Qt::LeftButton, mods, to);
    }
};

TEST(RollNotesGestures, CtrlEAndTheButtonTurnTheModeOnAndOffAndOffTheRollSelectsMeasures)
{
    NotesHarness m;
    EXPECT_TRUE(m.action("mnueditnotes")->isChecked());
    EXPECT_TRUE(m.find<QPushButton>("CmdEditNotes")->isChecked());
    m.find<QPushButton>("CmdEditNotes")->click();
    EXPECT_FALSE(m.action("mnueditnotes")->isChecked());
    m.clickRoll(40);
    EXPECT_TRUE(m.window->roll().selection().shown);
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, AClickSelectsAndSoundsANoteAndCtrlClickAddsOneEscapeClears)
{
    NotesHarness m;
    const std::size_t sent = m.engine.sent.size();
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(2, 68));
    EXPECT_EQ(m.selected(), (std::vector<NoteKey>{{0, 60}}));
    EXPECT_EQ(m.sentFrom(sent), (std::vector<Sent>{{144, 60, 90}, {128, 60, 0}}));
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::ControlModifier, QPoint(18, 64));
    EXPECT_EQ(m.selected(), (std::vector<NoteKey>{{0, 60}, {800, 64}}));
    chord({Qt::Key_Escape});
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, ACtrlDragOnEmptySpaceSelectsTheNotesItsBandTouches)
{
    NotesHarness m;
    m.drag(QPoint(6, 60), QPoint(17, 70), Qt::ControlModifier);
    EXPECT_EQ(m.selected(), (std::vector<NoteKey>{{0, 60}, {800, 64}}));
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, AClickOnEmptySpaceAddsABeatLongNoteAndADragSetsItsLength)
{
    NotesHarness m;
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(40, 58));
    EXPECT_EQ(m.song().back(), (SongEvent{2400, off(70)}));
    EXPECT_EQ(m.song()[4], (SongEvent{2000, on(70, 96)}));
    EXPECT_EQ(m.undo(), "Undo Add Note");
    m.drag(QPoint(60, 50), QPoint(64, 50));
    EXPECT_EQ(m.song().back(), (SongEvent{3600, off(78)}));
    EXPECT_EQ(m.song().end()[-2], (SongEvent{3000, on(78, 96)}));
}

TEST(RollNotesGestures, DraggingSelectedNotesMovesThemBySteps)
{
    NotesHarness m;
    m.drag(QPoint(2, 68), QPoint(5, 66));
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{150, on(62, 90)}, {550, off(62)}, {800, on(64, 91)}, {1200, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Move Notes");
    chord({Qt::Key_Control, Qt::Key_Z});
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, AltDragMovesByMilliseconds)
{
    NotesHarness m;
    m.drag(QPoint(18, 64), QPoint(19, 64), Qt::AltModifier);
    EXPECT_EQ(m.song()[2], (SongEvent{850, on(64, 91)}));
    // Half a column's way is 25 ms, which whole steps would round away.
    QTest::mousePress(m.roll, Qt::LeftButton, Qt::AltModifier, QPoint(2, 68));
    QMouseEvent move(QEvent::MouseMove, QPointF(2.5, 68), m.roll->mapToGlobal(QPointF(2.5, 68)), Qt::NoButton,
                     Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(m.roll, &move);
    QTest::mouseRelease(m.roll, Qt::LeftButton, Qt::AltModifier, QPoint(2, 68));
    EXPECT_EQ(m.song()[0], (SongEvent{25, on(60, 90)}));
}

TEST(RollNotesGestures, DraggingANotesRightEndChangesItsLength)
{
    NotesHarness m;
    m.drag(QPoint(8, 68), QPoint(12, 68));
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{0, on(60, 90)}, {600, off(60)}, {800, on(64, 91)}, {1200, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Resize Note");
}

TEST(RollNotesGestures, ARightClickOrDeleteRemovesNotes)
{
    NotesHarness m;
    QTest::mouseClick(m.roll, Qt::RightButton, Qt::NoModifier, QPoint(2, 68));
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{800, on(64, 91)}, {1200, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Delete Notes");
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(18, 64));
    chord({Qt::Key_Delete});
    EXPECT_TRUE(m.song().empty());
}

TEST(RollNotesGestures, ArrowKeysMoveTheSelectionAndCtrlUpByAnOctave)
{
    NotesHarness m;
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(2, 68));
    chord({Qt::Key_Right});
    chord({Qt::Key_Up});
    chord({Qt::Key_Control, Qt::Key_Up});
    EXPECT_EQ(m.song().front(), (SongEvent{50, on(73, 90)}));
    // Each key is a step of its own.
    chord({Qt::Key_Control, Qt::Key_Z});
    EXPECT_EQ(m.song().front(), (SongEvent{50, on(61, 90)}));
}

TEST(RollNotesGestures, TheWheelOverASelectedNoteChangesTheVelocityByFour)
{
    NotesHarness m;
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(2, 68));
    QWheelEvent wheel(QPointF(2, 68), m.roll->mapToGlobal(QPointF(2, 68)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m.roll, &wheel);
    EXPECT_EQ(m.song().front(), (SongEvent{0, on(60, 94)}));
    EXPECT_EQ(m.undo(), "Undo Note Velocity");
}

TEST(RollNotesGestures, CtrlCAndCtrlVPasteTheSelectedNotesAtThePositionLine)
{
    NotesHarness m;
    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(18, 64));
    chord({Qt::Key_Control, Qt::Key_C});
    m.roll->setPlayColumn(40);
    chord({Qt::Key_Control, Qt::Key_V});
    EXPECT_EQ(m.song().end()[-2], (SongEvent{2000, on(64, 91)}));
    EXPECT_EQ(m.song().back(), (SongEvent{2400, off(64)}));
    EXPECT_EQ(m.undo(), "Undo Paste Notes");
}

TEST(RollNotesGestures, TheQuantizeDialogAndNoteVelocityWorkOnTheSelectionAndKeepTheirSettings)
{
    NotesHarness m;
    m.setSong({{30, on(60, 90)}, {400, off(60)}, {830, on(64, 91)}, {1200, off(64)}});
    // Nothing selected: the whole track, to eighths (200 ms).
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>(QStringLiteral("CboGrid"))->setCurrentIndex(1);
        dialog->findChild<QSpinBox*>(QStringLiteral("SpnStrength"))->setValue(100);
        dialog->accept();
    });
    m.action("mnueditquantize")->trigger();
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{0, on(60, 90)}, {370, off(60)}, {800, on(64, 91)}, {1170, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Quantize");
    EXPECT_EQ(m.ctx().notes.quantize.grid, QuantizeGrid::Eighth);

    QTest::mouseClick(m.roll, Qt::LeftButton, Qt::NoModifier, QPoint(18, 64));
    m.questions.inputAnswers.push_back("200");
    m.action("mnueditnotevelocity")->trigger();
    EXPECT_EQ(m.song()[2], (SongEvent{800, on(64, 127)}));
    EXPECT_EQ(m.undo(), "Undo Note Velocity");
}

TEST(RollNotesGestures, LetterKeysStillPlayWhileTheModeIsOn)
{
    NotesHarness m;
    m.picture()->setFocus();
    const std::size_t sent = m.engine.sent.size();
    chord({Qt::Key_Q});
    EXPECT_EQ(m.sentFrom(sent).front(), (Sent{144, 60, 96}));
}

} // namespace
} // namespace qw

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

// These notes end with status 128, not with a 144 of velocity 0. The tests compare whole events,
// so moved, resized and newly added notes must all have their ends in this form.
packedMsg on(int note, int vel) { return packMessage(144, note, vel); }
packedMsg off(int note) { return packMessage(128, note, 0); }

// With 50 ms steps: note 60 over columns 0..8, note 64 over columns 16..24.
const std::vector<SongEvent> kSong{{0, on(60, 90)}, {400, off(60)}, {800, on(64, 91)}, {1200, off(64)}};

// Starts each test with the two-note song loaded and Edit Notes already on. Gestures go straight
// to the roll widget as Qt events, and the results are read back from the song, the selection and
// the undo item's text.
struct NotesHarness : MainWindowHarness {
    RollWidget* roll = nullptr;
    NotesHarness()
    {
        setSong(kSong);
        window->roll().drawRoll();
        // Ctrl+E is a toggle, so it is sent just once here; a second one would turn the mode off
        // again.
        chord({Qt::Key_Control, Qt::Key_E});
        roll = find<RollWidget>("PicRoll");
    }
    Context& ctx() { return window->context(); }
    std::vector<NoteKey> selected() { return ctx().notes.selected; }
    std::vector<SongEvent> song() const { return {state.songEvents.begin(), state.songEvents.end()}; }
    // The '&' of the menu text is removed, so that tests can compare with plain text such as "Undo
    // Add Note".
    std::string undo() const { return action("mnueditundo")->text().remove(QLatin1Char('&')).toStdString(); }
    /// The middle of column `column`'s pixels on the row of `pitch`.
    QPointF at(double column, int pitch) const
    {
        // Lower pitches lie further down, so the row of the next lower note minus this one gives a
        // positive height. A fractional column is allowed: 2.5 is half a column to the right of 2.
        const double rowHeight = roll->yOfNote(pitch - 1) - roll->yOfNote(pitch);
        return {roll->xOfColumn(column) + roll->scale().zoom / 2.0, roll->yOfNote(pitch) + rowHeight / 2};
    }
    void send(QEvent::Type type, QPointF pos, Qt::KeyboardModifiers mods, Qt::MouseButton b = Qt::LeftButton)
    {
        // These follow Qt's rules: a release no longer lists its button as held, and a move names
        // no button of its own but still lists the held one. A drag whose move held nothing would
        // look like mere hovering.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
        QMouseEvent e(type, pos, roll->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : b, held, mods);
        QApplication::sendEvent(roll, &e);
    }
    void clickAt(QPointF pos, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, pos, mods, b);
        send(QEvent::MouseButtonRelease, pos, mods, b);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // One move covers the whole way, so the result has to come from the start and end
        // positions, not from the number of moves.
        send(QEvent::MouseButtonPress, from, mods);
        send(QEvent::MouseMove, to, mods);
        send(QEvent::MouseButtonRelease, to, mods);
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
    // The unchanged song matters: with the mode still on, a click on empty space would have added
    // a note.
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, AClickSelectsAndSoundsANoteAndCtrlClickAddsOneEscapeClears)
{
    NotesHarness m;
    const std::size_t sent = m.engine.sent.size();
    m.clickAt(m.at(2, 60));
    // A note is named by its start time and pitch, so this is the one that starts at 0 ms on 60.
    EXPECT_EQ(m.selected(), (std::vector<NoteKey>{{0, 60}}));
    // The click sounds the note with its own velocity of 90 and then ends it, so that none is left
    // hanging.
    EXPECT_EQ(m.sentFrom(sent), (std::vector<Sent>{{144, 60, 90}, {128, 60, 0}}));
    m.clickAt(m.at(18, 64), Qt::ControlModifier);
    EXPECT_EQ(m.selected(), (std::vector<NoteKey>{{0, 60}, {800, 64}}));
    chord({Qt::Key_Escape});
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, ACtrlDragOnEmptySpaceSelectsTheNotesItsBandTouches)
{
    NotesHarness m;
    // The band spans columns 6 to 17 and pitches 58 to 68. It covers just the end of the first
    // note (0 to 8) and the start of the second (16 to 24), so touching a note is enough.
    m.drag(m.at(6, 68), m.at(17, 58), Qt::ControlModifier);
    EXPECT_EQ(m.selected(), (std::vector<NoteKey>{{0, 60}, {800, 64}}));
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, AClickOnEmptySpaceAddsABeatLongNoteAndADragSetsItsLength)
{
    NotesHarness m;
    m.clickAt(m.at(40, 70));
    // Column 40 at 50 ms each is 2000 ms, and a beat of 400 ms puts the end at 2400.
    EXPECT_EQ(m.song().back(), (SongEvent{2400, off(70)}));
    EXPECT_EQ(m.song()[4], (SongEvent{2000, on(70, 96)}));
    EXPECT_EQ(m.undo(), "Undo Add Note");
    m.drag(m.at(60, 78), m.at(64, 78));
    // The drag adds to the beat instead of replacing it: the start is 60 × 50 = 3000 ms, and 400
    // ms plus four columns of 50 ms gives the end at 3600.
    EXPECT_EQ(m.song().back(), (SongEvent{3600, off(78)}));
    EXPECT_EQ(m.song().end()[-2], (SongEvent{3000, on(78, 96)}));
}

TEST(RollNotesGestures, DraggingSelectedNotesMovesThemBySteps)
{
    NotesHarness m;
    // No click comes first: the press itself takes hold of an unselected note. Three columns add
    // 150 ms to both start and end, and two rows up make 60 into 62.
    m.drag(m.at(2, 60), m.at(5, 62));
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{150, on(62, 90)}, {550, off(62)}, {800, on(64, 91)}, {1200, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Move Notes");
    // The whole drag is one step, so a single undo restores time and pitch together.
    chord({Qt::Key_Control, Qt::Key_Z});
    EXPECT_EQ(m.song(), kSong);
}

TEST(RollNotesGestures, AltDragMovesByMilliseconds)
{
    NotesHarness m;
    m.drag(m.at(18, 64), m.at(19, 64), Qt::AltModifier);
    EXPECT_EQ(m.song()[2], (SongEvent{850, on(64, 91)}));
    // Half a column's way is 25 ms, which whole steps would round away.
    m.drag(m.at(2, 60), m.at(2.5, 60), Qt::AltModifier);
    EXPECT_EQ(m.song()[0], (SongEvent{25, on(60, 90)}));
}

TEST(RollNotesGestures, DraggingANotesRightEndChangesItsLength)
{
    NotesHarness m;
    // The note ends at 400 ms, which is column 8, so this press takes its end and not its body.
    // Four columns further make 600 ms, and the start stays at 0.
    m.drag(m.at(8, 60), m.at(12, 60));
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{0, on(60, 90)}, {600, off(60)}, {800, on(64, 91)}, {1200, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Resize Note");
}

TEST(RollNotesGestures, ARightClickOrDeleteRemovesNotes)
{
    NotesHarness m;
    // The right button needs no selection first; it deletes the note under the pointer.
    m.clickAt(m.at(2, 60), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{800, on(64, 91)}, {1200, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Delete Notes");
    m.clickAt(m.at(18, 64));
    chord({Qt::Key_Delete});
    EXPECT_TRUE(m.song().empty());
}

TEST(RollNotesGestures, ArrowKeysMoveTheSelectionAndCtrlUpByAnOctave)
{
    NotesHarness m;
    m.clickAt(m.at(2, 60));
    // Right adds one step of 50 ms, Up a half step and Ctrl+Up twelve, so the pitch goes from 60
    // to 61 to 73.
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
    m.clickAt(m.at(2, 60));
    // An angle delta of 120 is one notch of an ordinary mouse wheel, here worth four: 90 becomes
    // 94.
    QWheelEvent wheel(m.at(2, 60), m.roll->mapToGlobal(m.at(2, 60)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m.roll, &wheel);
    EXPECT_EQ(m.song().front(), (SongEvent{0, on(60, 94)}));
    EXPECT_EQ(m.undo(), "Undo Note Velocity");
}

TEST(RollNotesGestures, CtrlCAndCtrlVPasteTheSelectedNotesAtThePositionLine)
{
    NotesHarness m;
    m.clickAt(m.at(18, 64));
    chord({Qt::Key_Control, Qt::Key_C});
    // The paste goes to the position line and not to the pointer: column 40 is 2000 ms. The copied
    // note keeps its length of 400 ms and so ends at 2400.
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
    // Starts snap to the 200 ms grid, 30 to 0 and 830 to 800. Each end moves by the same 30 ms, so
    // the first note still lasts 370 ms and ends off the grid.
    EXPECT_EQ(m.song(), (std::vector<SongEvent>{{0, on(60, 90)}, {370, off(60)}, {800, on(64, 91)}, {1170, off(64)}}));
    EXPECT_EQ(m.undo(), "Undo Quantize");
    // The grid chosen in the dialog is kept in the context after it closes.
    EXPECT_EQ(m.ctx().notes.quantize.grid, QuantizeGrid::Eighth);

    m.clickAt(m.at(18, 64));
    m.questions.inputAnswers.push_back("200");
    m.action("mnueditnotevelocity")->trigger();
    // The 200 typed is above MIDI's highest velocity and is held at 127. Only the selected note
    // changes.
    EXPECT_EQ(m.song()[2], (SongEvent{800, on(64, 127)}));
    EXPECT_EQ(m.undo(), "Undo Note Velocity");
}

TEST(RollNotesGestures, LetterKeysStillPlayWhileTheModeIsOn)
{
    NotesHarness m;
    // Keys go to the widget in focus, so the picture must have it for Q to reach the piano.
    m.picture()->setFocus();
    const std::size_t sent = m.engine.sent.size();
    chord({Qt::Key_Q});
    EXPECT_EQ(m.sentFrom(sent).front(), (Sent{144, 60, 96}));
}

} // namespace
} // namespace qw

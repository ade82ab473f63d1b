// Keys and the pointer on the keyboard picture reach the keyboard instrument, the keyboard
// focus stays there, and the pitch wheel follows its menu item.

#include "MainWindowHarness.h"

#include "ui/KeyboardPicture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qw {
namespace {

using namespace test;

TEST(MainWindowKeys, KeysPlayNotesThroughTheWindow)
{
    struct Case {
        const char* what;
        Key down;
        Key up; // the same key as reported at its release
        int note;
    };
    const Case cases[] = {
        {"Z without a scan code", {Qt::Key_Z}, {Qt::Key_Z}, 48},
        {"Shift", {Qt::Key_Shift}, {Qt::Key_Shift}, 65},
        {"Backspace", {Qt::Key_Backspace}, {Qt::Key_Backspace}, 80},
        {"backslash", {Qt::Key_Backslash}, {Qt::Key_Backslash}, 81},
        {"Shift+2 as @, released as 2", {Qt::Key_At, 0, Qt::ShiftModifier}, {Qt::Key_2}, 61},
        {"US Z by scan code", {Qt::Key_Z, 52}, {Qt::Key_Z, 52}, 48},
        {"right Shift by scan code", {Qt::Key_Shift, 62}, {Qt::Key_Shift, 62}, 65},
        {"German Z at the US Y place", {Qt::Key_Z, 29}, {Qt::Key_Z, 29}, 69},
        {"German Y at the US Z place", {Qt::Key_Y, 52}, {Qt::Key_Y, 52}, 48},
        {"German Ue at the US [ place", {Qt::Key_Udiaeresis, 34}, {Qt::Key_Udiaeresis, 34}, 77},
        {"French A at the US Q place", {Qt::Key_A, 24}, {Qt::Key_A, 24}, 60},
        {"French M at the US ; place", {Qt::Key_M, 47}, {Qt::Key_M, 47}, 63},
        {"French , at the US M place", {Qt::Key_Comma, 58}, {Qt::Key_Comma, 58}, 59},
        {"French Shift+eacute (2) by scan code", {Qt::Key_2, 11, Qt::ShiftModifier}, {Qt::Key_Eacute, 11}, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowHarness m;
        const std::size_t before = m.engine.sent.size();
        press(c.down);
        // Auto-repeat, as X11 reports it: a release before each repeated press. The release
        // is ignored and noteon ignores the held note.
        release(c.down, true);
        press(c.down, true);
        release(c.up);
        EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, c.note, 96}, {144, c.note, 0}}));
    }
}

TEST(MainWindowKeys, AlternativeKeysOfOneNoteSoundItOnce)
{
    MainWindowHarness m;
    const std::size_t before = m.engine.sent.size();
    press({Qt::Key_Q});
    press({Qt::Key_Comma});
    release({Qt::Key_Q});
    release({Qt::Key_Comma});
    press({Qt::Key_F1}); // plays nothing
    release({Qt::Key_F1});
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, 60, 96}, {144, 60, 0}}));
}

TEST(MainWindowKeys, AKeyHeldThroughAllNotesOffDoesNotStrikeAgainOnItsRepeats)
{
    MainWindowHarness m;
    press({Qt::Key_Z});
    m.action("mnumidistop")->trigger(); // all notes off, which also frees the held notes
    const std::size_t before = m.engine.sent.size();
    release({Qt::Key_Z}, true);
    press({Qt::Key_Z}, true);
    release({Qt::Key_Z});
    EXPECT_TRUE(m.sentFrom(before).empty());
}

TEST(MainWindowKeys, KeysWithCtrlOrAltHeldSoundNothingWhetherOrNotAShortcutTakesThem)
{
    // Cut has nothing selected and Undo nothing to undo: their keys reach the picture.
    const std::pair<const char*, std::vector<Qt::Key>> cases[] = {
        {"Ctrl+X, Cut disabled", {Qt::Key_Control, Qt::Key_X}},
        {"Ctrl+Z, Undo disabled", {Qt::Key_Control, Qt::Key_Z}},
        {"Alt+Z", {Qt::Key_Alt, Qt::Key_Z}},
        {"Ctrl+Alt+Q", {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Q}},
        {"Ctrl+Shift+E", {Qt::Key_Control, Qt::Key_Shift, Qt::Key_E}},
    };
    for (const auto& [what, keys] : cases) {
        SCOPED_TRACE(what);
        MainWindowHarness m;
        const std::size_t before = m.engine.sent.size();
        chord(keys);
        EXPECT_EQ(m.sentFrom(before), std::vector<Sent>{});
        EXPECT_EQ(m.state.heldNotes[0], 0);
    }
}

TEST(MainWindowKeys, APianoKeyHeldBeforeCtrlIsReleasedAndACommandsKeyReleasesNothing)
{
    MainWindowHarness m;
    const std::size_t before = m.engine.sent.size();
    // Z sounds, then Ctrl goes down and Z comes up with Ctrl held: the note ends.
    press({Qt::Key_Z});
    press({Qt::Key_Control, 0, Qt::ControlModifier});
    release({Qt::Key_Z, 0, Qt::ControlModifier});
    release({Qt::Key_Control});
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, 48, 96}, {144, 48, 0}}));

    // Q holds 60; Ctrl+comma (also 60) comes and goes, released after Ctrl: Q's note stays
    // until Q itself is released.
    const std::size_t held = m.engine.sent.size();
    press({Qt::Key_Q});
    press({Qt::Key_Comma, 0, Qt::ControlModifier});
    release({Qt::Key_Comma});
    EXPECT_EQ(m.sentFrom(held), (std::vector<Sent>{{144, 60, 96}}));
    release({Qt::Key_Q});
    EXPECT_EQ(m.sentFrom(held), (std::vector<Sent>{{144, 60, 96}, {144, 60, 0}}));

    // The same key pressed again without Ctrl is a piano key again.
    const std::size_t again = m.engine.sent.size();
    press({Qt::Key_Comma});
    release({Qt::Key_Comma});
    EXPECT_EQ(m.sentFrom(again), (std::vector<Sent>{{144, 60, 96}, {144, 60, 0}}));
}

TEST(MainWindowKeys, VolumeOctaveAndTrackApplyFromTheNextKey)
{
    MainWindowHarness m;
    m.find<QScrollBar>("VScVol")->setValue(27);    // velocity 100
    m.find<QScrollBar>("VScOctave")->setValue(-1); // one octave up
    m.clickTrack(3);
    const std::size_t before = m.engine.sent.size();
    press({Qt::Key_Z});
    release({Qt::Key_Z});
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{147, 60, 100}, {147, 60, 0}}));
}

TEST(MainWindowFocus, ControlsTakeNoFocusAndALostFocusReleasesHeldNotes)
{
    MainWindowHarness m;
    // Only the keyboard picture takes the keyboard focus.
    for (QWidget* w : m.window->findChildren<QWidget*>()) {
        if (w != m.picture() && w->isVisible() && !w->isWindow()) {
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus)
                << w->objectName().toStdString() << " " << w->metaObject()->className();
        }
    }

    press({Qt::Key_Z});
    // Clicks on the patch list, a button and the scroll bar leave the focus and the note alone.
    auto* list = m.find<QListWidget>("LstInst");
    click(list->viewport(), list->visualItemRect(list->item(2)).center());
    click(m.find<QWidget>("HScRoll"), QPointF(200, 8));
    m.clickRoll(100);
    EXPECT_EQ(QApplication::focusWidget(), m.picture());
    EXPECT_EQ(m.state.heldNotes[0], 48);

    // Another window takes the focus: the held note is released at once.
    const std::size_t before = m.engine.sent.size();
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    settle();
    ASSERT_NE(QApplication::focusWidget(), m.picture());
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, 48, 0}}));
    EXPECT_EQ(m.state.heldNotes[0], 0);
    other.close();

    // Clicking the picture brings the focus back and says so.
    m.window->activateWindow();
    settle();
    m.picture()->clearFocus();
    click(m.picture(), QPointF(50, 20));
    EXPECT_EQ(QApplication::focusWidget(), m.picture());
    EXPECT_EQ(m.status(), "Ready to play.");
}

TEST(MainWindowKeys, PitchWheelFollowsThePointerOnlyWhileTicked)
{
    MainWindowHarness m;
    auto* picture = static_cast<KeyboardPicture*>(m.picture());
    const QImage before = picture->picture();
    std::size_t sent = m.engine.sent.size();
    mouse(picture, QEvent::MouseMove, QPointF(40, KeyboardPicture::kBorder + 10));
    EXPECT_EQ(m.engine.sent.size(), sent);

    QAction* item = m.action("mnumidiPitchWheel");
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(m.state.pitchWheelActive);
    mouse(picture, QEvent::MouseMove, QPointF(40, KeyboardPicture::kBorder + 10));
    mouse(picture, QEvent::MouseMove, QPointF(40, KeyboardPicture::kBorder + 0));
    EXPECT_EQ(m.sentFrom(sent), (std::vector<Sent>{{224, 0, 54}, {224, 0, 64}}));
    EXPECT_EQ(picture->picture(), before); // the XOR line is drawn and removed

    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(m.state.pitchWheelActive);
    sent = m.engine.sent.size();
    mouse(picture, QEvent::MouseMove, QPointF(40, 30));
    EXPECT_EQ(m.engine.sent.size(), sent);
}

} // namespace
} // namespace qw

/*
 * Drives the main window through its real widgets and menu items and checks the result in the
 * shared program state, the labels and the messages a fake engine recorded. Most tests build a
 * MainWindow harness, act on a control, then compare the messages sent since a remembered count.
 * Recording and the drum window block their caller in a nested event loop, so the steps to run
 * inside them are queued with a zero-delay timer before the blocking call. Questions are answered
 * from scripted lists, and an answer left over proves that its question was not asked. Tests that
 * shut the window down finish with resetAfterExit.
 */
#include "ui/FrmMain.h"

#include "MainWindowHarness.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"
#include "ui/FrmBeat.h"
#include "ui/KeyboardPicture.h"
#include "ui/RollWidget.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace qw {
namespace {

using test::FakeEngine;
using test::ScriptedQuestions;
using test::Sent;
using namespace test;

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

TEST(FrmMainStartUp, StartsWithTheDesignedStateAndSendsOneProgramChange)
{
    // Building the harness already runs the whole start-up, so the checks below read its outcome
    // without a further action.
    MainWindow m;
    EXPECT_EQ(m.window->windowTitle().toStdString(), "qwertone: noname.mid");
    EXPECT_EQ(m.state.songFileName, "noname.mid");
    EXPECT_EQ(m.status(), "Selected new instrument.");
    EXPECT_EQ(m.state.tempo, 50);
    EXPECT_EQ(m.state.velocity, 96);
    EXPECT_EQ(m.state.curTrack, 0);
    EXPECT_EQ(m.state.stepsPerMeasure, 32);
    EXPECT_EQ(m.state.octaveShift, 0);
    EXPECT_EQ(m.state.darkGreen, kDarkGreen);
    EXPECT_EQ(m.state.red, kRed);
    EXPECT_EQ(m.state.white, kWhite);
    // 90 is the character code of Z, the key that plays note 48 while the octave shift is 0; the
    // key tests below rely on the same pair.
    EXPECT_EQ(m.state.keyMap[90], 48); // the key map is filled
    // The layout's captions carry no sign blank.
    EXPECT_EQ(m.label("LblTempo"), "50");
    EXPECT_EQ(m.label("LblVol"), "96");
    EXPECT_EQ(m.label("LblOctave"), "0");
    // The engine was opened before the first program change, which is the only message.
    ASSERT_FALSE(m.engine.calls.empty());
    EXPECT_EQ(m.engine.calls.front(), "beginMidi");
    // 192 is a program change on channel 0, here with patch 0. Comparing the whole list also
    // proves that no second message went out. Other tests use this: the start-up message has index
    // 0, so sentFrom(1) means everything after it.
    EXPECT_EQ(m.engine.sent, (std::vector<Sent>{{192, 0, 0}}));
    EXPECT_TRUE(m.questions.asked.empty());

    EXPECT_TRUE(m.window->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m.picture());
    EXPECT_TRUE(m.find<QRadioButton>("OptTrack0")->isChecked());
    EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
    EXPECT_FALSE(m.find<QPushButton>("CmdStop")->isEnabled());
    EXPECT_EQ(m.find<QListWidget>("LstInst")->currentRow(), 0);
}

// Builds the window by hand instead of through MainWindow, because the engine's result and the
// questions object must be prepared before Form_Load runs.
TEST(FrmMainStartUp, MidimapperFailureIsShownBeforeTheWindowAndStartUpGoesOn)
{
    // Notes the window's visibility at the moment a message arrives, then passes the message on,
    // so the scripted record is kept as well. The order of message and window could not be told
    // from the final state alone.
    struct Watching : ScriptedQuestions {
        std::function<bool()> windowVisible;
        std::vector<bool> visibleAtMessage;
        void message(const std::string& text, const std::string& title, Icon icon) override
        {
            visibleAtMessage.push_back(windowVisible());
            ScriptedQuestions::message(text, title, icon);
        }
    };
    // The window holds on to these three objects while it runs. Declared last, it is destroyed
    // first, so they outlive it.
    ProgramState state;
    FakeEngine engine;
    engine.beginResult = 0;
    Watching questions;
    FrmMain window(state, engine, questions);
    // Can be set only once the window exists, yet must be set before Form_Load: calling an empty
    // std::function throws, and message() calls it without a check.
    questions.windowVisible = [&window] { return window.isVisible(); };
    window.Form_Load();
    settle();

    ASSERT_EQ(questions.asked.size(), 1U);
    EXPECT_EQ(questions.asked[0].kind, "message");
    EXPECT_EQ(questions.asked[0].text, "Unable to open the midimapper.");
    EXPECT_EQ(questions.asked[0].title, "qwertone");
    EXPECT_EQ(questions.asked[0].icon, Icon::None);
    // One entry, false: the single message came while the window was still hidden.
    EXPECT_EQ(questions.visibleAtMessage, std::vector<bool>{false});
    // A normal start after it.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(engine.sent, (std::vector<Sent>{{192, 0, 0}}));
    EXPECT_EQ(state.tempo, 50);
    EXPECT_EQ(window.findChild<QLabel*>("LblStatus")->text(), "Selected new instrument.");
}

// Runs both ways out through the same expectations, so the menu item and the window's close must
// lead to the same two engine calls in the same order: stop first, then exit.
TEST(FrmMainShutdown, ExitAndClosingStopAndCloseTheEngineWithoutAQuestion)
{
    for (bool viaMenu : {true, false}) {
        SCOPED_TRACE(viaMenu ? "File > Exit" : "closing the window");
        MainWindow m;
        // A song is loaded so that the absence of a question is shown with music in memory, not
        // just with an empty song.
        m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
        // Drops the calls made at start-up, which makes the exact comparison below cover the
        // shutdown alone.
        m.engine.calls.clear();
        if (viaMenu) {
            m.action("mnufileexit")->trigger();
        } else {
            m.window->close();
        }
        EXPECT_TRUE(m.state.ending);
        EXPECT_EQ(m.engine.calls, (std::vector<std::string>{"stopMidi", "exitMidi"}));
        EXPECT_TRUE(m.questions.asked.empty());
        resetAfterExit();
    }
}

// Closes the window from inside a running take. The one captured key stays counted but is not
// merged: the song still has its two events afterwards, and no question is put to the user.
TEST(FrmMainShutdown, ClosingDuringATakeEndsItWithoutTheQuestionOrAllNotesOff)
{
    MainWindow m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.questions.yesNoAnswers = {true}; // must stay unused
    bool closed = false;
    // Queued before the click on Record, because that click does not return until the take is
    // over. The lambda runs in the take's event loop and may use locals by reference, since this
    // function is still waiting in the click.
    QTimer::singleShot(0, [&] {
        press({Qt::Key_Z}); // captured
        m.window->close();
        closed = true;
    });
    m.engine.calls.clear();
    m.find<QPushButton>("CmdRecord")->click(); // returns only when the take has unwound

    EXPECT_TRUE(closed);
    EXPECT_TRUE(m.state.ending);
    EXPECT_EQ(m.state.captureCount, 1);
    // The scripted answer is still there, so the question about keeping the take was not asked. A
    // question would have consumed it.
    EXPECT_EQ(m.questions.yesNoAnswers.size(), 1U);
    ASSERT_GE(m.engine.calls.size(), 2U);
    // Nothing is sent once the engine is closed.
    EXPECT_EQ(m.engine.calls.back(), "exitMidi");
    EXPECT_EQ(m.state.songEvents.count(), 2);
    resetAfterExit();
}

// The timer fires inside the drum window's own loop. If closing the main window did not end that
// loop too, showDrumWindow would not return and the test would hang instead of failing.
TEST(FrmMainShutdown, ClosingWhileTheDrumWindowIsShownLeavesItsModalLoop)
{
    MainWindow m;
    QTimer::singleShot(0, [&] { m.window->close(); });
    m.window->showDrumWindow(); // would wait for OK without the shutdown
    EXPECT_TRUE(m.state.ending);
    resetAfterExit();
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(FrmMainLayout, ControlsStandAtTheirDesignedPlaces)
{
    // The geometry is compared in whole pixels. A control inside Frame1, such as OptTrack0 at
    // 16,16, is measured from the frame's corner and not from the window's, because Qt's
    // geometry() is relative to the parent.
    MainWindow m;
    struct Place {
        const char* name;
        QRect rect;
    };
    // Twips divided by 15; frame children relative to the frame.
    const Place places[] = {
        {"CmdRecord", {16, 0, 49, 17}},   {"CmdStop", {72, 0, 49, 17}},     {"Label2", {168, 0, 33, 17}},
        {"LstInst", {208, 0, 177, 69}},   {"Label5", {392, 0, 41, 17}},     {"LblTempo", {432, 0, 25, 17}},
        {"VScTempo", {456, 0, 17, 17}},   {"Picture1", {8, 24, 193, 41}},   {"Label3", {392, 24, 41, 17}},
        {"LblVol", {432, 24, 25, 17}},    {"VScVol", {456, 24, 17, 17}},    {"Label4", {392, 48, 49, 17}},
        {"LblOctave", {432, 48, 17, 17}}, {"VScOctave", {456, 48, 17, 17}}, {"Label1", {8, 72, 33, 17}},
        {"Frame1", {48, 72, 409, 41}},    {"OptTrack0", {16, 16, 17, 17}},  {"OptTrack15", {376, 16, 17, 17}},
        {"PicRoll", {0, 0, 9600, 128}},   {"HScRoll", {0, 248, 473, 17}},   {"LblStatus", {0, 280, 473, 17}},
    };
    for (const Place& p : places) {
        EXPECT_EQ(m.find<QWidget>(p.name)->geometry(), p.rect) << p.name;
    }
    // The roll shows through a window-wide clip under the track frame.
    EXPECT_EQ(m.find<QWidget>("PicRoll")->parentWidget()->geometry(), QRect(0, 120, 474, 128));

    EXPECT_EQ(m.window->innerWidth(), 474);
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // positions above depend on.
    EXPECT_EQ(m.window->minimumSize(), m.window->maximumSize());
    EXPECT_FALSE(m.window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(m.window->windowIcon().isNull());

    const QString caption = m.find<QGroupBox>("Frame1")->title();
    // The track numbers over the radio buttons are one string spaced with blanks, so its exact
    // length and both ends are checked: a lost blank would shift the numbers against their
    // buttons.
    EXPECT_EQ(caption.size(), 105);
    EXPECT_TRUE(caption.startsWith("   1      2      3 "));
    EXPECT_TRUE(caption.endsWith("    15    16  "));

    auto* list = m.find<QListWidget>("LstInst");
    ASSERT_EQ(list->count(), 128);
    // A few rows from the start, middle and end are enough to show a missing or doubled entry,
    // since that would shift the later names. The spellings are compared as they stand in the
    // list.
    const std::pair<int, const char*> names[] = {{0, "piano 1"}, {3, "Honky -tonk"}, {19, "Church org. 1"},
                                                 {70, "Basson"}, {87, "Bass& Lead"}, {127, "Gun Shot"}};
    for (auto [row, name] : names) {
        EXPECT_EQ(list->item(row)->text().toStdString(), name);
    }

    // The keyboard drawing: white border, black ground, white keys with black keys over them.
    const QImage kb = KeyboardPicture::drawKeyboard();
    // QImage gives pixels as 0xAARRGGBB, so these constants carry a full alpha byte. The roll's
    // own colours, such as kDarkGreen, are in a different order, with red in the low byte.
    EXPECT_EQ(kb.size(), QSize(189, 38));
    EXPECT_EQ(kb.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(kb.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(kb.pixel(4, 34), 0xFFFFFFFFu); // foot of the first white key
    EXPECT_EQ(kb.pixel(9, 5), 0xFF000000u);  // the black key after C
}

// ---------------------------------------------------------------------------------------------
// The value bars and the track selector

TEST(FrmMainControls, ValueBarsSetTheirValueAndLabelWithTheSignBlank)
{
    struct Case {
        const char* bar;
        int position;
        // A pointer to a member lets one table check different fields of ProgramState with the
        // same loop body.
        int16_t ProgramState::*variable;
        int expected;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"VScTempo", 149, &ProgramState::tempo, 51, "LblTempo", " 51"},
        {"VScTempo", 151, &ProgramState::tempo, 49, "LblTempo", " 49"},
        {"VScTempo", 199, &ProgramState::tempo, 1, "LblTempo", " 1"},
        {"VScTempo", 200, &ProgramState::tempo, 1, "LblTempo", " 1"}, // never 0
        {"VScVol", 31, &ProgramState::velocity, 96, "LblVol", " 96"},
        {"VScVol", 33, &ProgramState::velocity, 94, "LblVol", " 94"},
        {"VScVol", 127, &ProgramState::velocity, 0, "LblVol", " 0"},
        {"VScOctave", 1, &ProgramState::octaveShift, -1, "LblOctave", "-1"},
        {"VScOctave", -3, &ProgramState::octaveShift, 3, "LblOctave", " 3"},
    };
    // A set value and a dragged thumb reach the program through different scroll bar signals, so
    // each case runs once for each way and must end the same.
    for (bool drag : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.bar) + " at " + std::to_string(c.position) + (drag ? " (drag)" : ""));
            // A new window per case puts the bar back at its start. Qt emits nothing when a value
            // is set to what it already is, so a position left from an earlier case could hide a
            // missing handler.
            MainWindow m;
            auto* bar = m.find<QScrollBar>(c.bar);
            // Takes the focus away first; otherwise the check at the end would pass even if moving
            // the bar did not give the focus back to the picture.
            m.picture()->clearFocus();
            if (drag) {
                // Scroll alone: the thumb moves while the value waits for the drag's end.
                bar->setTracking(false);
                // With tracking off and the slider marked as down, setSliderPosition emits
                // sliderMoved but leaves value() unchanged. A handler that listened only to
                // valueChanged would fail here.
                bar->setSliderDown(true);
                bar->setSliderPosition(c.position);
            } else {
                bar->setValue(c.position);
            }
            EXPECT_EQ(m.state.*c.variable, c.expected);
            EXPECT_EQ(m.label(c.label), c.text);
            EXPECT_EQ(QApplication::focusWidget(), m.picture());
        }
    }
}

// The tempo bar starts at 150, which matches tempo 50. The volume bar starts at 32, which by its
// rule means 95 while the velocity is 96. One step up therefore gives 127 - 31 = 96, no visible
// change, and one step down gives 127 - 33 = 94.
TEST(FrmMainControls, AnArrowClickAfterStartUpStepsTheTempoByOne)
{
    // The top arrow lowers the position and so raises the value; the volume bar
    // keeps its designed start, one below the velocity's rule.
    struct Case {
        const char* bar;
        QAbstractSlider::SliderAction arrow;
        int16_t ProgramState::*variable;
        int expected;
    };
    const Case cases[] = {
        {"VScTempo", QAbstractSlider::SliderSingleStepSub, &ProgramState::tempo, 51},
        {"VScTempo", QAbstractSlider::SliderSingleStepAdd, &ProgramState::tempo, 49},
        {"VScVol", QAbstractSlider::SliderSingleStepSub, &ProgramState::velocity, 96},
        {"VScVol", QAbstractSlider::SliderSingleStepAdd, &ProgramState::velocity, 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + (c.arrow == QAbstractSlider::SliderSingleStepSub ? " up" : " down"));
        MainWindow m;
        m.find<QScrollBar>(c.bar)->triggerAction(c.arrow);
        EXPECT_EQ(m.state.*c.variable, c.expected);
    }
}

// Follows one patch list shared by the tracks. Choosing a track moves the list to that track's
// patch, and a program change goes out only if the row really changes; a click on the row already
// shown must still count as a choice.
TEST(FrmMainControls, TrackSelectionSendsTheTracksPatchOnlyWhenTheListChanges)
{
    MainWindow m;
    // A note on track 2 shows only once track 2 is chosen.
    m.setSong({{0, packMessage(145, 60, 100)}, {500, packMessage(145, 60, 0)}});
    auto* list = m.find<QListWidget>("LstInst");
    // Clicks the list's viewport at the middle of a row, the way a user does, because setting the
    // row from code would not test a click on the current row.
    const auto patchClick = [&](int row) { click(list->viewport(), list->visualItemRect(list->item(row)).center()); };

    patchClick(3);
    EXPECT_EQ(m.sentFrom(1), (std::vector<Sent>{{192, 3, 0}}));
    EXPECT_EQ(m.state.patches[0], 3);

    // After New the list still shows patch 3 while the track has 0 again: a
    // click on the shown patch chooses it.
    m.action("mnufilenew")->trigger();
    ASSERT_EQ(m.state.patches[0], 0);
    patchClick(3);
    EXPECT_EQ(m.state.patches[0], 3);
    EXPECT_EQ(m.engine.sent.back(), (Sent{192, 3, 0}));
    // Three messages in all: the one from start-up and one for each of the two clicks. New resets
    // the patch without sending a program change of its own.
    EXPECT_EQ(m.engine.sent.size(), 3U);
    // New emptied the song, so the note on track 2 has to be put back before the roll is looked
    // at.
    m.setSong({{0, packMessage(145, 60, 100)}, {500, packMessage(145, 60, 0)}});

    m.clickRoll(40); // a selection, which choosing a track hides
    ASSERT_TRUE(m.action("mnueditcopy")->isEnabled());
    std::size_t before = m.engine.sent.size();
    // The status already reads "Selected new instrument." from the last patch click. Clearing it
    // makes the check below prove that the track change wrote it again.
    m.window->setStatus("");
    m.clickTrack(1);
    EXPECT_EQ(m.state.curTrack, 1);
    // 193 is a program change on channel 1. The row went from 3 to 0, which is a change, so patch
    // 0 is sent even though it is the default.
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{193, 0, 0}}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(m.status(), "Selected new instrument.");
    EXPECT_FALSE(m.action("mnueditcopy")->isEnabled());
    // A roll column stands for 50 time units and a note lies in row 128 minus its number. Column 5
    // is time 250, inside the note from 0 to 500, and note 60 is in row 68.
    EXPECT_EQ(m.window->roll().image().pixel(5, 128 - 60), kDarkGreen);
    EXPECT_EQ(QApplication::focusWidget(), m.picture());

    // Track 3 has patch 0 as well, which the list shows already: nothing is sent.
    before = m.engine.sent.size();
    m.clickTrack(2);
    EXPECT_EQ(m.state.curTrack, 2);
    EXPECT_TRUE(m.sentFrom(before).empty());
    // The same pixel has lost its colour, because the roll draws the chosen track's notes and
    // track 3 has none.
    EXPECT_NE(m.window->roll().image().pixel(5, 128 - 60), kDarkGreen);

    // Back on track 1 its patch 3 is selected and sent again on channel 0.
    m.clickTrack(0);
    EXPECT_EQ(list->currentRow(), 3);
    EXPECT_EQ(m.engine.sent.back(), (Sent{192, 3, 0}));
}

// ---------------------------------------------------------------------------------------------
// Playing keys

TEST(FrmMainKeys, KeysPlayNotesThroughTheWindow)
{
    struct Case {
        const char* what;
        Key down;
        // Kept apart from the press because Shift may be let go first: the key goes down as @ and
        // comes up as 2. Both must lead to note 61, or the note would go on sounding.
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
        MainWindow m;
        const std::size_t before = m.engine.sent.size();
        press(c.down);
        // Auto-repeat, as X11 reports it: a release before each repeated press. The release
        // is ignored and noteon ignores the held note.
        release(c.down, true);
        press(c.down, true);
        release(c.up);
        // A note ends with a note-on of velocity 0, not with a separate note-off message. The
        // exact list of two also shows that the repeated press and release in between sent
        // nothing.
        EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, c.note, 96}, {144, c.note, 0}}));
    }
}

// Q and the comma both play note 60. The second press finds the note already held and the second
// release finds it gone, so two keys give one start and one end.
TEST(FrmMainKeys, AlternativeKeysOfOneNoteSoundItOnce)
{
    MainWindow m;
    const std::size_t before = m.engine.sent.size();
    press({Qt::Key_Q});
    press({Qt::Key_Comma});
    release({Qt::Key_Q});
    release({Qt::Key_Comma});
    press({Qt::Key_F1}); // plays nothing
    release({Qt::Key_F1});
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, 60, 96}, {144, 60, 0}}));
}

// After all notes off the held-note list is empty, so it can no longer hold back a repeated press.
// The repeats have to be recognised by their auto-repeat mark, or the silenced note would sound
// again while the key is down. The final release sends nothing either, since no note is held.
TEST(FrmMainKeys, AKeyHeldThroughAllNotesOffDoesNotStrikeAgainOnItsRepeats)
{
    MainWindow m;
    press({Qt::Key_Z});
    m.action("mnumidistop")->trigger(); // all notes off, which also frees the held notes
    const std::size_t before = m.engine.sent.size();
    release({Qt::Key_Z}, true);
    press({Qt::Key_Z}, true);
    release({Qt::Key_Z});
    EXPECT_TRUE(m.sentFrom(before).empty());
}

// Position 27 gives velocity 127 - 27 = 100, one octave adds 12 to note 48 and makes 60, and the
// fourth track sends on channel 3, so its note-on is 144 + 3 = 147.
TEST(FrmMainKeys, VolumeOctaveAndTrackApplyFromTheNextKey)
{
    MainWindow m;
    m.find<QScrollBar>("VScVol")->setValue(27);    // velocity 100
    m.find<QScrollBar>("VScOctave")->setValue(-1); // one octave up
    m.clickTrack(3);
    const std::size_t before = m.engine.sent.size();
    press({Qt::Key_Z});
    release({Qt::Key_Z});
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{147, 60, 100}, {147, 60, 0}}));
}

// Notes are played by key events that reach the picture, so no other visible control may take the
// focus. If the focus does go to another window, the key's release would not arrive here, and the
// held note has to be ended at the moment of the loss.
TEST(FrmMainFocus, ControlsTakeNoFocusAndALostFocusReleasesHeldNotes)
{
    MainWindow m;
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
    // The first slot still holds note 48, so the clicks did not silence it. A slot with 0 is free,
    // as the check after the focus loss shows.
    EXPECT_EQ(m.state.heldNotes[0], 48);

    // Another window takes the focus: the held note is released at once.
    const std::size_t before = m.engine.sent.size();
    QLineEdit other;
    other.show();
    other.activateWindow();
    other.setFocus();
    // Activation and focus changes are delivered through the event loop, so the events must be
    // worked off before the focus is examined.
    settle();
    ASSERT_NE(QApplication::focusWidget(), m.picture());
    EXPECT_EQ(m.sentFrom(before), (std::vector<Sent>{{144, 48, 0}}));
    EXPECT_EQ(m.state.heldNotes[0], 0);
    other.close();

    // Clicking the picture brings the focus back and says so.
    m.window->activateWindow();
    settle();
    // Makes sure the picture is without focus even if activating the window gave it back, so that
    // the click alone has to restore it.
    m.picture()->clearFocus();
    click(m.picture(), QPointF(50, 20));
    EXPECT_EQ(QApplication::focusWidget(), m.picture());
    EXPECT_EQ(m.status(), "Ready to play.");
}

// The height of the pointer sets the wheel: the top of the picture sends 64, the middle position
// of a MIDI pitch wheel, and each pixel further down takes one off, so 10 pixels down sends 54.
// Heights count from kBorder. While the item is not ticked, moving the pointer sends nothing.
TEST(FrmMainKeys, PitchWheelFollowsThePointerOnlyWhileTicked)
{
    MainWindow m;
    auto* picture = static_cast<KeyboardPicture*>(m.picture());
    // Kept for comparison after the moves. Drawing a line twice with XOR restores the pixels, so a
    // line that was not removed, or was removed at another place, would leave a difference.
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

// ---------------------------------------------------------------------------------------------
// Menus

TEST(FrmMainMenus, TheMenuTreeHasItsCaptionsShortcutsAndInitialStates)
{
    MainWindow m;
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
    };
    const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
        {"",
         {{"mnufile", "&File", "", true},
          {"mnuedit", "&Edit", "", true},
          {"mnurecorder", "&Midi", "", true},
          {"mnuhelp", "&Help", "", true}}},
        {"mnufile",
         {{"mnufilenew", "&New", "", true},
          {"mnufileopen", "&Open", "", true},
          {"mnufilesave", "&Save", "", true},
          {"mnufilesaveas", "Save &as ...", "", true},
          {"mnufilehyph", "", "", true},
          {"mnufileexit", "E&xit", "", true}}},
        {"mnuedit",
         {{"mnueditcut", "C&ut", "Ctrl+X", false},
          {"mnueditcopy", "&Copy", "Ctrl+C", false},
          {"mnueditpaste", "&Paste", "Ctrl+V", false},
          {"mnueditpastespecial", "Paste &Special", "", false}}},
        {"mnueditpastespecial",
         {{"mnueditpastetransposed", "&Transpose", "", true}, {"mnueditpastevolume", "Change &Volume", "", true}}},
        {"mnurecorder",
         {{"mnumidirecord", "&Record", "", true},
          {"mnumidistop", "&Stop", "", true},
          {"mnurecorderhyph", "", "", true},
          {"mnumidiPitchWheel", "&Pitch Wheel Active", "", true},
          {"mnumidioutput", "&Output", "", true},
          {"mnumididelete", "&Delete", "", true},
          {"mnumidihyph2", "", "", true},
          {"mnumidieditdrums", "&Edit Drums", "", false}}},
        {"mnumididelete",
         {{"mnumidideletepitchwheel", "Pitch &Wheel", "", true},
          {"mnumidideletepatch", "Patch &Changes", "", true},
          {"mnumidideletetrack", "Whole &Track", "", true}}},
        {"mnuhelp", {{"mnuhelpabout", "&About", "", true}}},
    };
    for (const auto& [menuName, items] : menus) {
        SCOPED_TRACE(*menuName != '\0' ? menuName : "menu bar");
        const QList<QAction*> actions =
            *menuName == '\0' ? m.window->menuBar()->actions() : m.find<QMenu>(menuName)->actions();
        // Must be an assertion that stops the test, because the loop below uses an index of the
        // table to read the list of actions.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QAction* a = actions[static_cast<qsizetype>(i)];
            const Item& it = items[i];
            EXPECT_EQ(a->objectName().toStdString(), it.name);
            EXPECT_EQ(a->isSeparator(), *it.caption == '\0') << it.name;
            EXPECT_EQ(a->text().toStdString(), it.caption) << it.name;
            EXPECT_EQ(a->shortcut().toString().toStdString(), it.shortcut) << it.name;
            EXPECT_EQ(a->isEnabled(), it.enabled) << it.name;
            EXPECT_FALSE(a->isChecked()) << it.name;
        }
    }
    EXPECT_TRUE(m.action("mnumidiPitchWheel")->isCheckable());

    // Paste and its submenu follow one switch.
    m.window->setEnabled(Control::EditPaste, true);
    EXPECT_TRUE(m.action("mnueditpaste")->isEnabled());
    EXPECT_TRUE(m.find<QMenu>("mnueditpastespecial")->menuAction()->isEnabled());
    m.window->setEnabled(Control::EditPaste, false);
    EXPECT_FALSE(m.action("mnueditpaste")->isEnabled());
    EXPECT_FALSE(m.find<QMenu>("mnueditpastespecial")->menuAction()->isEnabled());
}

// Runs the menu commands one after another on the same song, so each step depends on what the one
// before left: six events, four after Cut, two after Whole Track and none after New.
TEST(FrmMainMenus, ItemsReachTheirCommands)
{
    MainWindow m;
    // Two notes on track 1, one on track 2.
    m.setSong({{0, packMessage(144, 60, 100)},
               {100, packMessage(145, 62, 100)},
               {400, packMessage(144, 60, 0)},
               {450, packMessage(145, 62, 0)},
               {1700, packMessage(144, 64, 100)},
               {1800, packMessage(144, 64, 0)}});
    m.window->roll().drawRoll();

    // Copy of the first measure enables Paste and Paste Special.
    m.clickRoll(3);
    m.action("mnueditcopy")->trigger();
    // The first measure covers steps 0 to 31, times 0 to 1550. It holds four events, but only the
    // start and end of track 1's note are copied, because track 1 is the chosen one.
    EXPECT_EQ(m.state.captureCount, 2);
    EXPECT_TRUE(m.action("mnueditpaste")->isEnabled());
    EXPECT_TRUE(m.find<QMenu>("mnueditpastespecial")->menuAction()->isEnabled());
    EXPECT_FALSE(m.action("mnueditcopy")->isEnabled());

    // Cut of the second measure (times 1600..3150) takes the third note.
    m.clickRoll(40);
    m.action("mnueditcut")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 4);

    // Whole Track removes what is left of track 1.
    m.action("mnumidideletetrack")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 2);
    EXPECT_EQ(msgChannel(m.state.songEvents[0].msg), 1);

    // Open and Save as, cancelled in the browser, change nothing.
    m.questions.browseAnswers = {"", ""};
    m.action("mnufileopen")->trigger();
    m.window->setStatus("unchanged");
    m.action("mnufilesaveas")->trigger();
    EXPECT_EQ(m.status(), "unchanged");
    EXPECT_EQ(m.window->windowTitle().toStdString(), "qwertone: noname.mid");

    // New empties the song.
    m.action("mnufilenew")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 0);
    EXPECT_EQ(m.status(), "Filename: noname.mid");

    // Record with an empty song refuses with its message; the buttons stay.
    m.action("mnumidirecord")->trigger();
    ASSERT_FALSE(m.questions.messages().empty());
    // rfind with start position 0 can match only at the beginning, so this compares the start of
    // the message and leaves the rest of its text free.
    EXPECT_EQ(m.questions.messages().back().rfind("You must create a drum track first!", 0), 0U);
    EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
    EXPECT_FALSE(m.find<QPushButton>("CmdStop")->isEnabled());

    // Stop outside a take still ends with all notes off: 32 controller messages.
    m.state.captureCount = 0;
    const std::size_t before = m.engine.sent.size();
    m.action("mnumidistop")->trigger();
    EXPECT_EQ(m.engine.sent.size(), before + 32);
    EXPECT_EQ(m.status(), "Recording aborted.");
}

TEST(FrmMainMenus, EditDrumsShowsTheDrumWindowAndInsertsItsPattern)
{
    MainWindow m;
    // The order matters: choosing a track hides a selection, so the measure is selected after the
    // track. The drum item needs both, the tenth track and a visible selection.
    m.clickTrack(9);
    m.clickRoll(40);
    QAction* drums = m.action("mnumidieditdrums");
    ASSERT_TRUE(drums->isEnabled());

    bool shown = false;
    // Queued first, because triggering the item blocks in the drum window until OK is clicked. The
    // null checks let the test fail on its expectations instead of crashing if the window is not
    // found.
    QTimer::singleShot(0, [&] {
        FrmBeat* beat = m.window->findChild<FrmBeat*>();
        shown = beat != nullptr && beat->isVisible();
        if (beat != nullptr) {
            click(beat->lblBeat(0), QPointF(3, 3)); // a bass drum on the first step
            beat->cmdOK()->click();
        }
    });
    drums->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(m.status(), "Inserted new drum pattern.");
    // The one ticked beat gives two events, the start and the end of the note. Step 40 lies in the
    // measure that starts at step 32, so the pattern begins at 32 * 50 = 1600; 0x99 is a note-on
    // on channel 9.
    ASSERT_EQ(m.state.songEvents.count(), 2);
    EXPECT_EQ(m.state.songEvents[0].time, 32 * 50);
    EXPECT_EQ(m.state.songEvents[0].msg, packMessage(0x99, 35, 64));
    EXPECT_FALSE(drums->isEnabled()); // the redraw hid the selection
}

TEST(FrmMainMenus, OutputMenuListsTheOutputsAndKeepsTheOldOneOnFailure)
{
    // Offers three outputs, of which the one with index 1 refuses to open. Attempts are recorded
    // even when they fail, while current changes only on success, so the test can tell a failed
    // try from no try.
    struct Engine : FakeEngine {
        int current = 0;
        std::vector<int> selected;
        std::vector<std::string> outputNames() override { return {"Built-in synthesizer", "Port A", "Port B"}; }
        int currentOutput() override { return current; }
        bool selectOutput(int index) override
        {
            selected.push_back(index);
            if (index == 1) {
                return false; // cannot be opened
            }
            current = index;
            return true;
        }
    };
    ProgramState state;
    Engine engine;
    ScriptedQuestions questions;
    FrmMain window(state, engine, questions);
    window.Form_Load();
    auto* menu = window.findChild<QMenu*>("mnumidioutput");
    ASSERT_NE(menu, nullptr);
    // Emits aboutToShow by hand, the signal on which the window fills the menu, so the items and
    // their tick are brought up to date without opening a popup. It has to run before the actions
    // are used by index.
    auto checkedNames = [&] {
        emit menu->aboutToShow();
        std::vector<std::pair<std::string, bool>> out;
        for (QAction* a : menu->actions()) {
            out.emplace_back(a->text().toStdString(), a->isChecked());
        }
        return out;
    };
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(checkedNames(), (Items{{"Built-in synthesizer", true}, {"Port A", false}, {"Port B", false}}));

    menu->actions()[1]->trigger();
    settle();
    EXPECT_EQ(engine.selected, std::vector<int>{1});
    ASSERT_EQ(questions.messages().size(), 1U);
    EXPECT_NE(questions.messages()[0].find("Port A"), std::string::npos);
    // The tick follows the engine's current output and not the item last clicked, so after the
    // failure it is still on the first one.
    EXPECT_EQ(checkedNames(), (Items{{"Built-in synthesizer", true}, {"Port A", false}, {"Port B", false}}));

    menu->actions()[2]->trigger();
    settle();
    EXPECT_EQ(engine.selected, (std::vector<int>{1, 2}));
    EXPECT_EQ(checkedNames(), (Items{{"Built-in synthesizer", false}, {"Port A", false}, {"Port B", true}}));
}

// ---------------------------------------------------------------------------------------------
// Takes through the window

TEST(FrmMainTake, KeysPlayedDuringATakeAreCapturedAndKeptOnYes)
{
    MainWindow m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.clickTrack(1);
    m.questions.yesNoAnswers = {true};
    auto* record = m.find<QPushButton>("CmdRecord");
    auto* stop = m.find<QPushButton>("CmdStop");
    bool duringTake = false;
    QTimer::singleShot(0, [&] {
        duringTake = !record->isEnabled() && stop->isEnabled() && m.state.recording;
        EXPECT_EQ(QApplication::focusWidget(), m.picture());
        // The fake timer stands still unless it is set, which makes the captured times exact: 100
        // for the press and 300 for the release.
        m.engine.timer = 100;
        press({Qt::Key_Z});
        m.engine.timer = 300;
        release({Qt::Key_Z});
        stop->click();
    });
    record->click();

    EXPECT_TRUE(duringTake);
    // The scripted yes has been used up, so the question was asked and the events were kept
    // because of it.
    EXPECT_TRUE(m.questions.yesNoAnswers.empty());
    EXPECT_EQ(m.status(), "Playback finished.");
    EXPECT_TRUE(record->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_EQ(m.state.songEvents.count(), 4);
    EXPECT_EQ(m.state.songEvents[1], (SongEvent{100, packMessage(145, 48, 96)}));
    EXPECT_EQ(m.state.songEvents[2], (SongEvent{300, packMessage(145, 48, 0)}));
}

// Here the end comes from the engine and not from Stop. The take must notice it by itself and give
// the buttons back.
TEST(FrmMainTake, ATakeEndsWhenPlaybackRunsOut)
{
    MainWindow m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    QTimer::singleShot(0, [&] { m.engine.finishPlayback(); });
    m.find<QPushButton>("CmdRecord")->click();
    // Nothing was played: no question, and the outcome stays after "Playback finished.".
    EXPECT_TRUE(m.questions.asked.empty());
    EXPECT_EQ(m.status(), "Recording aborted.");
    EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
}

// Starts a second take while the first is still waiting, so two waits are nested. There is only
// one end of playback, and it must release both: if the outer wait needed an end of its own, the
// click would not return.
TEST(FrmMainTake, ANestedTakeFromTheMenuWakesBothWaits)
{
    MainWindow m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    int nested = 0;
    QTimer::singleShot(0, [&] {
        // Has to be queued before the menu item is triggered, since that call blocks; the end then
        // arrives inside the inner wait.
        QTimer::singleShot(0, [&] { m.engine.finishPlayback(); });
        ++nested;
        m.action("mnumidirecord")->trigger(); // a whole second take inside the first
    });
    m.find<QPushButton>("CmdRecord")->click();
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(m.state.recording);
    EXPECT_EQ(m.status(), "Playback finished.");
}

TEST(FrmMainTake, WaitReturnsAtOnceWhenNothingPlays)
{
    MainWindow m;
    m.window->waitForPlayback(); // would block if it waited for an end that never comes
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------
// The roll

TEST(FrmMainRoll, AClickOnTheRollSelectsAMeasureAndTheScreenShowsTheImage)
{
    MainWindow m;
    m.clickRoll(40);
    EXPECT_EQ(m.state.selStart, 32);
    EXPECT_EQ(m.state.selEnd, 63);
    EXPECT_TRUE(m.state.selShown);
    EXPECT_FALSE(m.state.dragging);
    EXPECT_TRUE(m.action("mnueditcopy")->isEnabled());
    EXPECT_TRUE(m.action("mnueditcut")->isEnabled());
    EXPECT_FALSE(m.action("mnumidieditdrums")->isEnabled()); // not the drum track

    // What the widget shows is the roll's picture, colour for colour.
    auto* roll = m.find<RollWidget>("PicRoll");
    const QImage shown = roll->grab(QRect(0, 0, 100, 128)).toImage();
    // The points lie inside the selection, on its left edge and on both sides of it, so selected
    // and unselected colours are both compared.
    for (QPoint p : {QPoint(40, 5), QPoint(10, 5), QPoint(32, 12), QPoint(70, 60)}) {
        const uint32_t bgr = m.window->roll().image().pixel(p.x(), p.y());
        const QColor c = shown.pixelColor(p);
        // The roll's image keeps red in the lowest byte and blue in the third, the reverse of
        // QColor's order, so the bytes are taken apart one by one.
        EXPECT_EQ(c, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF)) << p.x() << "," << p.y();
    }
}

// While dragging, the end goes to the start of the measure under the pointer: column 500 gives 15
// * 32 = 480. A plain click instead ends at the measure's last step.
TEST(FrmMainRoll, DraggingExtendsTheSelectionAndScrollsTheRoll)
{
    MainWindow m;
    auto* roll = m.find<QWidget>("PicRoll");
    mouse(roll, QEvent::MouseButtonPress, QPointF(40, 5));
    mouse(roll, QEvent::MouseMove, QPointF(500, 5), Qt::LeftButton);
    EXPECT_EQ(m.state.selStart, 32);
    EXPECT_EQ(m.state.selEnd, 480);
    // The pointer passed the window's right edge: its column comes to that edge.
    EXPECT_EQ(roll->x(), 474 - 500);
    mouse(roll, QEvent::MouseButtonRelease, QPointF(500, 5));
    EXPECT_FALSE(m.state.dragging);
    EXPECT_TRUE(m.state.selShown);

    // The scroll bar places the roll at -value.
    auto* bar = m.find<QScrollBar>("HScRoll");
    bar->setValue(320);
    EXPECT_EQ(roll->x(), -320);
    // The widget's place and the roll's own left value are kept in step; both are checked, because
    // one could move without the other.
    EXPECT_EQ(m.window->roll().left(), -320);
    bar->setValue(0);
    EXPECT_EQ(roll->x(), 0);
}

// ---------------------------------------------------------------------------------------------
// A song named at start-up

TEST(FrmMainOpen, ASongNamedAtStartUpIsOpenedAsFileOpenWould)
{
    // Must be a writable array: mkdtemp replaces the six X characters in place with a unique
    // ending, and dir then holds the real path.
    char dir[] = "/tmp/qwertone-main-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/song.mid";
    {
        MainWindow writer;
        writer.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
        writer.state.patches[0] = 5;
        ASSERT_TRUE(saveSong(writer.window->context(), path));
    }

    MainWindow m;
    m.window->openSong(path);
    EXPECT_EQ(m.window->windowTitle().toStdString(), "qwertone: " + path);
    EXPECT_EQ(m.state.songFileName, path);
    // Still two events: the patch saved with the song comes back in patches and is not counted
    // among the notes.
    EXPECT_EQ(m.state.songEvents.count(), 2);
    EXPECT_EQ(m.state.patches[0], 5);
    EXPECT_EQ(m.window->roll().image().pixel(3, 128 - 60), kDarkGreen);

    // A file that cannot be read: the reader's message, and the old name stays.
    MainWindow other;
    other.window->openSong(std::string(dir) + "/missing.mid");
    EXPECT_EQ(other.questions.messages().size(), 1U);
    EXPECT_EQ(other.window->windowTitle().toStdString(), "qwertone: noname.mid");

    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace
} // namespace qw

// Start-up and closing through the main window: what start-up shows and sends, and that
// File > Exit and the close box end the program from wherever it waits.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "engine/StartingEngine.h"
#include "support/Fakes.h"
#include "support/Gate.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qw {
namespace {

using namespace test;

TEST(MainWindowStartUp, StartsWithTheDesignedStateAndSendsOneProgramChange)
{
    // The harness has already gone through start-up when its constructor returns, so the checks
    // can follow at once.
    MainWindowHarness m;
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid");
    EXPECT_EQ(m.state.songFileName, "noname.mid");
    EXPECT_EQ(m.status(), "Selected new instrument.");
    // The tempo shown is 50 and a quarter lasts 8 times that, 400 ms.
    EXPECT_EQ(m.state.quarterMs, 8 * 50);
    EXPECT_EQ(m.state.velocity, 96);
    EXPECT_EQ(m.state.curTrack, 0);
    EXPECT_EQ(m.state.stepsPerMeasure, 32);
    EXPECT_EQ(m.state.octaveShift, 0);
    EXPECT_EQ(m.state.keyMap[90], 48); // the key map is filled
    // The layout's captions carry no sign blank.
    EXPECT_EQ(m.label("LblTempo"), "50");
    EXPECT_EQ(m.label("LblVol"), "96");
    EXPECT_EQ(m.label("LblOctave"), "0");
    // The engine was opened before the first program change, which is the only message.
    ASSERT_FALSE(m.engine.calls.empty());
    EXPECT_EQ(m.engine.calls.front(), "beginMidi");
    // Status 192 (0xC0) is a program change on the first channel, here to program 0, which matches
    // row 0 selected in the instrument list.
    EXPECT_EQ(m.engine.sent, (std::vector<Sent>{{192, 0, 0}}));
    EXPECT_TRUE(m.questions.asked.empty());

    EXPECT_TRUE(m.window->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m.picture());
    EXPECT_TRUE(m.find<QRadioButton>("OptTrack0")->isChecked());
    EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
    EXPECT_FALSE(m.find<QPushButton>("CmdStop")->isEnabled());
    EXPECT_EQ(m.find<QListWidget>("LstInst")->currentRow(), 0);
}

/// Keeps whether the main window was visible at each message.
struct Watching : ScriptedQuestions {
    std::function<bool()> windowVisible;
    std::vector<bool> visibleAtMessage;
    void message(const std::string& text, const std::string& title, Icon icon) override
    {
        // The visibility is noted before the message is passed on, so it is the state at the
        // moment the user would see the message.
        visibleAtMessage.push_back(windowVisible());
        ScriptedQuestions::message(text, title, icon);
    }
};

TEST(MainWindowStartUp, MidimapperFailureIsShownBeforeTheWindowAndStartUpGoesOn)
{
    ProgramState state;
    Session session;
    FakeEngine engine;
    // A result of 0 stands for a failed opening and leads to the message checked below.
    engine.beginResult = 0;
    Watching questions;
    MainWindow window(state, session, engine, questions);
    // The function refers to the window, so it can be set only once the window exists. It must be
    // set before the first message, as calling an empty std::function throws.
    questions.windowVisible = [&window] { return window.isVisible(); };
    window.startUp();
    settle();

    ASSERT_EQ(questions.asked.size(), 1U);
    EXPECT_EQ(questions.asked[0].kind, "message");
    EXPECT_EQ(questions.asked[0].text, "Unable to open the midimapper.");
    EXPECT_EQ(questions.asked[0].title, "qwertone");
    EXPECT_EQ(questions.asked[0].icon, Icon::None);
    // The single `false` says two things: one message came, and the window was not yet visible
    // then.
    EXPECT_EQ(questions.visibleAtMessage, std::vector<bool>{false});
    // A normal start after it.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(engine.sent, (std::vector<Sent>{{192, 0, 0}}));
    EXPECT_EQ(state.quarterMs, 8 * 50);
    EXPECT_EQ(window.findChild<QLabel*>("LblStatus")->text(), "Selected new instrument.");
}

TEST(MainWindowStartUp, TheWindowIsBuiltWhileTheEngineOpensAndShownOnlyOnceItHasAnswered)
{
    Gate opening;
    GatedEngine* inner = nullptr;
    // The factory's engine waits at `opening`, and `inner` keeps a plain pointer to it for the
    // checks. StartingEngine owns the object, so the pointer is good just as long as `engine`
    // lives.
    StartingEngine engine(
        [&] {
            auto made = std::make_unique<GatedEngine>(opening);
            made->beginResult = 0;
            inner = made.get();
            return made;
        },
        kEngineQueueSize);
    // Declared after `engine` and so destroyed before it, which keeps the engine from being torn
    // down while its thread is still held at the gate.
    const OpenAtEnd openGates{&opening};
    ProgramState state;
    Session session;
    Watching questions;
    MainWindow window(state, session, engine, questions);
    // The gate is still closed here, so a constructor that waited for the opening would not have
    // returned at all.
    EXPECT_FALSE(engine.ready()) << "building the window waited for the engine's opening";
    questions.windowVisible = [&window] { return window.isVisible(); };

    // The gate must open before startUp(), which waits for the engine's answer on this same
    // thread; in the other order the test would hang.
    opening.open();
    window.startUp();
    settle();
    EXPECT_EQ(questions.messages(), std::vector<std::string>{"Unable to open the midimapper."});
    EXPECT_EQ(questions.visibleAtMessage, std::vector<bool>{false});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(inner->sizes, std::vector<int32_t>{kEngineQueueSize}) << "opened once, on the engine's thread";
    EXPECT_EQ(inner->sent, (std::vector<Sent>{{192, 0, 0}}));
}

TEST(MainWindowShutdown, ExitAndClosingStopAndCloseTheEngineWithoutAQuestion)
{
    for (bool viaMenu : {true, false}) {
        SCOPED_TRACE(viaMenu ? "File > Exit" : "closing the window");
        MainWindowHarness m;
        // A note-on with velocity 0 ends the note, so the song is one note of 400 ms.
        m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
        // Drops the calls made at start-up, so that the exact comparison below sees those of the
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
        // Done in each pass, because the next one builds a new window in the same application.
        resetAfterExit();
    }
}

TEST(MainWindowShutdown, ClosingDuringATakeEndsItWithoutTheQuestionOrAllNotesOff)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.questions.yesNoAnswers = {true}; // must stay unused
    bool closed = false;
    // The click on Record below runs the whole take before it returns, so the key and the closing
    // are queued first and happen inside the take's own loop.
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
    // The one prepared answer is still there, so no yes/no question was asked.
    EXPECT_EQ(m.questions.yesNoAnswers.size(), 1U);
    // Stops the test on too short a log, since back() on an empty vector is undefined.
    ASSERT_GE(m.engine.calls.size(), 2U);
    // Nothing is sent once the engine is closed.
    EXPECT_EQ(m.engine.calls.back(), "exitMidi");
    // The song keeps its two events: the captured key was counted but not merged into it.
    EXPECT_EQ(m.state.songEvents.count(), 2);
    resetAfterExit();
}

TEST(MainWindowShutdown, ClosingWhileTheDrumWindowIsShownLeavesItsModalLoop)
{
    MainWindowHarness m;
    // Queued before the drum window opens, so that it runs inside the modal loop and closes the
    // main window from there.
    QTimer::singleShot(0, [&] { m.window->close(); });
    m.window->showDrumWindow(); // would wait for OK without the shutdown
    // Reaching this line is part of the test, as it shows that the modal loop has ended.
    EXPECT_TRUE(m.state.ending);
    resetAfterExit();
}

} // namespace
} // namespace qw

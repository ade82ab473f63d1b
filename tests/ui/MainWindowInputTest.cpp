// A MIDI keyboard through the main window: Midi > Input, the input following the current track,
// and what the input plays captured into a take from the engine's own thread.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qw {
namespace {

using namespace test;

using Items = std::vector<std::pair<std::string, bool>>;

/// The items of `menu` as the user sees them when it opens: caption and check mark.
Items shownItems(QMenu* menu)
{
    // Emitting the signal by hand runs whatever is connected to it without opening a popup, so the
    // items are read as they would stand on a real opening.
    emit menu->aboutToShow();
    Items out;
    for (const QAction* a : menu->actions()) {
        out.emplace_back(a->text().toStdString(), a->isChecked());
    }
    return out;
}

TEST(MainWindowInput, WithoutPortsTheInputMenuOffersOnlyNoneAndStartUpSaysNothing)
{
    MainWindowHarness m;
    EXPECT_EQ(shownItems(m.find<QMenu>("mnumidiinput")), (Items{{"None", true}}));
    EXPECT_TRUE(m.questions.asked.empty());
}

TEST(MainWindowInput, WithoutAnyMidiSystemInputAndOutputSaySoInADisabledItem)
{
    const std::string noPorts = "No MIDI ports: no ALSA sequencer or JACK server is running";
    // Start-up is held back so that the engine already lacks its MIDI system when the window first
    // looks at it.
    MainWindowHarness m(false);
    m.engine.midiSystem = false;
    m.startUp();
    auto* inputs = m.find<QMenu>("mnumidiinput");
    auto* outputs = m.find<QMenu>("mnumidioutput");
    EXPECT_EQ(shownItems(inputs), (Items{{noPorts, false}}));
    // An entry without a caption, as a separator is, reads as an empty string and no check mark.
    EXPECT_EQ(shownItems(outputs), (Items{{"Built-in synthesizer", true}, {"", false}, {noPorts, false}}));
    for (QMenu* menu : {inputs, outputs}) {
        // The notice is the last item of both menus: the only one for input, the third for output.
        const QAction* item = menu->actions().back();
        EXPECT_FALSE(item->isEnabled());
        EXPECT_FALSE(item->isCheckable());
    }
    EXPECT_TRUE(outputs->actions().front()->isEnabled()) << "the synthesizer can still be chosen";
    EXPECT_TRUE(m.questions.asked.empty());
}

TEST(MainWindowInput, TheInputMenuChecksTheChosenInputSwitchesAtOnceAndKeepsTheOldOneOnFailure)
{
    // The harness holds a plain FakeEngine, so this test builds the window itself around an engine
    // with named inputs. The window is declared last and so destroyed first, while the objects it
    // was given still exist.
    struct Engine : FakeEngine {
        int current = 3; // the program's own port until the user chooses
        std::vector<int> selected;
        std::vector<std::string> inputNames() override { return {"None", "Keyboard A", "Keyboard B", "Qwertone"}; }
        int currentInput() override { return current; }
        bool selectInput(int index) override
        {
            // Recorded before the outcome is known, so a refused request shows up in the list too.
            selected.push_back(index);
            if (index == 1) {
                return false; // cannot be opened
            }
            // Reached only on success: after a refusal currentInput() still names the previous
            // input.
            current = index;
            return true;
        }
    };
    ProgramState state;
    Session session;
    Engine engine;
    ScriptedQuestions questions;
    MainWindow window(state, session, engine, questions);
    window.startUp();
    auto* menu = window.findChild<QMenu*>("mnumidiinput");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shownItems(menu),
              (Items{{"None", false}, {"Keyboard A", false}, {"Keyboard B", false}, {"Qwertone", true}}));

    // Menu positions match the indexes of inputNames(), so 3 is "Qwertone", the input already
    // current.
    menu->actions()[3]->trigger();
    settle();
    EXPECT_TRUE(engine.selected.empty()) << "the input in use is not opened again";

    menu->actions()[1]->trigger();
    settle();
    EXPECT_EQ(engine.selected, std::vector<int>{1});
    ASSERT_EQ(questions.messages().size(), 1U);
    EXPECT_EQ(questions.messages()[0],
              "The MIDI input \"Keyboard A\" could not be opened. The program goes on with \"Qwertone\".");
    EXPECT_EQ(questions.asked[0].icon, Icon::Error);
    // The failed choice left current at 3, so the check mark must be on "Qwertone" and not on the
    // item just triggered.
    EXPECT_EQ(shownItems(menu),
              (Items{{"None", false}, {"Keyboard A", false}, {"Keyboard B", false}, {"Qwertone", true}}));

    menu->actions()[2]->trigger();
    settle();
    EXPECT_EQ(engine.selected, (std::vector<int>{1, 2}));
    EXPECT_EQ(shownItems(menu),
              (Items{{"None", false}, {"Keyboard A", false}, {"Keyboard B", true}, {"Qwertone", false}}));
    menu->actions()[0]->trigger();
    settle();
    EXPECT_EQ(engine.selected, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(shownItems(menu),
              (Items{{"None", true}, {"Keyboard A", false}, {"Keyboard B", false}, {"Qwertone", false}}));
    // Still the one message from the refusal: the two switches that worked added none.
    EXPECT_EQ(questions.messages().size(), 1U);
}

TEST(MainWindowInput, TheInputPlaysOnTheCurrentTrackFromStartUpOn)
{
    MainWindowHarness m(false);
    // A value other than the expected 0, so that the check below proves start-up set the channel.
    m.engine.inputChannel = 9;
    m.startUp();
    EXPECT_EQ(m.engine.inputChannel, 0);
    m.clickTrack(4);
    EXPECT_EQ(m.engine.inputChannel, 4);
    m.clickTrack(9);
    // The channel was 4 just before, so 9 comes from this click and not from the value set at the
    // top.
    EXPECT_EQ(m.engine.inputChannel, 9);
}

// The engine tells of new input on the input's own thread; the window takes it on its own, in
// the take's wait, and captures it with its arrival time before Stop is pressed.
TEST(MainWindowInput, InputToldOfFromAnotherThreadIsCapturedIntoTheTakeOnTheWindowsThread)
{
    MainWindowHarness m;
    // One note on channel 0 from 0 to 400, leaving room for the take's events at 120 and 250
    // between its two ends.
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.clickTrack(1);
    // The thread below calls this callback, so the test must not go on without one.
    ASSERT_TRUE(m.engine.inputArrived);
    m.questions.yesNoAnswers = {true};
    int capturedBeforeStop = -1;
    std::string statusBeforeStop;
    // The click on CmdRecord returns only when the take is over, so the input and the click on
    // Stop are queued beforehand and run inside the take's wait.
    QTimer::singleShot(0, [&] {
        m.engine.timer = 900; // taken later than it arrived: the arrival time counts
        m.engine.input = {{120, 0x91, 62, 70}, {250, 0x91, 62, 0}};
        // Joining first means the callback has returned before settle() lets the window's thread
        // process what it was told.
        std::thread([&] { m.engine.inputArrived(); }).join();
        settle();
        // Read before Stop is clicked, so events gathered only at the end of the take would not
        // count.
        capturedBeforeStop = m.state.captureCount;
        statusBeforeStop = m.status();
        m.find<QPushButton>("CmdStop")->click();
    });
    m.find<QPushButton>("CmdRecord")->click();

    EXPECT_EQ(capturedBeforeStop, 2);
    // The last event taken: 0x91 is 145, then note 62 with velocity 0, which ends the note.
    EXPECT_EQ(statusBeforeStop, " 145  62  0");
    // Two song events and two captured ones, in time order 0, 120, 250, 400, which puts the
    // captured pair at indexes 1 and 2. Stamped with 900 instead, they would have come after 400.
    ASSERT_EQ(m.state.songEvents.count(), 4);
    EXPECT_EQ(m.state.songEvents[1], (SongEvent{120, packMessage(0x91, 62, 70)}));
    EXPECT_EQ(m.state.songEvents[2], (SongEvent{250, packMessage(0x91, 62, 0)}));
}

TEST(MainWindowInput, TheWindowStopsListeningWhenItCloses)
{
    MainWindowHarness m;
    ASSERT_TRUE(m.engine.inputArrived);
    // Only the window is destroyed; the engine belongs to the harness and outlives it, so its
    // callback can still be examined.
    m.window.reset();
    EXPECT_FALSE(m.engine.inputArrived);
}

} // namespace
} // namespace qw

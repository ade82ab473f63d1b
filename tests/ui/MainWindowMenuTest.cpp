// The menu tree with its captions, shortcuts and first states, and every item reaching its
// command.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "ui/DrumWindow.h"
#include "ui/RollWidget.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qw {
namespace {

using namespace test;

// Compares the live menus with a table, item by item and in order, so moving, renaming or adding a
// menu item means changing the table too. The end of the test then switches Paste and Capture
// through the window's own setEnabled.
TEST(MainWindowMenus, TheMenuTreeHasItsCaptionsShortcutsAndInitialStates)
{
    MainWindowHarness m;
    // One expected menu item. An empty caption stands for a separator, and an empty shortcut means
    // that the item has none.
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
    };
    // Each entry pairs a menu's object name with its items; the empty name stands for the menu
    // bar. A submenu appears twice, once as an item of its parent and once as an entry of its own:
    // "mnufilerecent" is the third item of "mnufile" and then lists its single Clear item.
    const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
        {"",
         {{"mnufile", "&File", "", true},
          {"mnuedit", "&Edit", "", true},
          {"mnuview", "&View", "", true},
          {"mnurecorder", "&Midi", "", true},
          {"mnuhelp", "&Help", "", true}}},
        {"mnufile",
         {{"mnufilenew", "&New", "Ctrl+N", true},
          {"mnufileopen", "&Open", "Ctrl+O", true},
          {"mnufilerecent", "&Recent Songs", "", true},
          {"mnufilesave", "&Save", "Ctrl+S", true},
          {"mnufilesaveas", "Save &as ...", "Ctrl+Shift+S", true},
          {"mnufileexportaudio", "&Export Audio…", "", true},
          {"mnufilehyph", "", "", true},
          {"mnufileexit", "E&xit", "Ctrl+Q", true}}},
        {"mnufilerecent", {{"mnufilerecentclear", "&Clear", "", false}}},
        {"mnuedit",
         {{"mnueditundo", "U&ndo", "Ctrl+Z", false},
          {"mnueditredo", "&Redo", "Ctrl+Shift+Z", false},
          {"mnuedithyph", "", "", true},
          {"mnueditcut", "C&ut", "Ctrl+X", false},
          {"mnueditcopy", "&Copy", "Ctrl+C", false},
          {"mnueditpaste", "&Paste", "Ctrl+V", false},
          {"mnueditpastespecial", "Paste &Special", "", false},
          {"mnuedithyph2", "", "", true},
          {"mnueditnotes", "Edit No&tes", "Ctrl+E", true},
          {"mnueditquantize", "&Quantize…", "", true},
          {"mnueditnotevelocity", "Note &Velocity…", "", true}}},
        {"mnueditpastespecial",
         {{"mnueditpastetransposed", "&Transpose", "", true}, {"mnueditpastevolume", "Change &Volume", "", true}}},
        {"mnuview",
         {{"mnuviewzoomin", "Zoom &In", "Ctrl++", true},
          {"mnuviewzoomout", "Zoom &Out", "Ctrl+-", false},
          {"mnuviewtracks", "&Tracks", "Ctrl+T", true},
          {"mnuviewhyph", "", "", true},
          {"mnuviewothertracks", "Oth&er Tracks", "", true},
          {"mnuviewtallerrows", "T&aller Rows", "", true},
          // The rows fill the designed roll one pixel each: none are shorter.
          {"mnuviewshorterrows", "S&horter Rows", "", false}}},
        {"mnurecorder",
         {{"mnumidirecord", "&Record", "", true},
          {"mnumidistop", "&Stop", "", true},
          {"mnumidiplay", "Pl&ay", "Space", true},
          {"mnumidicapture", "Cap&ture", "Ctrl+K", true},
          {"mnurecorderhyph", "", "", true},
          {"mnumidiloop", "&Loop Selection", "", true},
          {"mnumidimetronome", "&Metronome", "", true},
          {"mnumidicountin", "&Count-in", "", true},
          {"mnumidiquantizetakes", "&Quantize Takes", "", true},
          {"mnumidihyph3", "", "", true},
          {"mnumidiPitchWheel", "&Pitch Wheel Active", "", true},
          {"mnumidioutput", "&Output", "", true},
          {"mnumidiinput", "&Input", "", true},
          {"mnumidisoundfont", "Sound&font…", "", true},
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
        // This has to be an ASSERT: the loop below indexes actions by the table's positions, and a
        // shorter menu would be read past its end. It also catches an item that the table lacks.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QAction* a = actions[static_cast<qsizetype>(i)];
            const Item& it = items[i];
            EXPECT_EQ(a->objectName().toStdString(), it.name);
            EXPECT_EQ(a->isSeparator(), *it.caption == '\0') << it.name;
            EXPECT_EQ(a->text().toStdString(), it.caption) << it.name;
            // toString() gives the portable form by default, so the expected text stays
            // "Ctrl+Shift+S" whatever the platform or language.
            EXPECT_EQ(a->shortcut().toString().toStdString(), it.shortcut) << it.name;
            EXPECT_EQ(a->isEnabled(), it.enabled) << it.name;
            EXPECT_FALSE(a->isChecked()) << it.name;
        }
    }
    // An unticked state says nothing about whether an item can be ticked, since isChecked() is
    // false for plain items as well. The options are therefore asked separately.
    for (const char* name : {"mnumidiPitchWheel", "mnumidiloop", "mnumidimetronome", "mnumidicountin", "mnuviewothertracks"}) {
        EXPECT_TRUE(m.action(name)->isCheckable()) << name;
    }

    // Paste and its submenu follow one switch.
    m.window->setEnabled(Control::EditPaste, true);
    EXPECT_TRUE(m.action("mnueditpaste")->isEnabled());
    // menuAction() is the item that opens the submenu. Its state is separate from that of the
    // items inside, which the table above expects enabled even while the submenu itself is not.
    EXPECT_TRUE(m.find<QMenu>("mnueditpastespecial")->menuAction()->isEnabled());
    m.window->setEnabled(Control::EditPaste, false);
    EXPECT_FALSE(m.action("mnueditpaste")->isEnabled());
    EXPECT_FALSE(m.find<QMenu>("mnueditpastespecial")->menuAction()->isEnabled());
    // Capture, which a take turns off.
    m.window->setEnabled(Control::CaptureItem, false);
    EXPECT_FALSE(m.action("mnumidicapture")->isEnabled());
}

// Types real key chords while the keyboard picture has the focus, the widget on which keys can
// also play notes. Each chord must reach its menu item, and no note-on may get to the engine.
TEST(MainWindowMenus, TheStandardShortcutsTypedOnTheKeyboardReachTheirItemsAndPlayNoNote)
{
    QTemporaryDir tmp;
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    // The song gets a file name in the temporary folder, so that Ctrl+S has somewhere to write.
    m.state.songFileName = tmp.filePath(QStringLiteral("song.mid")).toStdString();
    auto* roll = m.find<RollWidget>("PicRoll");
    // Two blank answers, one for Save as and one for Open. A blank answer cancels the browser, so
    // the song stays as it is until Ctrl+N empties it.
    m.questions.browseAnswers = {"", ""};
    auto asked = [&m](const char* caption) {
        return std::any_of(m.questions.asked.begin(), m.questions.asked.end(),
                           [&](const auto& a) { return a.kind == "browse" && a.text == caption; });
    };
    // Counts note-on messages on all channels: the mask drops the channel from the status byte, so
    // 0x90 and 0x99 both match.
    auto notesSent = [&m] {
        return std::count_if(m.engine.sent.begin(), m.engine.sent.end(),
                             [](const Sent& s) { return (s.status & 0xF0) == 0x90; });
    };
    ASSERT_EQ(QApplication::focusWidget(), m.picture());

    chord({Qt::Key_Control, Qt::Key_S});
    EXPECT_EQ(m.status(), "File saved.");
    chord({Qt::Key_Control, Qt::Key_Shift, Qt::Key_S});
    EXPECT_TRUE(asked("Save as"));
    // The zoom is compared with its starting value, not with a fixed number: plus must raise it,
    // and minus must bring back exactly the same value.
    const int zoom = roll->scale().zoom;
    chord({Qt::Key_Control, Qt::Key_Plus});
    EXPECT_GT(roll->scale().zoom, zoom);
    chord({Qt::Key_Control, Qt::Key_Minus});
    EXPECT_EQ(roll->scale().zoom, zoom);
    chord({Qt::Key_Control, Qt::Key_Equal}); // Ctrl++ without Shift
    EXPECT_GT(roll->scale().zoom, zoom);
    chord({Qt::Key_Space});
    EXPECT_TRUE(m.state.listening);
    chord({Qt::Key_Space}); // Play is disabled now: Space on the picture is Stop
    EXPECT_FALSE(m.state.listening);
    chord({Qt::Key_Control, Qt::Key_O});
    EXPECT_TRUE(asked("Open"));
    chord({Qt::Key_Control, Qt::Key_N});
    EXPECT_EQ(m.state.songEvents.count(), 0);
    EXPECT_EQ(m.status(), "Filename: noname.mid");
    EXPECT_EQ(notesSent(), 0);

    // Quit comes last because it marks the program as ending; resetAfterExit() follows it
    // directly.
    chord({Qt::Key_Control, Qt::Key_Q});
    EXPECT_TRUE(m.state.ending);
    EXPECT_EQ(notesSent(), 0);
    resetAfterExit();
}

// Runs the commands one after another on the same song, so the order of the steps matters: its
// events go from 6 to 4 with Cut, to 2 with Whole Track and to 0 with New.
TEST(MainWindowMenus, ItemsReachTheirCommands)
{
    MainWindowHarness m;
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
    // Only track 1 is copied: its note-on at 0 and note-off at 400. The events at 100 and 450 lie
    // in the same measure but belong to track 2.
    EXPECT_EQ(m.state.captureCount, 2);
    EXPECT_TRUE(m.action("mnueditpaste")->isEnabled());
    EXPECT_TRUE(m.find<QMenu>("mnueditpastespecial")->menuAction()->isEnabled());
    // Copy turns itself off once it has run, which is why the roll is clicked again before Cut.
    EXPECT_FALSE(m.action("mnueditcopy")->isEnabled());

    // Cut of the second measure (times 1600..3150) takes the third note.
    m.clickRoll(40);
    // Column 40 stands for 40 * 50 = 2000 ms, inside the second measure. The events at 1700 and
    // 1800 go, which leaves 6 - 2 = 4.
    m.action("mnueditcut")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 4);

    // Whole Track removes what is left of track 1.
    m.action("mnumidideletetrack")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 2);
    // Channels count from 0 here: the events left have status 145, which is 0x91, so track 2 reads
    // as channel 1.
    EXPECT_EQ(msgChannel(m.state.songEvents[0].msg), 1);

    // Open and Save as, cancelled in the browser, change nothing; the song keeps
    // the mark of its changes.
    m.questions.saveAnswers = {SaveChoice::Discard, SaveChoice::Discard};
    m.questions.browseAnswers = {"", ""};
    m.action("mnufileopen")->trigger();
    // The marker is set after Open and before Save as, so it shows that a cancelled Save as writes
    // no status of its own.
    m.window->setStatus("unchanged");
    m.action("mnufilesaveas")->trigger();
    EXPECT_EQ(m.status(), "unchanged");
    EXPECT_EQ(m.shownTitle(), "qwertone: noname.mid*");

    // New empties the song.
    m.action("mnufilenew")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 0);
    EXPECT_EQ(m.status(), "Filename: noname.mid");

    // Record with an empty song refuses with its message; the buttons stay.
    m.action("mnumidirecord")->trigger();
    ASSERT_FALSE(m.questions.messages().empty());
    // rfind with position 0 tests only whether the message starts with this text; whatever follows
    // it is free to change.
    EXPECT_EQ(m.questions.messages().back().rfind("You must create a drum track first!", 0), 0U);
    EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
    EXPECT_FALSE(m.find<QPushButton>("CmdStop")->isEnabled());

    // Stop outside a take still ends with all notes off: 32 controller messages.
    m.state.captureCount = 0;
    // The count is taken just before Stop, so that only the messages Stop sends are measured, not
    // those of the steps before it.
    const std::size_t before = m.engine.sent.size();
    m.action("mnumidistop")->trigger();
    EXPECT_EQ(m.engine.sent.size(), before + 32);
    EXPECT_EQ(m.status(), "Recording aborted.");
}

// Follows one copied measure of four events through three pastes and two deletions. The song grows
// from 4 to 8, 12 and 16 events, then loses four pitch-wheel and four program changes and ends
// with 8.
TEST(MainWindowMenus, PasteAndDeleteItemsReachTheirCommands)
{
    MainWindowHarness m;
    // On track 1: a note with a pitch-wheel and a program change inside it.
    m.setSong({{0, packMessage(144, 60, 100)},
               {100, packMessage(224, 0, 70)},
               {200, packMessage(192, 7, 0)},
               {400, packMessage(144, 60, 0)}});
    // Counts events of one command on any channel; -1 leaves a data byte open. The second data
    // byte matters for notes, because a note-off is stored here as command 144 with volume 0.
    const auto count = [&m](int command, int data1 = -1, int data2 = -1) {
        int n = 0;
        for (const SongEvent& e : m.state.songEvents) {
            n += msgCommand(e.msg) == command && (data1 < 0 || msgData1(e.msg) == data1) &&
                         (data2 < 0 || msgData2(e.msg) == data2)
                     ? 1
                     : 0;
        }
        return n;
    };
    m.clickRoll(3);
    m.action("mnueditcopy")->trigger();
    m.action("mnueditpaste")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 8);
    EXPECT_EQ(m.status(), "Pasted clipboard contents.");

    // Each Paste Special item asks its own question and pastes what the answer made.
    m.questions.inputAnswers = {"12", "-10"};
    m.action("mnueditpastetransposed")->trigger();
    m.action("mnueditpastevolume")->trigger();
    // An ASSERT, because the next two lines index the questions. Exactly two also shows that the
    // plain Paste before them asked nothing.
    ASSERT_EQ(m.questions.asked.size(), 2U);
    EXPECT_EQ(m.questions.asked[0].text, "Enter semitones to transpose selection:");
    EXPECT_EQ(m.questions.asked[1].text, "Enter value to change selection:");
    EXPECT_EQ(count(144, 72, 100), 1);
    // The second paste builds on the first: the clipboard already holds key 60 + 12 = 72, and the
    // volume change makes 100 - 10 = 90 of it. Had it started from the original copy, the key
    // would be 60.
    EXPECT_EQ(count(144, 72, 90), 1);
    EXPECT_EQ(m.state.songEvents.count(), 16);

    // Each Delete item takes its own kind of event.
    m.action("mnumidideletepitchwheel")->trigger();
    EXPECT_EQ(count(224), 0);
    // The program changes are still there, one from the original and one from each of the three
    // pastes, so the first deletion took pitch-wheel events only.
    EXPECT_EQ(count(192), 4);
    m.action("mnumidideletepatch")->trigger();
    EXPECT_EQ(count(192), 0);
    EXPECT_EQ(m.state.songEvents.count(), 8);
    EXPECT_EQ(m.status(), "Deleted items from current track only.");
}

// Goes through the drum window from menu item to inserted notes. Edit Drums is disabled at the
// start; here it is enabled once track index 9 is chosen and a measure is selected.
TEST(MainWindowMenus, EditDrumsShowsTheDrumWindowAndInsertsItsPattern)
{
    MainWindowHarness m;
    m.clickTrack(9);
    m.clickRoll(40);
    QAction* drums = m.action("mnumidieditdrums");
    ASSERT_TRUE(drums->isEnabled());

    bool shown = false;
    // Queued before the trigger, because trigger() returns only after the drum window is done. The
    // callback runs while that window is open, sets a step and presses OK; without the OK the test
    // would wait there.
    QTimer::singleShot(0, [&] {
        DrumWindow* beat = m.window->findChild<DrumWindow*>();
        shown = beat != nullptr && beat->isVisible();
        if (beat != nullptr) {
            click(beat->beatCell(0), QPointF(3, 3)); // a bass drum on the first step
            beat->okButton()->click();
        }
    });
    drums->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(m.status(), "Inserted new drum pattern.");
    ASSERT_EQ(m.state.songEvents.count(), 2);
    // The click at column 40 means 2000 ms, but the pattern starts where its measure starts:
    // column 32, or 1600 ms.
    EXPECT_EQ(m.state.songEvents[0].time, 32 * 50);
    // 0x99 is a note-on (0x90) on channel index 9, the track clicked above.
    EXPECT_EQ(m.state.songEvents[0].msg, packMessage(0x99, 35, 64));
    EXPECT_FALSE(drums->isEnabled()); // the redraw hid the selection
}

TEST(MainWindowMenus, OutputMenuListsTheOutputsAndKeepsTheOldOneOnFailure)
{
    // An engine with three outputs of which index 1 always refuses. It notes every attempt,
    // refused ones too, so the test can tell a failed choice from one that never reached the
    // engine.
    struct Engine : FakeEngine {
        int current = 0;
        std::vector<int> selected;
        std::vector<std::string> outputNames() override { return {"Built-in synthesizer", "Port A", "Port B"}; }
        int currentOutput() override { return current; }
        bool selectOutput(int index) override
        {
            // Noted before the outcome is known; on refusal, current keeps its old value, as the
            // ticks in the menu must then show.
            selected.push_back(index);
            if (index == 1) {
                return false; // cannot be opened
            }
            current = index;
            return true;
        }
    };
    ProgramState state;
    Session session;
    Engine engine;
    ScriptedQuestions questions;
    // Built by hand, since the test needs its own engine. The window is declared last and so is
    // destroyed before the objects it was given.
    MainWindow window(state, session, engine, questions);
    window.startUp();
    auto* menu = window.findChild<QMenu*>("mnumidioutput");
    ASSERT_NE(menu, nullptr);
    // Returns each caption with its tick. The signal is emitted by hand because the menu is never
    // opened on screen, and the ticks are to be read as a user opening it would see them.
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
    // The engine was asked for Port A exactly once; after its refusal the user gets one message
    // naming the port, and the tick stays on the synthesizer.
    EXPECT_EQ(engine.selected, std::vector<int>{1});
    ASSERT_EQ(questions.messages().size(), 1U);
    EXPECT_NE(questions.messages()[0].find("Port A"), std::string::npos);
    EXPECT_EQ(checkedNames(), (Items{{"Built-in synthesizer", true}, {"Port A", false}, {"Port B", false}}));

    menu->actions()[2]->trigger();
    settle();
    EXPECT_EQ(engine.selected, (std::vector<int>{1, 2}));
    EXPECT_EQ(checkedNames(), (Items{{"Built-in synthesizer", false}, {"Port A", false}, {"Port B", true}}));
}

// Plays the loss and return of a MIDI server. The loss must update both port menus unasked, while
// the return shows only when a menu is opened.
TEST(MainWindowMenus, AnOutputWhoseServerWentAwayGivesWayToTheSynthesizerAndThePortMenusFollow)
{
    MainWindowHarness m;
    m.engine.outputs = {"Built-in synthesizer", "qw-receiver:in"};
    m.engine.inputPorts = {"None", "Qwertone"};
    m.engine.current = 1;
    m.engine.currentInputPort = 1;
    auto* outputs = m.find<QMenu>("mnumidioutput");
    auto* inputs = m.find<QMenu>("mnumidiinput");
    // Reads the menus as they stand, with " *" after a ticked item. It emits no aboutToShow, so a
    // check without that signal before it proves that the window refreshed the menu by itself.
    const auto names = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) {
            out.push_back(a->text().toStdString() + (a->isChecked() ? " *" : ""));
        }
        return out;
    };
    emit outputs->aboutToShow();
    emit inputs->aboutToShow();
    ASSERT_EQ(names(outputs), (std::vector<std::string>{"Built-in synthesizer", "qw-receiver:in *"}));

    // The server ends: the engine reports it on a thread of its own.
    m.engine.outputsAfterRefresh = std::vector<std::string>{"Built-in synthesizer"};
    m.engine.inputsAfterRefresh = std::vector<std::string>{"None"};
    ASSERT_TRUE(m.engine.outputLost);
    // The report comes from another thread, but Qt widgets may be touched only on the main one.
    // join() makes sure that the report has been made, and settle() then lets the window act on it
    // here.
    std::thread server([&] { m.engine.outputLost(); });
    server.join();
    settle();
    EXPECT_EQ(m.status(),
              "The MIDI output qw-receiver:in went away with its MIDI server; playing on with Built-in synthesizer.");
    EXPECT_EQ(names(outputs), (std::vector<std::string>{"Built-in synthesizer *"}));
    EXPECT_EQ(names(inputs), (std::vector<std::string>{"None *"}));

    // It comes back: its ports show when a menu opens.
    m.engine.outputsAfterRefresh = std::vector<std::string>{"Built-in synthesizer", "qw-receiver:in"};
    m.engine.inputsAfterRefresh = std::vector<std::string>{"None", "Qwertone"};
    emit outputs->aboutToShow();
    // The returned port is listed but not chosen again: the synthesizer keeps the tick until the
    // user picks something else.
    EXPECT_EQ(names(outputs), (std::vector<std::string>{"Built-in synthesizer *", "qw-receiver:in"}));
    emit inputs->aboutToShow();
    EXPECT_EQ(names(inputs), (std::vector<std::string>{"None *", "Qwertone"}));
}

} // namespace
} // namespace qw

// The main window's menu bar: the tree with its captions, shortcuts and first states,
// each item connected to the command it runs.

#include "ui/MainWindow.h"

#include "commands/CapturePhrase.h"
#include "commands/EditCommands.h"
#include "commands/EditDrums.h"
#include "commands/FileCommands.h"
#include "commands/History.h"
#include "commands/KeptSettings.h"
#include "commands/OutOfMemory.h"
#include "commands/Playing.h"
#include "commands/Program.h"
#include "commands/Takes.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "engine/InputHost.h"
#include "engine/MidiEngine.h"
#include "roll/RollScale.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qw {

namespace {

/// Says in `menu`, as a disabled item, that the system has no MIDI to list ports on.
void addNoMidiSystemItem(QMenu* menu, const char* name)
{
    QAction* item = menu->addAction(QStringLiteral("No MIDI ports: no ALSA sequencer or JACK server is running"));
    item->setObjectName(QString::fromLatin1(name) + QStringLiteral("noports"));
    item->setEnabled(false);
}

} // namespace

QAction* MainWindow::addItem(QMenu* menu, const char* name, const char* caption, std::function<void()> command)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    return action;
}

void MainWindow::buildMenus()
{
    auto command = [this](void (*f)(Context&)) { return [this, f] { runCommand(ctx_, f); }; };
    auto submenu = [](QMenu* parent, const char* name, const char* caption) {
        QMenu* menu = parent->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto topMenu = [this](const char* name, const char* caption) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    // Every shortcut holds Ctrl: a key without it plays (Space starts Play), and the keyboard
    // picture never plays a key pressed with Ctrl or Alt held.
    QMenu* file = topMenu("mnufile", "&File");
    addItem(file, "mnufilenew", "&New", command(&qw::newSong))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addItem(file, "mnufileopen", "&Open", command(&qw::openSong))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    recentMenu_ = submenu(file, "mnufilerecent", "&Recent Songs");
    addItem(file, "mnufilesave", "&Save", command(&qw::saveSong))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addItem(file, "mnufilesaveas", "Save &as ...", command(&qw::saveSongAs))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    exportAudioItem_ = addItem(file, "mnufileexportaudio", "&Export Audio…", [this] { startAudioExport(); });
    separator(file, "mnufilehyph");
    addItem(file, "mnufileexit", "E&xit", [this] { endAsExit(); })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = topMenu("mnuedit", "&Edit");
    undoItem_ = addItem(edit, "mnueditundo", "U&ndo", command(&undoStep));
    undoItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undoItem_->setEnabled(false);
    redoItem_ = addItem(edit, "mnueditredo", "&Redo", command(&redoStep));
    redoItem_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redoItem_->setEnabled(false);
    separator(edit, "mnuedithyph");
    cutItem_ = addItem(edit, "mnueditcut", "C&ut", command(&cutSelection));
    cutItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    cutItem_->setEnabled(false);
    copyItem_ = addItem(edit, "mnueditcopy", "&Copy", command(&copySelection));
    copyItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copyItem_->setEnabled(false);
    pasteItem_ = addItem(edit, "mnueditpaste", "&Paste", command(&pasteClipboard));
    pasteItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    pasteItem_->setEnabled(false);
    pasteSpecialMenu_ = submenu(edit, "mnueditpastespecial", "Paste &Special");
    addItem(pasteSpecialMenu_, "mnueditpastetransposed", "&Transpose", command(&pasteTransposed));
    addItem(pasteSpecialMenu_, "mnueditpastevolume", "Change &Volume", command(&pasteChangedVelocity));
    pasteSpecialMenu_->setEnabled(false);
    pasteSpecialMenu_->menuAction()->setEnabled(false);

    // Ctrl and the wheel over the roll zoom too. Ctrl+= is Ctrl++ without Shift.
    QMenu* view = topMenu("mnuview", "&View");
    zoomInItem_ =
        addItem(view, "mnuviewzoomin", "Zoom &In", [this] { zoomRoll(RollScale::zoomedIn(rollView_->scale().zoom)); });
    zoomInItem_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOutItem_ = addItem(view, "mnuviewzoomout", "Zoom &Out",
                           [this] { zoomRoll(RollScale::zoomedOut(rollView_->scale().zoom)); });
    zoomOutItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    zoomOutItem_->setEnabled(false);
    tracksItem_ = addItem(view, "mnuviewtracks", "&Tracks", [this] { showTracksWindow(tracksItem_->isChecked()); });
    tracksItem_->setCheckable(true);
    tracksItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    separator(view, "mnuviewhyph");
    otherTracksItem_ = view->addAction(QStringLiteral("Oth&er Tracks"));
    otherTracksItem_->setObjectName(QStringLiteral("mnuviewothertracks"));
    otherTracksItem_->setCheckable(true);
    connect(otherTracksItem_, &QAction::toggled, this, [this](bool on) {
        otherTracks_ = on;
        rollView_->setOtherTracks(on);
        settings_->setFlag(Setting::OtherTracks, on);
        layOutRoll();
    });
    // The rows that share the roll's height are one of the heights the two items step through,
    // at the height they have, so that the rows can always come back to filling the roll.
    const auto stepRows = [this](int step) {
        if (const int height = nextRowHeight(step); height >= 0) {
            setRowHeight(height);
        }
    };
    tallerRowsItem_ = addItem(view, "mnuviewtallerrows", "T&aller Rows", [stepRows] { stepRows(1); });
    shorterRowsItem_ = addItem(view, "mnuviewshorterrows", "S&horter Rows", [stepRows] { stepRows(-1); });

    QMenu* midi = topMenu("mnurecorder", "&Midi");
    // Record and Stop are never disabled here, unlike the buttons they stand for.
    addItem(midi, "mnumidirecord", "&Record", command(&recordTake));
    addItem(midi, "mnumidistop", "&Stop", command(&stopPlayback));
    playItem_ = addItem(midi, "mnumidiplay", "Pl&ay", command(&playSong));
    // Disabled while Play or a take runs, when Space on the keyboard picture is Stop.
    playItem_->setShortcut(QKeySequence(Qt::Key_Space));
    playItem_->setAutoRepeat(false);
    // What was just played without Record, put on the current track; a take records already.
    captureItem_ = addItem(midi, "mnumidicapture", "Cap&ture", command(&captureLastPhrase));
    captureItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    separator(midi, "mnurecorderhyph");
    // Settings for the next Play or take, each kept in the program's state and between runs.
    auto option = [this, midi](const char* name, const char* caption, bool& value, Setting kept) {
        QAction* item = midi->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        item->setChecked(value);
        connect(item, &QAction::toggled, this, [this, &value, kept](bool on) {
            value = on;
            settings_->setFlag(kept, on);
        });
        return item;
    };
    loopItem_ = option("mnumidiloop", "&Loop Selection", state_.loopSelection, Setting::LoopSelection);
    metronomeItem_ = option("mnumidimetronome", "&Metronome", state_.metronome, Setting::Metronome);
    countInItem_ = option("mnumidicountin", "&Count-in", state_.countIn, Setting::CountIn);
    separator(midi, "mnumidihyph3");
    pitchWheelItem_ = addItem(midi, "mnumidiPitchWheel", "&Pitch Wheel Active", [this] { togglePitchWheel(); });
    pitchWheelItem_->setCheckable(true);
    pitchWheelItem_->setChecked(false);
    outputMenu_ = submenu(midi, "mnumidioutput", "&Output");
    // The ports are listed again each time a port menu opens: a MIDI server that started or ended
    // since shows in it.
    connect(outputMenu_, &QMenu::aboutToShow, this, [this] {
        engine_.refreshPorts();
        rebuildOutputMenu();
    });
    rebuildOutputMenu();
    inputMenu_ = submenu(midi, "mnumidiinput", "&Input");
    connect(inputMenu_, &QMenu::aboutToShow, this, [this] {
        engine_.refreshPorts();
        rebuildInputMenu();
    });
    rebuildInputMenu();
    soundfontItem_ = addItem(midi, "mnumidisoundfont", "Sound&font…", [this] { chooseSoundfont(); });
    QMenu* del = submenu(midi, "mnumididelete", "&Delete");
    addItem(del, "mnumidideletepitchwheel", "Pitch &Wheel", command(&deletePitchWheel));
    addItem(del, "mnumidideletepatch", "Patch &Changes", command(&deletePatchChanges));
    addItem(del, "mnumidideletetrack", "Whole &Track", command(&deleteTrack));
    separator(midi, "mnumidihyph2");
    editDrumsItem_ = addItem(midi, "mnumidieditdrums", "&Edit Drums", command(&editDrums));
    editDrumsItem_->setEnabled(false);

    buildNoteItems(edit, midi);

    QMenu* help = topMenu("mnuhelp", "&Help");
    addItem(help, "mnuhelpabout", "&About", [this] { showAbout(); });
}

void MainWindow::rebuildOutputMenu()
{
    fillPortMenu(outputMenu_, "mnumidioutput", engine_.outputNames(), engine_.currentOutput(),
                 [this](int i) { chooseOutput(i); });
    // The built-in synthesizer stays the choice, and the menu says why it is the only one.
    if (!engine_.midiSystemFound()) {
        outputMenu_->addSeparator();
        addNoMidiSystemItem(outputMenu_, "mnumidioutput");
    }
}

void MainWindow::chooseOutput(int index)
{
    const std::vector<std::string> names = engine_.outputNames();
    if (index != engine_.currentOutput() && !engine_.selectOutput(index)) {
        reportPortFailure("output", names, index, engine_.currentOutput());
    } else if (index >= 0 && index < static_cast<int>(names.size())) {
        // Kept by name: port numbers change when ports come and go.
        settings_->setText(Setting::Output, names[static_cast<std::size_t>(index)]);
    }
    rebuildOutputMenu();
}

void MainWindow::rebuildInputMenu()
{
    // "None" is a choice only beside ports: without a MIDI system the menu says why there are none.
    // An engine without an input offers "None" alone.
    const bool found = engine_.midiSystemFound();
    InputHost* input = engine_.inputHost();
    std::vector<std::string> names;
    if (found) {
        names = input != nullptr ? input->inputNames() : std::vector<std::string>{"None"};
    }
    fillPortMenu(inputMenu_, "mnumidiinput", names, input != nullptr ? input->currentInput() : 0,
                 [this](int i) { chooseInput(i); });
    if (!found) {
        addNoMidiSystemItem(inputMenu_, "mnumidiinput");
    }
}

void MainWindow::chooseInput(int index)
{
    InputHost* input = engine_.inputHost();
    if (input == nullptr) {
        return;
    }
    const std::vector<std::string> names = input->inputNames();
    if (index != input->currentInput() && !input->selectInput(index)) {
        reportPortFailure("input", names, index, input->currentInput());
    } else if (index >= 0 && index < static_cast<int>(names.size())) {
        settings_->setText(Setting::Input, names[static_cast<std::size_t>(index)]);
    }
    rebuildInputMenu();
}

void MainWindow::fillPortMenu(QMenu* menu, const char* name, const std::vector<std::string>& ports, int current,
                              const std::function<void(int)>& choose)
{
    menu->clear();
    qDeleteAll(menu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int i = 0; i < static_cast<int>(ports.size()); ++i) {
        QAction* action = menu->addAction(QString::fromStdString(ports[static_cast<std::size_t>(i)]));
        action->setObjectName(QString::fromLatin1(name) + QString::number(i));
        action->setCheckable(true);
        action->setChecked(i == current);
        group->addAction(action);
        // Queued: the menu being rebuilt is the one whose item was chosen.
        connect(
            action, &QAction::triggered, this, [choose, i] { choose(i); }, Qt::QueuedConnection);
    }
}

void MainWindow::reportPortFailure(const std::string& kind, const std::vector<std::string>& ports, int chosen,
                                   int current)
{
    auto name = [&ports](int i) {
        return i >= 0 && i < static_cast<int>(ports.size()) ? ports[static_cast<std::size_t>(i)] : std::string("?");
    };
    questions_.message("The MIDI " + kind + " \"" + name(chosen) +
                           "\" could not be opened. The program goes on with \"" + name(current) + "\".",
                       kTitle, Icon::Error);
}

void MainWindow::rebuildRecentMenu()
{
    recentMenu_->clear();
    const std::vector<std::string>& songs = settings_->values().list(Setting::RecentSongs);
    const QFontMetrics metrics(recentMenu_->font());
    for (int i = 0; i < static_cast<int>(songs.size()); ++i) {
        const std::string path = songs[static_cast<std::size_t>(i)];
        // A long path loses its middle; "&" in a name is a character, not an access key.
        QString shown = metrics.elidedText(QString::fromStdString(path), Qt::ElideMiddle, 480);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        action->setObjectName(QStringLiteral("mnufilerecent%1").arg(i));
        action->setToolTip(QString::fromStdString(path));
        // Queued: choosing a song rebuilds the menu whose item was chosen.
        connect(
            action, &QAction::triggered, this, [this, path] { openRecent(path); }, Qt::QueuedConnection);
    }
    if (!songs.empty()) {
        recentMenu_->addSeparator();
    }
    QAction* clear = recentMenu_->addAction(QStringLiteral("&Clear"));
    clear->setObjectName(QStringLiteral("mnufilerecentclear"));
    clear->setEnabled(!songs.empty());
    connect(
        clear, &QAction::triggered, this,
        [this] {
            settings_->setList(Setting::RecentSongs, {});
            rebuildRecentMenu();
        },
        Qt::QueuedConnection);
}

} // namespace qw

// The main window's menu bar: the tree with its captions, shortcuts and first states,
// each item connected to the command it runs.

#include "ui/MainWindow.h"

#include "commands/EditCommands.h"
#include "commands/EditDrums.h"
#include "commands/FileCommands.h"
#include "commands/Program.h"
#include "commands/Takes.h"
#include "model/Questions.h"
#include "perform/MidiEngine.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace qw {

QAction* MainWindow::addItem(QMenu* menu, const char* name, const char* caption, std::function<void()> command)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    return action;
}

void MainWindow::buildMenus()
{
    auto command = [this](void (*f)(Context&)) { return [this, f] { f(ctx_); }; };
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

    QMenu* file = topMenu("mnufile", "&File");
    addItem(file, "mnufilenew", "&New", command(&qw::newSong));
    addItem(file, "mnufileopen", "&Open", command(&qw::openSong));
    addItem(file, "mnufilesave", "&Save", command(&qw::saveSong));
    addItem(file, "mnufilesaveas", "Save &as ...", command(&qw::saveSongAs));
    exportAudioItem_ = addItem(file, "mnufileexportaudio", "&Export Audio…", [this] { startAudioExport(); });
    separator(file, "mnufilehyph");
    addItem(file, "mnufileexit", "E&xit", command(&qw::exitProgram));

    QMenu* edit = topMenu("mnuedit", "&Edit");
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

    QMenu* midi = topMenu("mnurecorder", "&Midi");
    // Record and Stop are never disabled here, unlike the buttons they stand for.
    addItem(midi, "mnumidirecord", "&Record", command(&recordTake));
    addItem(midi, "mnumidistop", "&Stop", command(&stopTake));
    separator(midi, "mnurecorderhyph");
    pitchWheelItem_ = addItem(midi, "mnumidiPitchWheel", "&Pitch Wheel Active", [this] { togglePitchWheel(); });
    pitchWheelItem_->setCheckable(true);
    pitchWheelItem_->setChecked(false);
    outputMenu_ = submenu(midi, "mnumidioutput", "&Output");
    connect(outputMenu_, &QMenu::aboutToShow, this, &MainWindow::rebuildOutputMenu);
    rebuildOutputMenu();
    soundfontItem_ = addItem(midi, "mnumidisoundfont", "Sound&font…", [this] { chooseSoundfont(); });
    QMenu* del = submenu(midi, "mnumididelete", "&Delete");
    addItem(del, "mnumidideletepitchwheel", "Pitch &Wheel", command(&deletePitchWheel));
    addItem(del, "mnumidideletepatch", "Patch &Changes", command(&deletePatchChanges));
    addItem(del, "mnumidideletetrack", "Whole &Track", command(&deleteTrack));
    separator(midi, "mnumidihyph2");
    editDrumsItem_ = addItem(midi, "mnumidieditdrums", "&Edit Drums", command(&editDrums));
    editDrumsItem_->setEnabled(false);

    QMenu* help = topMenu("mnuhelp", "&Help");
    addItem(help, "mnuhelpabout", "&About", [this] { showAbout(); });
}

void MainWindow::rebuildOutputMenu()
{
    outputMenu_->clear();
    qDeleteAll(outputMenu_->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(outputMenu_);
    group->setExclusive(true);
    const std::vector<std::string> names = engine_.outputNames();
    const int current = engine_.currentOutput();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        QAction* action = outputMenu_->addAction(QString::fromStdString(names[static_cast<std::size_t>(i)]));
        action->setObjectName(QStringLiteral("mnumidioutput%1").arg(i));
        action->setCheckable(true);
        action->setChecked(i == current);
        group->addAction(action);
        // Queued: the menu being rebuilt is the one whose item was chosen.
        connect(
            action, &QAction::triggered, this, [this, i] { chooseOutput(i); }, Qt::QueuedConnection);
    }
}

void MainWindow::chooseOutput(int index)
{
    const std::vector<std::string> names = engine_.outputNames();
    const int current = engine_.currentOutput();
    if (index != current && !engine_.selectOutput(index)) {
        auto name = [&names](int i) {
            return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string("?");
        };
        questions_.message("The MIDI output \"" + name(index) + "\" could not be opened. The program goes on with \"" +
                               name(engine_.currentOutput()) + "\".",
                           kTitle, Icon::Error);
    }
    rebuildOutputMenu();
}

} // namespace qw

// What the program's logic asks of the main window (Shell): the status line, the caption,
// the enabled controls, the keyboard focus, the roll, the waits and the drum window.

#include "ui/MainWindow.h"

#include "commands/KeptSettings.h"
#include "commands/RecentSongs.h"
#include "model/ProgramState.h"
#include "perform/MidiEngine.h"
#include "ui/DrumWindow.h"
#include "ui/KeyboardPicture.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QString>

namespace qw {

void MainWindow::setStatus(const std::string& text) { statusLine_->setText(QString::fromStdString(text)); }

void MainWindow::setCaption(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void MainWindow::setEnabled(Control control, bool enabled)
{
    switch (control) {
    case Control::EditCut: cutItem_->setEnabled(enabled); break;
    case Control::EditCopy: copyItem_->setEnabled(enabled); break;
    case Control::EditPaste:
        pasteItem_->setEnabled(enabled);
        pasteSpecialMenu_->setEnabled(enabled);
        pasteSpecialMenu_->menuAction()->setEnabled(enabled);
        break;
    case Control::EditDrums: editDrumsItem_->setEnabled(enabled); break;
    case Control::RecordButton: recordButton_->setEnabled(enabled); break;
    case Control::StopButton: stopButton_->setEnabled(enabled); break;
    }
}

void MainWindow::focusKeyboard() { keyboard_->setFocus(Qt::OtherFocusReason); }

void MainWindow::takeBackKeyboard()
{
    // A window of our own that was just hidden may still hold the keyboard focus
    // where the window system does not hand it back: the keys belong to the piano.
    if (!state_.ending) {
        activateWindow();
        focusKeyboard();
    }
}

void MainWindow::rollChanged() { rollView_->update(); }

void MainWindow::setRollLeft(int left) { placeRoll(left); }

int MainWindow::innerWidth() { return rollView_->scale().visibleColumns(rollClip_->width()); }

void MainWindow::processEvents() { QCoreApplication::processEvents(); }

void MainWindow::waitForPlayback()
{
    if (state_.ending) {
        return;
    }
    // Every wait that runs, nested ones too, ends with the same report.
    QEventLoop loop;
    connect(this, &MainWindow::playbackEnded, &loop, &QEventLoop::quit);
    // Connected first, asked second: an end between the two is not missed.
    if (engine_.midiPlaying() != 1 || state_.ending) {
        return;
    }
    loop.exec();
}

void MainWindow::showDrumWindow()
{
    DrumWindow& beat = drumWindow();
    beat.showGrid();
    beat.runModal();
    takeBackKeyboard();
}

void MainWindow::meterChanged() { drumWindow().syncMeter(); }

void MainWindow::songFileUsed(const std::string& path)
{
    settings_->setList(Setting::RecentSongs, withRecentSong(settings_->values().list(Setting::RecentSongs), path));
    rebuildRecentMenu();
}

void MainWindow::exitProgram()
{
    // Leaves every running event loop (a take's wait, a dialog, the main loop) and makes
    // any loop started while they unwind return at once.
    QCoreApplication::exit(0);
}

} // namespace qw

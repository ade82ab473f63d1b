// What the program's logic asks of the main window (Shell): the status line, the caption,
// the enabled controls, the keyboard focus, the roll, the waits and the drum window.

#include "ui/MainWindow.h"

#include "commands/KeptSettings.h"
#include "commands/RecentSongs.h"
#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "engine/MidiEngine.h"
#include "ui/DrumWindow.h"
#include "ui/KeyboardPicture.h"
#include "ui/RollAxes.h"
#include "ui/RollWidget.h"
#include "ui/SettingsStore.h"
#include "ui/TracksWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>
#include <QTimer>

#include <algorithm>

namespace qw {

void MainWindow::setStatus(const std::string& text) { statusLine_->setText(QString::fromStdString(text)); }

namespace {

/// A caption of Edit > Undo or Redo with its access key before character `at`.
QString withAccessKey(const std::string& caption, qsizetype at)
{
    QString text = QString::fromStdString(caption);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    text.insert(at, QLatin1Char('&'));
    return text;
}

} // namespace

void MainWindow::setCaption(const std::string& text)
{
    // "[*]" is where the toolkit shows the mark of a changed song; one in the
    // file's name is doubled, which shows it as written.
    QString title = QString::fromStdString(text);
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(title + QStringLiteral("[*]"));
}

void MainWindow::showUndoRedo(const std::string& undoCaption, bool canUndo, const std::string& redoCaption,
                              bool canRedo)
{
    // "U&ndo" and "&Redo": the usual U is Cut's already.
    undoItem_->setText(withAccessKey(undoCaption, 1));
    undoItem_->setEnabled(canUndo);
    redoItem_->setText(withAccessKey(redoCaption, 0));
    redoItem_->setEnabled(canRedo);
}

void MainWindow::showModified(bool modified)
{
    setWindowModified(modified);
    // Nothing to keep while the file holds the song; the timer starts once, so
    // that steady editing does not keep putting the next copy off.
    if (!modified) {
        recoveryTimer_->stop();
    } else if (recoveryInterval_.count() > 0 && !recoveryTimer_->isActive()) {
        recoveryTimer_->start(recoveryInterval_);
    }
}

void MainWindow::patchChanged()
{
    // A new row runs the patch selection, which sends the patch on the track's channel.
    patchList_->setCurrentRow(state_.patches[static_cast<std::size_t>(state_.curTrack)]);
}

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
    case Control::PlayButton:
        playButton_->setEnabled(enabled);
        playItem_->setEnabled(enabled);
        break;
    case Control::CaptureItem: captureItem_->setEnabled(enabled); break;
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

void MainWindow::rollChanged()
{
    rollView_->update();
    ruler_->update();
    // A song that grew or shrank changes the roll's length, and a long one is drawn.
    if (roll_.columns() != rollColumns_) {
        layOutRoll();
    }
}

void MainWindow::setRollLeft(int left) { placeRoll(left); }

int MainWindow::innerWidth()
{
    return rollView_->scale().visibleColumns(rollView_->drawn() ? rollView_->width() : rollClip_->width());
}

void MainWindow::followPlayback(bool running)
{
    if (!running) {
        followingPlayback_ = false;
        positionTimer_->stop();
        rollView_->setPlayColumn(-1);
        keyAxis_->setLit({});
        if (!tracksWindow_.isNull()) {
            tracksWindow_->showSounding(0, false);
        }
        return;
    }
    followingPlayback_ = true;
    showPlaybackPosition();
}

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

void MainWindow::tempoChanged()
{
    // Moved without running the bar's handlers: the tempo is the song's, not the user's choice.
    const QSignalBlocker blocker(tempoBar_);
    // A file's tempo may be slower than the bar's end (199): the bar then reaches that far, so
    // that its next step changes the tempo by one. A step that is not whole (62.5 ms) puts the
    // thumb at the nearest whole one, and the label says the song's own.
    const auto stepMs = static_cast<int>(divideHalfEven(state_.quarterMs, kStepsPerQuarter));
    tempoBar_->setMinimum(std::min(1, 200 - stepMs));
    tempoBar_->setValue(200 - stepMs);
    tempoLabel_->setText(QString::fromStdString(stepLengthText(state_.quarterMs)));
}

void MainWindow::songFileUsed(const std::string& path)
{
    settings_->setList(Setting::RecentSongs, withRecentSong(settings_->values().list(Setting::RecentSongs), path));
    rebuildRecentMenu();
}

void MainWindow::exitProgram()
{
    // A running export is cancelled and its temporary file removed before the program ends.
    stopAudioExport();
    // Leaves every running event loop (a take's wait, a dialog, the main loop) and makes
    // any loop started while they unwind return at once.
    followingPlayback_ = false;
    positionTimer_->stop();
    QCoreApplication::exit(0);
}

} // namespace qw

// File > Export Audio…: the song rendered on a thread of its own behind a progress dialog with
// Cancel, while the window goes on with its events.

#include "ui/MainWindow.h"

#include "commands/ExportAudio.h"
#include "commands/Program.h"
#include "model/ProgramState.h"
#include "engine/MidiEngine.h"
#include "engine/SoundfontHost.h"
#include "ui/PostToWindow.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QString>

#include <cmath>
#include <optional>
#include <utility>

namespace qw {

namespace {

/// Steps of the progress bar from start to end.
constexpr int kProgressSteps = 1000;

} // namespace

void MainWindow::startAudioExport()
{
    // One export at a time; the item is disabled while one runs.
    if (audioExport_ != nullptr) {
        return;
    }
    SoundfontHost* host = engine_.soundfontHost();
    const std::string soundfont =
        !exportSoundfont_.empty() ? exportSoundfont_ : host != nullptr ? host->soundfont() : std::string();
    std::optional<AudioExportRequest> request = chooseAudioExport(ctx_, soundfont);
    if (!request) {
        return;
    }
    const unsigned serial = ++audioExportSerial_;

    auto* dialog = new QProgressDialog(this);
    dialog->setObjectName(QStringLiteral("DlgExportAudio"));
    dialog->setWindowTitle(QStringLiteral("Export Audio"));
    // The path is shown as written, never as markup.
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("Exporting ") + QString::fromStdString(request->path) + QStringLiteral("…"));
    dialog->setLabel(label);
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    auto* bar = new QProgressBar(dialog);
    dialog->setBar(bar);
    dialog->setRange(0, kProgressSteps);
    // It closes when the thread says the export ended, not when the bar is full.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Not modal: a modal dialog would keep the window system's close box of the main window from
    // reaching it, and closing the window is how the user ends an export together with the program.
    // The song it renders was taken already, so the window may go on meanwhile.
    dialog->setWindowModality(Qt::NonModal);
    // Cancel, Escape and the close box: the dialog hides itself at once, the thread ends soon after.
    connect(dialog, &QProgressDialog::canceled, this, [this, serial] {
        if (serial == audioExportSerial_ && audioExport_ != nullptr) {
            audioExport_->cancel();
        }
    });
    exportDialog_ = dialog;
    exportBar_ = bar;
    exportAudioItem_->setEnabled(false);
    // show(), not open(): open() would make it window-modal.
    dialog->show();

    RenderOptions options;
    options.soundfont = soundfont;
    options.silentChannels = request->silentChannels;
    // The reports come on the export's thread and are posted to this window's thread; closing
    // the window stops the export and waits for its thread first.
    audioExport_ = std::make_unique<BackgroundExport>(
        std::move(*request), std::move(options),
        [self = QPointer(this), serial](double fraction) {
            postToWindow(self, [serial, fraction](MainWindow& w) { w.showExportProgress(serial, fraction); });
        },
        [self = QPointer(this), serial](const ExportResult& result) {
            postToWindow(self, [serial, result](MainWindow& w) { w.finishAudioExport(serial, result); });
        });
}

void MainWindow::showExportProgress(unsigned serial, double fraction)
{
    if (serial != audioExportSerial_ || exportBar_ == nullptr) {
        return;
    }
    // The bar itself: QProgressDialog::setValue of a modal dialog would dispatch events from
    // inside this report.
    exportBar_->setValue(static_cast<int>(std::lround(fraction * kProgressSteps)));
}

void MainWindow::finishAudioExport(unsigned serial, const ExportResult& result)
{
    if (serial != audioExportSerial_ || audioExport_ == nullptr) {
        return;
    }
    const std::string path = audioExport_->path();
    // The thread made its last report: this only waits for it to return.
    audioExport_.reset();
    closeExportProgress();
    exportAudioItem_->setEnabled(true);
    reportAudioExport(ctx_, path, result);
    takeBackKeyboard();
}

bool MainWindow::stopAudioExport()
{
    if (audioExport_ == nullptr) {
        return false;
    }
    // Cancels and waits for the thread, which removes its temporary file; what it queued
    // meanwhile is dropped by the new serial.
    audioExport_.reset();
    ++audioExportSerial_;
    closeExportProgress();
    exportAudioItem_->setEnabled(true);
    return true;
}

void MainWindow::endAsExit()
{
    if (state_.ending) {
        return;
    }
    // The export ends first, with its file, whatever the answer to the question below: the
    // user asked to stop everything, and a question must not wait on a file still being written.
    const std::string path = audioExport_ != nullptr ? audioExport_->path() : std::string();
    if (stopAudioExport()) {
        reportAudioExport(ctx_, path, ExportResult{ExportOutcome::Cancelled, {}, 0.0});
    }
    qw::exitProgram(ctx_);
}

void MainWindow::closeExportProgress()
{
    exportBar_ = nullptr;
    if (exportDialog_ != nullptr) {
        exportDialog_->hide();
        exportDialog_->deleteLater();
        exportDialog_ = nullptr;
    }
}

} // namespace qw

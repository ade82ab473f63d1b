// The main window's part of the tracks window: View > Tracks, where the window stands, and what
// it is told as the song and the playback move on.
#include "ui/MainWindow.h"

#include "commands/KeptSettings.h"
#include "commands/Playing.h"
#include "model/ProgramState.h"
#include "ui/SettingsStore.h"
#include "ui/TracksWindow.h"

#include <QAction>
#include <QByteArray>
#include <QRadioButton>
#include <QTimer>

namespace qw {

TracksWindow& MainWindow::tracksWindow()
{
    if (tracksWindow_.isNull()) {
        tracksWindow_ = new TracksWindow(
            ctx_, [this](int track) { trackButtons_[static_cast<std::size_t>(track)]->click(); }, this);
        // Its shortcut works in the tracks window too, so that Ctrl+T closes it from there.
        tracksWindow_->addAction(tracksItem_);
        const std::string& place = settings_->values().text(Setting::TracksGeometry);
        if (place.empty() || !tracksWindow_->restoreGeometry(QByteArray::fromStdString(place))) {
            // Beside the main window, at its top.
            tracksWindow_->adjustSize();
            tracksWindow_->move(frameGeometry().topRight() + QPoint(8, 0));
        }
        connect(tracksWindow_, &TracksWindow::placeChanged, this, &MainWindow::keepTracksWindowPlace);
    }
    return *tracksWindow_;
}

void MainWindow::showTracksWindow(bool show)
{
    if (show) {
        TracksWindow& w = tracksWindow();
        w.show();
        w.raise();
        w.showSounding(playbackPosition(state_, engine_), positionTimer_->isActive());
    } else if (!tracksWindow_.isNull()) {
        tracksWindow_->hide();
    }
    tracksItem_->setChecked(show);
}

void MainWindow::keepTracksWindowPlace()
{
    // The program's end closes every window: that is not the user closing this one.
    if (state_.ending || tracksWindow_.isNull()) {
        return;
    }
    const bool open = tracksWindow_->isVisible();
    tracksItem_->setChecked(open);
    settings_->setFlag(Setting::TracksWindow, open);
    if (open) {
        settings_->setText(Setting::TracksGeometry, tracksWindow_->saveGeometry().toStdString());
    }
}

void MainWindow::tracksChanged()
{
    if (!tracksWindow_.isNull()) {
        tracksWindow_->showTracks();
    }
}

} // namespace qw

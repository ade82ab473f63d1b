// Midi > Soundfont…: the built-in synthesizer's soundfont chosen in the file browser, loaded on
// the engine's thread while the window goes on, and remembered once it has loaded.

#include "ui/MainWindow.h"

#include "commands/Soundfont.h"
#include "model/ProgramState.h"
#include "engine/MidiEngine.h"
#include "engine/SoundfontHost.h"
#include "ui/PostToWindow.h"
#include "ui/SoundfontSetting.h"

#include <QAction>
#include <QPointer>

namespace qw {

void MainWindow::chooseSoundfont()
{
    const std::string path = qw::chooseSoundfont(ctx_);
    if (path.empty()) {
        takeBackKeyboard();
        return;
    }
    soundfontItem_->setEnabled(false);
    // The engine reports on its own thread: the report is posted to this window's thread, and
    // dropped if the window is gone by then.
    SoundfontHost* host = engine_.soundfontHost();
    if (host == nullptr) {
        finishSoundfontLoad(path, "there is no built-in synthesizer");
        return;
    }
    host->loadSoundfont(path, [self = QPointer(this), path](const std::string& error) {
        postToWindow(self, [path, error](MainWindow& w) { w.finishSoundfontLoad(path, error); });
    });
    takeBackKeyboard();
}

void MainWindow::finishSoundfontLoad(const std::string& path, const std::string& error)
{
    if (state_.ending) {
        return;
    }
    soundfontItem_->setEnabled(true);
    if (error.empty()) {
        rememberSoundfont(path);
    }
    reportSoundfontLoad(ctx_, path, error);
    if (!error.empty()) {
        takeBackKeyboard();
    }
}

} // namespace qw

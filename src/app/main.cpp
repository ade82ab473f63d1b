#include "app/CommandLine.h"
#include "model/ProgramState.h"
#include "files/ReplaceFile.h"
#include "engine/SystemEngine.h"
#include "files/RecoveryFile.h"
#include "ui/EndingSignals.h"
#include "ui/MainWindow.h"
#include "ui/QtQuestions.h"
#include "ui/SettingsStore.h"
#include "ui/SoundfontSetting.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

/// Time between two recovery copies of a changed song: 30 seconds. The tests of a
/// killed program set QWERTONE_RECOVERY_INTERVAL_MS to a few milliseconds instead.
std::chrono::milliseconds recoveryInterval()
{
    if (const char* ms = std::getenv("QWERTONE_RECOVERY_INTERVAL_MS")) {
        char* end = nullptr;
        const long value = std::strtol(ms, &end, 10);
        if (end != ms && *end == '\0' && value > 0) {
            return std::chrono::milliseconds(value);
        }
    }
    return std::chrono::seconds(30);
}

} // namespace

// Wires the program together: the state, the engine, the windows; `qwertone FILE.mid`
// opens that song at start-up as File > Open would. What needs no window (help, version,
// export) is done before the toolkit starts, so it runs without a display. The recovery copies
// left by runs that did not end cleanly are offered right after the window's start-up,
// before the song of the command line: a restored song is then changed, and opening the
// other asks whether to save it first. Temporary files that killed writes left are removed
// first of all.
int main(int argc, char** argv)
{
    // Every file written from here on notes its temporary file in the state folder, so that a
    // later start removes what a killed write (an export, above all) left, wherever it was.
    if (const std::string state = qw::recoveryFolder(); !state.empty()) {
        qw::noteTemporaryFilesIn(state + "/writing");
        qw::removeNotedAbandonedTemporaries();
    }
    if (const std::optional<int> status =
            qw::runCommandLine(argc, argv, std::cout, std::cerr, [] { return qw::rememberedSoundfont(); })) {
        return *status;
    }
    // Opening the engine takes a while (the synthesizer's soundfont above all): it runs on a
    // thread of its own from here on, while the toolkit starts and the window is built. Start-up
    // waits for it before the window is shown.
    std::unique_ptr<qw::MidiEngine> engine = qw::startSystemEngine(qw::soundfontForThisRun(), qw::kEngineQueueSize);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qwertone"));
    // The engine ends before the toolkit does: a soundfont that is still loading then reports
    // to an application that is still there.
    const auto endEngineFirst = qScopeGuard([&engine] { engine.reset(); });

    // Made first so that it outlives the windows that write to it.
    const std::unique_ptr<qw::SettingsStore> settings = qw::SettingsStore::openUserSettings();
    qw::ProgramState state;
    qw::QtQuestions questions;
    questions.keepBrowserFolderIn(*settings);
    // The song's history and recovery copy belong to the program: they outlast the window.
    qw::Session session;
    qw::MainWindow window(state, session, *engine, questions);
    questions.setParentWidget(&window);
    window.keepSettingsIn(*settings);

    // SIGTERM and SIGINT close the window without questions, from now on: the export's file goes,
    // the recovery copy stays, and the program ends with 128 + the signal.
    qw::EndingSignals endingSignals;
    QObject::connect(&endingSignals, &qw::EndingSignals::arrived, &window, &qw::MainWindow::endOnSignal);

    window.keepRecoveryCopies(qw::recoveryFolder(), recoveryInterval());
    window.startUp();
    if (!state.ending) {
        window.offerRecovery();
    }
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && !state.ending) {
        window.openFile(QFile::encodeName(args.at(1)).toStdString());
    }
    if (state.ending) {
        return window.exitStatus();
    }
    const int status = QApplication::exec();
    return window.exitStatus() != 0 ? window.exitStatus() : status;
}

#include "app/CommandLine.h"
#include "model/ProgramState.h"
#include "perform/SystemEngine.h"
#include "ui/MainWindow.h"
#include "ui/QtQuestions.h"
#include "ui/SoundfontSetting.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <iostream>
#include <memory>

// Wires the program together: the state, the engine, the windows; `qwertone FILE.mid`
// opens that song at start-up as File > Open would. What needs no window (help, version,
// export) is done before the toolkit starts, so it runs without a display.
int main(int argc, char** argv)
{
    if (const std::optional<int> status = qw::runCommandLine(argc, argv, std::cout, std::cerr)) {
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

    qw::ProgramState state;
    qw::QtQuestions questions;
    qw::MainWindow window(state, *engine, questions);
    questions.setParentWidget(&window);

    window.startUp();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1 && !state.ending) {
        window.openFile(QFile::encodeName(args.at(1)).toStdString());
    }
    if (state.ending) {
        return 0;
    }
    return QApplication::exec();
}

#include "model/ProgramState.h"
#include "perform/SystemEngine.h"
#include "ui/MainWindow.h"
#include "ui/QtQuestions.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <memory>

// Wires the program together: the state, the engine, the windows; `qwertone FILE.mid`
// opens that song at start-up as File > Open would.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qwertone"));

    qw::ProgramState state;
    std::unique_ptr<qw::MidiEngine> engine = qw::makeSystemEngine();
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

// A stand-in for the user inside the real program, for the tests that run the built
// program and kill it. Qt loads it as a generic plugin when QT_PLUGIN_PATH names the
// folder above its "generic" folder and QT_QPA_GENERIC_PLUGINS is
// "qwertonedriver:MODE". It answers every message box (Yes where there is one, else
// OK) and prints its text, then, once the program runs its main loop:
//   change   chooses patch 41 for track 1 in the patch list, which changes the song;
//   restore  after a Yes, prints the title, chooses File > Save and closes the window;
//   close    prints the title and closes the window;
//   status   prints the status line and closes the window.
// Each step is one line on standard output.

#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class Driver : public QObject {
public:
    explicit Driver(QString mode) : mode_(std::move(mode))
    {
        // Looks every few milliseconds: the program's own loops, modal ones too, run it.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (step()) {
                timer->stop();
            }
        });
        timer->start(20);
    }

private:
    /// True when the driver's work is done.
    bool step()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            say(QStringLiteral("box: ") + box->text());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            if (yes != nullptr) {
                answeredYes_ = true;
                yes->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            }
            return false;
        }
        // Start-up, the recovery question and the song of the command line come
        // before the main loop, which is the only loop then.
        if (QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget() != nullptr) {
            return false;
        }
        QMainWindow* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("FrmMain") && w->isVisible()) {
                window = qobject_cast<QMainWindow*>(w);
            }
        }
        if (window == nullptr) {
            return false;
        }
        if (mode_ == QLatin1String("change")) {
            window->findChild<QListWidget*>(QStringLiteral("LstInst"))->setCurrentRow(40);
            say(QStringLiteral("changed"));
            return true;
        }
        if (mode_ == QLatin1String("close")) {
            say(QStringLiteral("title ") + window->windowHandle()->title());
            window->close();
            return true;
        }
        if (mode_ == QLatin1String("status")) {
            say(QStringLiteral("status ") + window->findChild<QLabel*>(QStringLiteral("LblStatus"))->text());
            window->close();
            return true;
        }
        if (mode_ == QLatin1String("restore") && answeredYes_) {
            say(QStringLiteral("title ") + window->windowHandle()->title());
            window->findChild<QAction*>(QStringLiteral("mnufilesave"))->trigger();
            say(QStringLiteral("saved"));
            window->close();
            return true;
        }
        return false;
    }

    QString mode_;
    bool answeredYes_ = false;
};

} // namespace

class DriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")

public:
    QObject* create(const QString& key, const QString& parameters) override
    {
        return key == QLatin1String("qwertonedriver") ? new Driver(parameters) : nullptr;
    }
};

#include "ProgramDriver.moc"

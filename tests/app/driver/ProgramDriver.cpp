// A stand-in for the user inside the real program, for the tests that run the built
// program and kill it. Qt loads it as a generic plugin when QT_PLUGIN_PATH names the
// folder above its "generic" folder and QT_QPA_GENERIC_PLUGINS is
// "qwertonedriver:MODE". It answers every message box (Yes where there is one, else
// Don't Save, else OK) and prints its text, then, once the program runs its main loop:
//   change   chooses patch 41 for track 1 in the patch list, which changes the song;
//   restore  after a Yes, prints the title, chooses File > Save and closes the window;
//   close    prints the title and closes the window;
//   status   prints the status line and closes the window;
//   capture  plays Q and then W on the keyboard picture, chooses Midi > Capture, prints the
//            status line, chooses File > Save and closes the window;
//   export=FILE  changes the song as change does, then chooses File > Export Audio… with FILE
//            typed into the browser, and says "exporting" once the sound is being written,
//            then "window ID" with the main window's id in the window system.
// Each step is one line on standard output.

#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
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
        // Looks every few milliseconds: the program's own loops, modal ones too, run it. Once its
        // work is done it goes on answering the boxes that the end of the program brings.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { done_ = step() || done_; });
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
            } else if (QAbstractButton* discard = box->button(QMessageBox::Discard)) {
                discard->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                ok->click();
            }
            return false;
        }
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal->inherits("qw::FileBrowser") && !exportFile_.isEmpty()) {
            modal->findChild<QLineEdit*>()->setText(exportFile_);
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String("OK")) {
                    button->click();
                }
            }
            return false;
        }
        if (done_) {
            return true;
        }
        // The export's progress, whether or not its dialog keeps the window from other input.
        if (!exportFile_.isEmpty()) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (dialog != nullptr && dialog->objectName() == QLatin1String("DlgExportAudio") &&
                    dialog->findChild<QProgressBar*>()->value() > 0) {
                    say(QStringLiteral("exporting"));
                    say(QStringLiteral("window ") + QString::number(dialog->parentWidget()->winId()));
                    return true;
                }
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
        if (mode_ == QLatin1String("capture")) {
            return playAndCapture(*window);
        }
        if (mode_.startsWith(QLatin1String("export="))) {
            if (exportFile_.isEmpty()) {
                exportFile_ = mode_.mid(7);
                window->findChild<QListWidget*>(QStringLiteral("LstInst"))->setCurrentRow(40);
                say(QStringLiteral("changed"));
                // Queued: the browser's loop must run this timer, which does not fire inside itself.
                QMetaObject::invokeMethod(window->findChild<QAction*>(QStringLiteral("mnufileexportaudio")),
                                          &QAction::trigger, Qt::QueuedConnection);
            }
            return false;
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

    /// One step of the capture mode a tick: each key is held for a few ticks, as played.
    bool playAndCapture(QMainWindow& window)
    {
        QWidget* keys = window.findChild<QWidget*>(QStringLiteral("Picture1"));
        auto key = [keys](QEvent::Type type, Qt::Key k, const QString& text) {
            QKeyEvent event(type, k, Qt::NoModifier, text);
            QApplication::sendEvent(keys, &event);
        };
        switch (tick_++) {
        case 0: key(QEvent::KeyPress, Qt::Key_Q, QStringLiteral("q")); break;
        case 3: key(QEvent::KeyRelease, Qt::Key_Q, QStringLiteral("q")); break;
        case 4: key(QEvent::KeyPress, Qt::Key_W, QStringLiteral("w")); break;
        case 7: key(QEvent::KeyRelease, Qt::Key_W, QStringLiteral("w")); break;
        case 8:
            window.findChild<QAction*>(QStringLiteral("mnumidicapture"))->trigger();
            say(QStringLiteral("status ") + window.findChild<QLabel*>(QStringLiteral("LblStatus"))->text());
            window.findChild<QAction*>(QStringLiteral("mnufilesave"))->trigger();
            say(QStringLiteral("saved"));
            window.close();
            return true;
        default: break;
        }
        return false;
    }

    QString mode_;
    QString exportFile_;
    bool answeredYes_ = false;
    bool done_ = false;
    int tick_ = 0;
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

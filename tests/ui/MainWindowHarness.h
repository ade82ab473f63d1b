#pragma once

// The main window around the fake engine and scripted questions, with events
// sent to it as the window system would send them.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "support/Fakes.h"
#include "ui/MainWindow.h"

#include "Mouse.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qw::test {

inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Shutdown leaves every event loop with QCoreApplication::exit, after which every new loop
// returns at once until the application's own loop has run: run it once so that the next
// test's loops work again.
inline void resetAfterExit()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

/// Key events go where the window system puts them: to the widget with the keyboard focus.
struct Key {
    int qtKey;
    quint32 scanCode = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

inline void sendKey(QEvent::Type type, Key k, bool autoRepeat = false)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
    QKeyEvent e(type, k.qtKey, k.mods, k.scanCode, 0, 0, QString(), autoRepeat);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(target, &e);
}
inline void press(Key k, bool autoRepeat = false) { sendKey(QEvent::KeyPress, k, autoRepeat); }
inline void release(Key k, bool autoRepeat = false) { sendKey(QEvent::KeyRelease, k, autoRepeat); }

/// Keys held down one after another and let go in the opposite order, as a user types a
/// shortcut such as Ctrl+Shift+S (Ctrl first): each press carries the modifiers held by then,
/// and a shortcut may take it, as the window system's presses go.
inline void chord(const std::vector<Qt::Key>& keys)
{
    auto modifierOf = [](Qt::Key k) {
        switch (k) {
        case Qt::Key_Control: return Qt::ControlModifier;
        case Qt::Key_Shift: return Qt::ShiftModifier;
        case Qt::Key_Alt: return Qt::AltModifier;
        default: return Qt::NoModifier;
        }
    };
    Qt::KeyboardModifiers held;
    for (Qt::Key k : keys) {
        held |= modifierOf(k);
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
        QTest::simulateEvent(target, true, k, held, QString(), false);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        QWidget* target = QApplication::focusWidget();
        if (target != nullptr) {
            QTest::simulateEvent(target, false, *it, held, QString(), false);
        }
        held &= ~modifierOf(*it);
    }
}

/// The main window around the fakes, before and after start-up.
struct MainWindowHarness {
    ProgramState state;
    Session session;
    FakeEngine engine;
    ScriptedQuestions questions;
    std::unique_ptr<MainWindow> window;

    explicit MainWindowHarness(bool load = true)
    {
        window = std::make_unique<MainWindow>(state, session, engine, questions);
        if (load) {
            startUp();
        }
    }
    ~MainWindowHarness()
    {
        window.reset();
        settle();
    }

    void startUp()
    {
        window->startUp();
        window->activateWindow();
        settle();
    }

    template <class T> T* find(const char* name) const
    {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction* action(const char* name) const { return find<QAction>(name); }
    QWidget* picture() const { return find<QWidget>("Picture1"); }
    std::string status() const { return find<QLabel>("LblStatus")->text().toStdString(); }
    /// The title as the window system shows it, with the mark of a changed song.
    std::string shownTitle() const { return window->windowHandle()->title().toStdString(); }
    std::string label(const char* name) const { return find<QLabel>(name)->text().toStdString(); }
    std::vector<Sent> sentFrom(std::size_t first) const
    {
        return {engine.sent.begin() + static_cast<std::ptrdiff_t>(std::min(first, engine.sent.size())),
                engine.sent.end()};
    }
    void clickTrack(int index) { find<QRadioButton>(("OptTrack" + std::to_string(index)).c_str())->click(); }
    void setSong(const std::vector<SongEvent>& events)
    {
        state.songEvents.clear();
        for (const auto& e : events) {
            state.songEvents.push(e);
        }
    }
    /// A press and release on the roll at roll column x.
    void clickRoll(double x)
    {
        QWidget* roll = find<QWidget>("PicRoll");
        click(roll, QPointF(x, 5));
    }
};

} // namespace qw::test

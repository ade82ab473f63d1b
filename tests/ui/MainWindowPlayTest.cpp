// Play through the main window: its button and menu items, Space on the keyboard picture, and
// the position line, whose timer runs only while something plays.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "ui/RollWidget.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace qw {
namespace {

using namespace test;

// A note on track 1 in the first measure and one in measure 30 (tempo 50: 1600 ms measures).
const std::vector<SongEvent> kSong = {
    {0, packMessage(144, 60, 100)},
    {400, packMessage(144, 60, 0)},
    {29 * 1600, packMessage(144, 64, 100)},
    {29 * 1600 + 400, packMessage(144, 64, 0)},
};

/// Lets events and timers run until `done` holds; false after a second.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct PlayHarness : MainWindowHarness {
    PlayHarness() { setSong(kSong); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QTimer* positionTimer() const { return find<QTimer>("positionTimer"); }
    RollWidget* roll() const { return find<RollWidget>("PicRoll"); }
};

TEST(MainWindowPlay, ThePlayButtonStandsInTheGapBetweenStopAndPatch)
{
    PlayHarness m;
    QPushButton* play = m.button("CmdPlay");
    EXPECT_EQ(play->text(), "Play");
    // 1920, 0, 495 x 255 twips: as far from Stop as Stop is from Record, clear of "Patch:".
    EXPECT_EQ(play->geometry(), QRect(128, 0, 33, 17));
    const QRect stop = m.button("CmdStop")->geometry();
    const QRect record = m.button("CmdRecord")->geometry();
    EXPECT_EQ(play->x() - (stop.x() + stop.width()), stop.x() - (record.x() + record.width()));
    EXPECT_LT(play->geometry().right(), m.find<QWidget>("Label2")->x());
    EXPECT_EQ(play->focusPolicy(), Qt::NoFocus);

    play->click();
    EXPECT_TRUE(m.state.listening);
    EXPECT_EQ(m.status(), "Playing 2 notes.");
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(m.action("mnumidiplay")->isEnabled());
    EXPECT_TRUE(m.button("CmdStop")->isEnabled());
    EXPECT_TRUE(m.button("CmdRecord")->isEnabled());

    m.button("CmdStop")->click();
    EXPECT_EQ(m.status(), "Playback stopped.");
    EXPECT_TRUE(play->isEnabled());
    EXPECT_TRUE(m.action("mnumidiplay")->isEnabled());
    EXPECT_FALSE(m.button("CmdStop")->isEnabled());
}

TEST(MainWindowPlay, EveryMenuGivesEachItemItsOwnAccessKey)
{
    PlayHarness m;
    std::function<void(const QString&, const QList<QAction*>&)> check = [&](const QString& where,
                                                                            const QList<QAction*>& actions) {
        std::set<QChar> keys;
        for (QAction* a : actions) {
            const QString text = a->text();
            const qsizetype amp = text.indexOf('&');
            if (!a->isSeparator() && amp >= 0 && amp + 1 < text.size()) {
                EXPECT_TRUE(keys.insert(text[amp + 1].toLower()).second)
                    << where.toStdString() << ": " << text.toStdString();
            }
            if (a->menu() != nullptr) {
                emit a->menu()->aboutToShow();
                check(text, a->menu()->actions());
            }
        }
    };
    check("menu bar", m.window->menuBar()->actions());

    // The options are checkable, start unticked and set what the next Play or take does.
    for (auto [name, setting] :
         {std::pair{"mnumidiloop", &m.state.loopSelection}, std::pair{"mnumidimetronome", &m.state.metronome},
          std::pair{"mnumidicountin", &m.state.countIn}}) {
        EXPECT_FALSE(*setting) << name;
        m.action(name)->trigger();
        EXPECT_TRUE(m.action(name)->isChecked()) << name;
        EXPECT_TRUE(*setting) << name;
        m.action(name)->trigger();
        EXPECT_FALSE(*setting) << name;
    }

    // Midi > Play, and Midi > Stop ends Play without the take's question.
    m.state.captureCount = 2;
    m.action("mnumidiplay")->trigger();
    EXPECT_TRUE(m.state.listening);
    m.action("mnumidistop")->trigger();
    EXPECT_FALSE(m.state.listening);
    EXPECT_TRUE(m.questions.asked.empty());
}

TEST(MainWindowPlay, SpaceOnTheKeyboardPictureTogglesPlayAndStopAndPlaysNoNote)
{
    PlayHarness m;
    ASSERT_EQ(QApplication::focusWidget(), m.picture());
    const std::size_t before = m.engine.sent.size();
    press({Qt::Key_Space, 65});
    EXPECT_TRUE(m.state.listening);
    release({Qt::Key_Space, 65});
    // A held Space repeats: nothing more happens.
    press({Qt::Key_Space, 65}, true);
    release({Qt::Key_Space, 65}, true);
    EXPECT_TRUE(m.state.listening);
    // Only the tracks' programs went out, no note.
    const std::vector<Sent> sent = m.sentFrom(before);
    ASSERT_EQ(sent.size(), 16u);
    for (const Sent& s : sent) {
        EXPECT_EQ(s.status & 0xF0, 0xC0);
    }
    EXPECT_EQ(QApplication::focusWidget(), m.picture());

    press({Qt::Key_Space, 65});
    release({Qt::Key_Space, 65});
    EXPECT_FALSE(m.state.listening);
    EXPECT_EQ(m.status(), "Playback stopped.");

    // During a take Space is its Stop.
    QTimer::singleShot(0, [&] { press({Qt::Key_Space, 65}); });
    m.button("CmdRecord")->click();
    EXPECT_FALSE(m.state.recording);
    EXPECT_EQ(m.status(), "Recording aborted.");
    EXPECT_TRUE(m.button("CmdRecord")->isEnabled());
    EXPECT_TRUE(m.button("CmdPlay")->isEnabled());
}

TEST(MainWindowPlay, ThePositionLineMovesOnlyWhilePlayingAndTheRollFollowsItPageByPage)
{
    PlayHarness m;
    QTimer* timer = m.positionTimer();
    RollWidget* roll = m.roll();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(roll->playColumn(), -1);

    m.button("CmdPlay")->click();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(roll->playColumn(), 0);
    m.engine.timer = 1000;
    ASSERT_TRUE(runUntil([&] { return roll->playColumn() == 20; }));
    // Drawn over the picture on the screen, not into the roll's image.
    EXPECT_EQ(roll->grab(QRect(20, 0, 1, 128)).toImage().pixelColor(0, 30), QColor(0, 0, 255));
    EXPECT_EQ(m.window->roll().image().pixel(20, 30), 0xFFFFFFu);
    EXPECT_EQ(roll->x(), 0);

    // Past the window's right edge the roll turns to the page where the line is.
    m.engine.timer = 500 * 50;
    ASSERT_TRUE(runUntil([&] { return roll->x() == -500; }));
    EXPECT_EQ(m.find<QScrollBar>("HScRoll")->value(), 500);

    // Not while the user drags a selection on the roll.
    mouse(roll, QEvent::MouseButtonPress, QPointF(520, 5));
    m.engine.timer = 1200 * 50;
    ASSERT_TRUE(runUntil([&] { return roll->playColumn() == 1200; }));
    EXPECT_EQ(roll->x(), -500);
    mouse(roll, QEvent::MouseButtonRelease, QPointF(520, 5));
    ASSERT_TRUE(runUntil([&] { return roll->x() == -1200; }));

    // The song runs out: the timer stops and the line goes.
    m.engine.finishPlayback();
    settle();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(roll->playColumn(), -1);
    EXPECT_EQ(m.status(), "Playback finished.");
    EXPECT_TRUE(m.button("CmdPlay")->isEnabled());

    // A take shows the line as well, for as long as it plays.
    bool activeInTake = false;
    QTimer::singleShot(0, [&] {
        activeInTake = timer->isActive();
        m.button("CmdStop")->click();
    });
    m.button("CmdRecord")->click();
    EXPECT_TRUE(activeInTake);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(roll->playColumn(), -1);
}

} // namespace
} // namespace qw

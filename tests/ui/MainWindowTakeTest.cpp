// Takes through the main window: the buttons, the keys captured while the song plays, and
// the waits that the engine's end of playback wakes.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace qw {
namespace {

using namespace test;

TEST(MainWindowTake, KeysPlayedDuringATakeAreCapturedAndKeptOnYes)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.clickTrack(1);
    m.questions.yesNoAnswers = {true};
    auto* record = m.find<QPushButton>("CmdRecord");
    auto* stop = m.find<QPushButton>("CmdStop");
    bool duringTake = false;
    QTimer::singleShot(0, [&] {
        duringTake = !record->isEnabled() && stop->isEnabled() && m.state.recording;
        EXPECT_EQ(QApplication::focusWidget(), m.picture());
        m.engine.timer = 100;
        press({Qt::Key_Z});
        m.engine.timer = 300;
        release({Qt::Key_Z});
        stop->click();
    });
    record->click();

    EXPECT_TRUE(duringTake);
    EXPECT_TRUE(m.questions.yesNoAnswers.empty());
    EXPECT_EQ(m.status(), "Playback finished.");
    EXPECT_TRUE(record->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_EQ(m.state.songEvents.count(), 4);
    EXPECT_EQ(m.state.songEvents[1], (SongEvent{100, packMessage(145, 48, 96)}));
    EXPECT_EQ(m.state.songEvents[2], (SongEvent{300, packMessage(145, 48, 0)}));
}

TEST(MainWindowTake, ATakeEndsWhenPlaybackRunsOut)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    QTimer::singleShot(0, [&] { m.engine.finishPlayback(); });
    m.find<QPushButton>("CmdRecord")->click();
    // Nothing was played: no question, and the outcome stays after "Playback finished.".
    EXPECT_TRUE(m.questions.asked.empty());
    EXPECT_EQ(m.status(), "Recording aborted.");
    EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
}

TEST(MainWindowTake, ANestedTakeFromTheMenuWakesBothWaits)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    int nested = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { m.engine.finishPlayback(); });
        ++nested;
        m.action("mnumidirecord")->trigger(); // a whole second take inside the first
    });
    m.find<QPushButton>("CmdRecord")->click();
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(m.state.recording);
    EXPECT_EQ(m.status(), "Playback finished.");
}

TEST(MainWindowTake, WaitReturnsAtOnceWhenNothingPlays)
{
    MainWindowHarness m;
    // Had the wait run an event loop for an end that never comes, this step would run inside
    // it and end that wait; the test then fails instead of hanging.
    QObject guard;
    bool waited = false;
    QTimer::singleShot(0, &guard, [&] {
        waited = true;
        m.engine.finishPlayback();
    });
    m.window->waitForPlayback();
    EXPECT_FALSE(waited);
    EXPECT_FALSE(m.engine.playing);
}

} // namespace
} // namespace qw

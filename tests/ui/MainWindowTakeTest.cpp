// Takes through the main window: the buttons, the keys captured while the song plays, and
// the waits that the engine's end of playback wakes.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"

#include <QApplication>
#include <QElapsedTimer>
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
    // The outcome of Stop stays: the take was kept.
    EXPECT_EQ(m.status(), " 1 note recorded in track  2.");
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
    EXPECT_EQ(m.status(), "Recording aborted.") << "the nested take's outcome stays";
}

TEST(MainWindowTake, TheStatusLineSaysCountInUntilTheSongStartsAndThatAKeptTakeWasKept)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.action("mnumidicountin")->trigger();
    m.questions.yesNoAnswers = {true};
    std::string atStart;
    bool songStarted = false;
    QTimer::singleShot(0, [&] {
        atStart = m.status();
        // The position line's timer moves on once the engine's clock has passed the count-in.
        m.engine.timer = 1700;
        QElapsedTimer clock;
        clock.start();
        while (m.status() == atStart && clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        songStarted = m.status() == "Now playing  1 notes as well as recording.";
        press({Qt::Key_Z});
        release({Qt::Key_Z});
        m.find<QPushButton>("CmdStop")->click();
    });
    m.find<QPushButton>("CmdRecord")->click();
    EXPECT_EQ(atStart, "Count-in: 1 measure");
    EXPECT_TRUE(songStarted) << m.status();
    EXPECT_EQ(m.status(), " 1 note recorded in track  1.");
}

TEST(MainWindowTake, NewAndOpenDuringATakeEndItWithItsQuestionThenAskToSave)
{
    // The menu items run inside the take's wait: the take ends first, and a kept take is part
    // of the song that the save question is about.
    struct Case {
        const char* item;
        SaveChoice save;
        bool replaced;
    };
    for (const Case& c : {Case{"mnufilenew", SaveChoice::Discard, true}, Case{"mnufileopen", SaveChoice::Cancel, false}}) {
        SCOPED_TRACE(c.item);
        MainWindowHarness m;
        m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
        m.questions.yesNoAnswers = {true};
        m.questions.saveAnswers = {c.save};
        m.questions.browseAnswers = {""}; // only asked for if Open went on
        bool endedBeforeSaveQuestion = false;
        QTimer::singleShot(0, [&] {
            m.engine.timer = 100;
            press({Qt::Key_Z});
            m.engine.timer = 300;
            release({Qt::Key_Z});
            m.action(c.item)->trigger();
            endedBeforeSaveQuestion = m.questions.asked.size() >= 2 && m.questions.asked[0].kind == "yesno" &&
                                      m.questions.asked[1].kind == "save";
            // A take that went on over the new song would wait for ever.
            if (m.engine.playing) {
                m.questions.yesNoAnswers = {false};
                m.engine.finishPlayback();
            }
        });
        m.find<QPushButton>("CmdRecord")->click();

        EXPECT_TRUE(endedBeforeSaveQuestion);
        EXPECT_EQ(m.questions.asked.size(), 2u) << "no browser after Cancel, no question at the end";
        EXPECT_FALSE(m.state.recording);
        EXPECT_FALSE(m.engine.playing);
        EXPECT_TRUE(m.find<QPushButton>("CmdRecord")->isEnabled());
        EXPECT_FALSE(m.find<QPushButton>("CmdStop")->isEnabled());
        if (c.replaced) {
            EXPECT_EQ(m.state.songEvents.count(), 0);
            EXPECT_EQ(m.status(), "Filename: noname.mid");
        } else {
            EXPECT_EQ(m.state.songEvents.count(), 4) << "the kept take stays in the song";
            EXPECT_EQ(m.status(), " 1 note recorded in track  1.");
        }
    }
}

TEST(MainWindowTake, NewDuringPlayStopsTheOldSong)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(144, 60, 100)}, {400, packMessage(144, 60, 0)}});
    m.action("mnumidiplay")->trigger();
    ASSERT_TRUE(m.engine.playing);
    m.action("mnufilenew")->trigger();
    EXPECT_EQ(m.state.songEvents.count(), 0);
    EXPECT_FALSE(m.engine.playing);
    EXPECT_FALSE(m.state.listening);
    EXPECT_TRUE(m.find<QPushButton>("CmdPlay")->isEnabled());
    EXPECT_FALSE(m.find<QPushButton>("CmdStop")->isEnabled());
    EXPECT_EQ(m.status(), "Filename: noname.mid");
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

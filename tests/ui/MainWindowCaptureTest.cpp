// Midi > Capture through the main window: keys played on the keyboard picture, then Ctrl+K.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace qw {
namespace {

using namespace test;

// Fakes the engine's clock around one key press and release, then checks that Ctrl+K turns them
// into song events, sends nothing to the engine and can be undone.
TEST(MainWindowCapture, CtrlKPutsTheKeysJustPlayedOnTheTrackAndPlaysNothing)
{
    MainWindowHarness m;
    m.setSong({{0, packMessage(153, 36, 100)}, {200, packMessage(153, 36, 0)}});
    ASSERT_EQ(QApplication::focusWidget(), m.picture());
    m.engine.timer = 1000;
    QTest::keyPress(m.picture(), Qt::Key_Q);
    m.engine.timer = 1250;
    QTest::keyRelease(m.picture(), Qt::Key_Q);

    // Counted after the release, so the messages of the played Q stay out of the comparison.
    const std::size_t sent = m.engine.sent.size();
    QTest::keyClick(m.picture(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(m.sentFrom(sent), std::vector<Sent>{}) << "the shortcut's K plays no note";
    EXPECT_EQ(m.status(), "Captured 1 note to track 1.");
    ASSERT_EQ(m.state.songEvents.count(), 4);
    // The note starts at 1600 ms, one measure of 32 steps at 50 ms, not at the clock's 1000.
    EXPECT_EQ(m.state.songEvents[2], (SongEvent{1600, packMessage(144, 60, m.state.velocity)}));
    // The held time is kept: 1250 - 1000 = 250 ms, so 1600 + 250 = 1850.
    EXPECT_EQ(m.state.songEvents[3], (SongEvent{1850, packMessage(144, 60, 0)}));
    EXPECT_EQ(m.action("mnueditundo")->text().toStdString(), "U&ndo Capture");
}

} // namespace
} // namespace qw

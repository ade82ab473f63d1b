// The roll in the main window: the mouse reaches the selection, the screen shows the roll's
// picture, and dragging and the scroll bar move it.

#include "MainWindowHarness.h"

#include "ui/RollWidget.h"

#include <QColor>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace qw {
namespace {

using namespace test;

TEST(MainWindowRoll, AClickOnTheRollSelectsAMeasureAndTheScreenShowsTheImage)
{
    MainWindowHarness m;
    m.clickRoll(40);
    EXPECT_EQ(m.state.selStart, 32);
    EXPECT_EQ(m.state.selEnd, 63);
    EXPECT_TRUE(m.state.selShown);
    EXPECT_FALSE(m.state.dragging);
    EXPECT_TRUE(m.action("mnueditcopy")->isEnabled());
    EXPECT_TRUE(m.action("mnueditcut")->isEnabled());
    EXPECT_FALSE(m.action("mnumidieditdrums")->isEnabled()); // not the drum track

    // What the widget shows is the roll's picture, colour for colour.
    auto* roll = m.find<RollWidget>("PicRoll");
    const QImage shown = roll->grab(QRect(0, 0, 100, 128)).toImage();
    for (QPoint p : {QPoint(40, 5), QPoint(10, 5), QPoint(32, 12), QPoint(70, 60)}) {
        const uint32_t bgr = m.window->roll().image().pixel(p.x(), p.y());
        const QColor c = shown.pixelColor(p);
        EXPECT_EQ(c, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF)) << p.x() << "," << p.y();
    }
}

TEST(MainWindowRoll, DraggingExtendsTheSelectionAndScrollsTheRoll)
{
    MainWindowHarness m;
    auto* roll = m.find<QWidget>("PicRoll");
    mouse(roll, QEvent::MouseButtonPress, QPointF(40, 5));
    mouse(roll, QEvent::MouseMove, QPointF(500, 5), Qt::LeftButton);
    EXPECT_EQ(m.state.selStart, 32);
    EXPECT_EQ(m.state.selEnd, 480);
    // The pointer passed the window's right edge: its column comes to that edge.
    EXPECT_EQ(roll->x(), 474 - 500);
    mouse(roll, QEvent::MouseButtonRelease, QPointF(500, 5));
    EXPECT_FALSE(m.state.dragging);
    EXPECT_TRUE(m.state.selShown);

    // The scroll bar places the roll at -value.
    auto* bar = m.find<QScrollBar>("HScRoll");
    bar->setValue(320);
    EXPECT_EQ(roll->x(), -320);
    EXPECT_EQ(m.window->roll().left(), -320);
    bar->setValue(0);
    EXPECT_EQ(roll->x(), 0);
}

} // namespace
} // namespace qw

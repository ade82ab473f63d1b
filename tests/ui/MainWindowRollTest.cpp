// The roll in the main window: the mouse reaches the selection, the screen shows the roll's
// picture, and dragging and the scroll bar move it.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "roll/RollScale.h"
#include "ui/RollWidget.h"

#include <QAction>
#include <QColor>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qw {
namespace {

using namespace test;

TEST(MainWindowRoll, AClickOnTheRollSelectsAMeasureAndTheScreenShowsTheImage)
{
    MainWindowHarness m;
    m.clickRoll(40);
    EXPECT_EQ(m.window->roll().selection().start, 32);
    EXPECT_EQ(m.window->roll().selection().end, 63);
    EXPECT_TRUE(m.window->roll().selection().shown);
    EXPECT_FALSE(m.window->roll().dragging());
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
    EXPECT_EQ(m.window->roll().selection().start, 32);
    EXPECT_EQ(m.window->roll().selection().end, 480);
    // The pointer passed the window's right edge: its column comes to that edge.
    EXPECT_EQ(roll->x(), 474 - 500);
    mouse(roll, QEvent::MouseButtonRelease, QPointF(500, 5));
    EXPECT_FALSE(m.window->roll().dragging());
    EXPECT_TRUE(m.window->roll().selection().shown);

    // The scroll bar places the roll at -value.
    auto* bar = m.find<QScrollBar>("HScRoll");
    bar->setValue(320);
    EXPECT_EQ(roll->x(), -320);
    EXPECT_EQ(m.window->roll().left(), -320);
    bar->setValue(0);
    EXPECT_EQ(roll->x(), 0);
}

/// The window with notes all over the roll, grown by `extra` beyond its designed inner size
/// and zoomed to `zoom` pixels per column.
struct ScaledWindow : MainWindowHarness {
    ScaledWindow(QSize extra, int zoom)
    {
        std::vector<SongEvent> song;
        for (int i = 0; i < 400; ++i) {
            song.push_back({i * 250, packMessage(0x90, 30 + (i * 7) % 90, 100)});
            song.push_back({i * 250 + 400, packMessage(0x80, 30 + (i * 7) % 90, 0)});
        }
        std::stable_sort(song.begin(), song.end(),
                         [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
        setSong(song);
        window->roll().drawRoll();
        window->resize(window->size() + extra);
        settle();
        while (roll()->scale().zoom < zoom) {
            action("mnuviewzoomin")->trigger();
        }
        settle();
    }
    RollWidget* roll() const { return find<RollWidget>("PicRoll"); }
    QWidget* clip() const { return roll()->parentWidget(); }
    QScrollBar* bar() const { return find<QScrollBar>("HScRoll"); }
    /// The roll's part in the window painted as the window's backing store is painted
    /// (straight into the pixels of an image of 32-bit pixels), and into an image of another
    /// kind (through a buffer), as RGB32 images.
    std::vector<QImage> shown() const
    {
        std::vector<QImage> out;
        for (QImage::Format f : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            QImage image(clip()->size(), f);
            roll()->render(&image, QPoint(), QRegion(QRect(-roll()->x(), 0, clip()->width(), clip()->height())));
            out.push_back(image.convertToFormat(QImage::Format_RGB32));
        }
        return out;
    }
    /// Where the roll's picture has pixel (x, y) of the window's view of it.
    QColor expected(int x, int y) const
    {
        const RollScale& s = roll()->scale();
        const uint32_t bgr = window->roll().image().pixel((x - roll()->x()) / s.zoom, s.rowAt(y));
        return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
};

/// Counts the pixels of `image` (RGB32) that differ from what the roll's picture puts there.
int wrongPixels(const ScaledWindow& w, const QImage& image)
{
    const RollScale& s = w.roll()->scale();
    const uint32_t* picture = w.window->roll().image().bits();
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        const uint32_t* row = picture + static_cast<std::ptrdiff_t>(s.rowAt(y)) * RollImage::kWidth;
        for (int x = 0; x < image.width(); ++x) {
            wrong += line[x] != row[(x - w.roll()->x()) / s.zoom] ? 1 : 0;
        }
    }
    return wrong;
}

TEST(MainWindowRoll, AtTheDesignedSizeTheScreenIsThePicturePixelForPixel)
{
    ScaledWindow w(QSize(0, 0), 1);
    w.clickRoll(40); // a selection box in the picture too
    for (int value : {0, 320, 9125}) {
        SCOPED_TRACE(value);
        w.bar()->setValue(value);
        for (const QImage& shown : w.shown()) {
            ASSERT_EQ(shown.size(), QSize(474, 128));
            EXPECT_EQ(wrongPixels(w, shown), 0);
        }
    }
    // Grown and back: the same picture again.
    w.window->resize(w.window->size() + QSize(200, 100));
    settle();
    w.window->resize(w.window->size() - QSize(200, 100));
    settle();
    EXPECT_EQ(w.roll()->scale().height, 128);
    EXPECT_EQ(w.clip()->geometry(), QRect(0, 120, 474, 128));
    EXPECT_EQ(wrongPixels(w, w.shown()[0]), 0);
}

TEST(MainWindowRoll, AGrownWindowGivesTheRollItsRoomAndTheOtherControlsKeepTheirPlaces)
{
    ScaledWindow w(QSize(300, 200), 1);
    EXPECT_EQ(w.window->centralWidget()->size(), QSize(774, 497));
    EXPECT_EQ(w.clip()->geometry(), QRect(0, 120, 774, 328));
    // The key axis at the left and the measure ruler above take their share; the rows fill the rest.
    EXPECT_TRUE(w.roll()->drawn());
    EXPECT_EQ(w.roll()->geometry(), QRect(40, 18, 734, 310));
    EXPECT_EQ(w.find<QWidget>("RollKeys")->geometry(), QRect(0, 18, 40, 310));
    EXPECT_EQ(w.find<QWidget>("RollRuler")->geometry(), QRect(40, 0, 734, 18));
    EXPECT_FALSE(w.find<QWidget>("VScRoll")->isVisible());
    // Those above the roll stay; those below it keep their distance from the bottom edge.
    EXPECT_EQ(w.find<QWidget>("Frame1")->geometry(), QRect(48, 72, 409, 41));
    EXPECT_EQ(w.find<QWidget>("LstInst")->geometry(), QRect(208, 0, 177, 69));
    EXPECT_EQ(w.bar()->geometry(), QRect(0, 448, 773, 17));
    EXPECT_EQ(w.find<QWidget>("Line1")->geometry(), QRect(0, 471, 773, 2));
    EXPECT_EQ(w.find<QWidget>("LblStatus")->geometry(), QRect(0, 480, 773, 17));
    // The scroll bar covers what the wider view leaves unseen, and the roll scrolls in columns.
    EXPECT_EQ(w.bar()->maximum(), 9600 - 1 - 734);
    EXPECT_EQ(w.window->innerWidth(), 734);
    w.bar()->setValue(320);
    EXPECT_EQ(w.roll()->firstColumn(), 320);
    EXPECT_EQ(w.roll()->x(), 40);

    w.action("mnuviewzoomin")->trigger();
    w.action("mnuviewzoomin")->trigger();
    EXPECT_EQ(w.roll()->size(), QSize(734, 310));
    EXPECT_EQ(w.bar()->maximum(), 9600 - 1 - 734 / 4);
    EXPECT_EQ(w.bar()->pageStep(), 80);
    EXPECT_EQ(w.window->innerWidth(), 734 / 4);

    // Back at the designed size and zoom, the picture again.
    w.window->resize(w.window->size() - QSize(300, 200));
    w.action("mnuviewzoomout")->trigger();
    w.action("mnuviewzoomout")->trigger();
    settle();
    EXPECT_FALSE(w.roll()->drawn());
    EXPECT_FALSE(w.find<QWidget>("RollKeys")->isVisible());
    EXPECT_EQ(w.roll()->size(), QSize(9600, 128));

    w.window->showMaximized();
    settle();
    EXPECT_GT(w.clip()->width(), 774);
    EXPECT_EQ(w.clip()->height(), w.window->centralWidget()->height() - 297 + 128);
    EXPECT_EQ(w.roll()->height(), w.clip()->height() - 18);
    EXPECT_EQ(w.find<QWidget>("LblStatus")->geometry().bottom(), w.window->centralWidget()->height() - 1);
}

TEST(MainWindowRoll, TheDrawnRollPaintsItsPartOfTheWindowAndNothingElse)
{
    ScaledWindow w(QSize(100, 129), 4);
    w.bar()->setValue(37);
    QImage window(w.window->size(), QImage::Format_RGB32);
    w.window->render(&window);
    const QRect place(w.roll()->mapTo(w.window.get(), QPoint(0, 0)), w.roll()->size());
    EXPECT_EQ(window.copy(place), w.roll()->grab().toImage().convertToFormat(QImage::Format_RGB32));

    // Without the roll, everything around its place is painted the same.
    w.roll()->hide();
    QImage without(w.window->size(), QImage::Format_RGB32);
    w.window->render(&without);
    int differ = 0;
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            differ += !place.contains(x, y) && window.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST(MainWindowRoll, AtEverySizeAndZoomAClickSelectsTheMeasureUnderThePointer)
{
    for (int zoom : {1, 2, 4, 8}) {
        for (int extra : {0, 200}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", " << extra << " pixels higher");
            ScaledWindow w(QSize(extra, extra), zoom);
            w.bar()->setValue(64);
            // The view's x of a roll column: the picture moves inside its clip, the drawn
            // roll starts at the bar's column.
            const bool drawn = w.roll()->drawn();
            ASSERT_EQ(drawn, zoom != 1 || extra != 0);
            auto viewX = [&](int column) { return drawn ? (column - 64) * zoom : column * zoom; };
            // The last pixel of the roll's column 95 and the first of column 96, where measure 3
            // begins, then the view's first pixel (column 64) and one in column 70.
            const std::pair<int, int> clicks[] = {
                {viewX(95) + zoom - 1, 64}, {viewX(96), 96}, {viewX(64), 64}, {viewX(70) + zoom / 2, 64}};
            for (auto [x, measure] : clicks) {
                SCOPED_TRACE(x);
                click(w.roll(), QPointF(x, 5 + extra));
                EXPECT_EQ(w.window->roll().selection().start, measure);
                EXPECT_EQ(w.window->roll().selection().end, measure + 31);
                // On the screen the box ends with the measure's last column, then the next
                // measure's line, outside the box, on the white of the top row.
                const int end = (measure + 32 - 64) * zoom;
                if (!drawn) {
                    const QImage shown = w.shown()[1];
                    EXPECT_EQ(shown.pixelColor(end - 1, 1), QColor(255, 0xFF ^ 136, 255));
                    EXPECT_EQ(shown.pixelColor(end, 1), QColor(Qt::black));
                    EXPECT_EQ(shown.pixelColor(end + 1, 1), QColor(Qt::white));
                    continue;
                }
                const QImage shown = w.roll()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                if (end + 1 < shown.width()) {
                    EXPECT_NE(shown.pixel(end - 1, 0), 0xFFFFFFFFu); // tinted
                    EXPECT_EQ(shown.pixel(end, 0), rollcolours::kMeasureLine);
                    EXPECT_EQ(shown.pixel(end + 1, 0), rollcolours::kWhiteRow);
                }
            }
        }
    }
}

void wheel(QWidget* target, QPointF pos, int notches, Qt::KeyboardModifiers mods)
{
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

TEST(MainWindowRoll, CtrlAndTheWheelZoomAroundThePointerAndDraggingScrollsInColumns)
{
    ScaledWindow w(QSize(0, 0), 1);
    w.bar()->setValue(100);
    // Column 300 is under the pointer, 200 pixels into the window. Zoomed, the roll is drawn
    // in the window's width from the bar's column on.
    wheel(w.roll(), QPointF(300, 10), 1, Qt::ControlModifier);
    EXPECT_EQ(w.roll()->scale().zoom, 2);
    EXPECT_EQ(w.bar()->value(), 200);
    EXPECT_TRUE(w.roll()->drawn());
    EXPECT_EQ(w.roll()->firstColumn(), 200);
    EXPECT_EQ(w.roll()->geometry(), QRect(0, 0, 474, 128));
    EXPECT_TRUE(w.action("mnuviewzoomout")->isEnabled());

    // Without Ctrl the wheel does not zoom; two notches at once zoom twice.
    wheel(w.roll(), QPointF(200, 10), 1, Qt::NoModifier);
    EXPECT_EQ(w.roll()->scale().zoom, 2);
    wheel(w.roll(), QPointF(200, 10), 2, Qt::ControlModifier);
    EXPECT_EQ(w.roll()->scale().zoom, 8);
    EXPECT_FALSE(w.action("mnuviewzoomin")->isEnabled());
    EXPECT_EQ(w.bar()->value(), 300 - 200 / 8);
    wheel(w.roll(), QPointF(200, 10), -3, Qt::ControlModifier);
    EXPECT_EQ(w.roll()->scale().zoom, 1);
    EXPECT_FALSE(w.roll()->drawn());
    EXPECT_FALSE(w.action("mnuviewzoomout")->isEnabled());

    // At 4 pixels per column the window shows 118 columns; a drag past its right edge brings
    // the pointer's column to that edge.
    w.bar()->setValue(0);
    w.action("mnuviewzoomin")->trigger();
    w.action("mnuviewzoomin")->trigger();
    EXPECT_EQ(w.window->innerWidth(), 118);
    mouse(w.roll(), QEvent::MouseButtonPress, QPointF(40 * 4 + 1, 5));
    mouse(w.roll(), QEvent::MouseMove, QPointF(200 * 4 + 1, 5), Qt::LeftButton);
    EXPECT_EQ(w.window->roll().selection().start, 32);
    EXPECT_EQ(w.window->roll().selection().end, 192);
    EXPECT_EQ(w.window->roll().left(), 118 - 200);
    EXPECT_EQ(w.roll()->firstColumn(), 200 - 118);
    mouse(w.roll(), QEvent::MouseButtonRelease, QPointF(200 * 4 + 1, 5));
}

} // namespace
} // namespace qw

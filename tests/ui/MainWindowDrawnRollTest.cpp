// The roll drawn for the screen once the window is larger than designed, zoomed, or showing
// more than the designed picture: one-pixel lines at every size, the notes by velocity, the
// other tracks, the whole song, the key axis and the measure ruler.

#include "MainWindowHarness.h"

#include "model/PackedMsg.h"
#include "roll/RollFrame.h"
#include "ui/RollAxes.h"
#include "ui/RollWidget.h"

#include <QAction>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qw {
namespace {

using namespace test;
using namespace rollcolours;

SongEvent on(int32_t time, int note, int velocity = 100, int track = 0)
{
    return {time, packMessage(0x90 + track, note, velocity)};
}
SongEvent off(int32_t time, int note, int track = 0) { return {time, packMessage(0x80 + track, note, 0)}; }

std::vector<SongEvent> sorted(std::vector<SongEvent> song)
{
    std::stable_sort(song.begin(), song.end(), [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    return song;
}

/// The window grown by `extra` with `song`, at tempo 50 ms per column.
struct DrawnRoll : MainWindowHarness {
    explicit DrawnRoll(QSize extra, const std::vector<SongEvent>& song = {})
    {
        setSong(song);
        window->roll().drawRoll();
        window->resize(window->size() + extra);
        settle();
    }
    RollWidget* roll() const { return find<RollWidget>("PicRoll"); }
    QScrollBar* bar() const { return find<QScrollBar>("HScRoll"); }
    QScrollBar* rowBar() const { return find<QScrollBar>("VScRoll"); }
    void zoomTo(int zoom)
    {
        while (roll()->scale().zoom < zoom) {
            action("mnuviewzoomin")->trigger();
        }
        settle();
    }
    /// The roll as the screen shows it, in device pixels.
    QImage shown() const { return roll()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    /// Device pixels per pixel.
    double dpr() const { return roll()->devicePixelRatioF(); }
    /// Device x of the left edge of column `column` and device y in the middle of note `note`'s row.
    int xOf(double column) const { return static_cast<int>(std::floor(roll()->xOfColumn(column) * dpr())); }
    int yOf(int note) const
    {
        const RollFrame f = roll()->frame();
        const int row = RollFrame::rowOfNote(note);
        return (f.rowTop(row) + f.rowTop(row + 1)) / 2;
    }
};

TEST(DrawnRoll, Dump)
{
    std::vector<SongEvent> song;
    for (int i = 0; i < 40; ++i) {
        song.push_back(on(i * 400, 60 + i % 12, 10 + i * 3));
        song.push_back(off(i * 400 + 350, 60 + i % 12));
        song.push_back(on(i * 400 + 100, 48 + i % 7, 100, 1));
        song.push_back(off(i * 400 + 300, 48 + i % 7, 1));
        song.push_back(on(i * 200, 38, 100, 9));
        song.push_back(off(i * 200 + 10, 38, 9));
    }
    DrawnRoll w(QSize(400, 300), sorted(song));
    w.action("mnuviewothertracks")->trigger();
    w.zoomTo(2);
    w.action("mnuviewtallerrows")->trigger();
    w.action("mnuviewtallerrows")->trigger();
    w.clickRoll(40);
    settle();
    QImage img(w.window->size(), QImage::Format_RGB32);
    w.window->render(&img);
    img.save("/tmp/rv/dump.png");
}

} // namespace
} // namespace qw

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
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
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

/// Grid lines one device pixel wide and high, whatever the zoom, the height and the device's
/// pixels per pixel: a measure line, a beat line and (steps 4 pixels apart or more) a step line
/// across a white row, the octave line under C4, and a shaded black-key row.
void expectOnePixelLines(const DrawnRoll& w)
{
    ASSERT_TRUE(w.roll()->drawn());
    const QImage shown = w.shown();
    ASSERT_EQ(shown.size(), w.roll()->size() * w.dpr());
    const int zoom = w.roll()->scale().zoom;
    const int white = w.yOf(62); // D4
    struct Line {
        int column;
        uint32_t colour;
    };
    std::vector<Line> lines = {{64, kMeasureLine}, {72, kBeatLine}};
    if (zoom * w.dpr() >= 4) {
        lines.push_back({73, kStepLine});
    }
    for (const auto& [column, colour] : lines) {
        SCOPED_TRACE(column);
        const int x = w.xOf(column);
        EXPECT_EQ(shown.pixel(x, white), colour);
        EXPECT_EQ(shown.pixel(x - 1, white), kWhiteRow);
        EXPECT_EQ(shown.pixel(x + 1, white), kWhiteRow);
    }
    // Between lines: the octave line at the bottom of C4's row, and the shaded row of C#4.
    const RollFrame f = w.roll()->frame();
    const int x = w.xOf(65) + 1;
    const int octave = f.rowTop(RollFrame::rowOfNote(60) + 1) - 1;
    EXPECT_EQ(shown.pixel(x, octave), kOctaveLine);
    // (C4's row is this line alone where rows are one device pixel high.)
    const bool rowOfOne = f.rowTop(RollFrame::rowOfNote(60)) == octave;
    EXPECT_EQ(shown.pixel(x, octave - 1), rowOfOne ? kBlackKeyRow : kWhiteRow);
    EXPECT_EQ(shown.pixel(x, octave + 1), kWhiteRow);
    EXPECT_EQ(shown.pixel(x, w.yOf(61)), kBlackKeyRow);
    EXPECT_EQ(shown.pixel(x, w.yOf(62)), kWhiteRow);
}

TEST(DrawnRoll, GridLinesAreOneDevicePixelAtEveryZoomAndHeight)
{
    for (const auto& [extra, zoom] : {std::pair{QSize(0, 3 * 128), 4}, std::pair{QSize(400, 0), 1},
                                     std::pair{QSize(600, 500), 8}, std::pair{QSize(0, 0), 2}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", " << extra.width() << " x " << extra.height());
        DrawnRoll w(extra);
        w.zoomTo(zoom);
        w.bar()->setValue(50);
        expectOnePixelLines(w);
    }
}

// Runs itself again with the toolkit's scale factor at 2, where each pixel is 2 x 2 device pixels.
TEST(DrawnRoll, GridLinesAreOneDevicePixelAtScaleFactorTwo)
{
    if (qEnvironmentVariableIsSet("QWERTONE_SCALED_RUN")) {
        DrawnRoll w(QSize(300, 300));
        ASSERT_EQ(w.dpr(), 2.0);
        w.bar()->setValue(50);
        expectOnePixelLines(w);
        w.zoomTo(4);
        expectOnePixelLines(w);
        return;
    }
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("QWERTONE_SCALED_RUN"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=DrawnRoll.GridLinesAreOneDevicePixelAtScaleFactorTwo")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(DrawnRoll, NotesAreFilledByVelocityWithADarkerEdge)
{
    std::vector<SongEvent> song;
    const int velocities[] = {20, 60, 100, 127};
    const int notes[] = {60, 62, 64, 65};
    for (int i = 0; i < 4; ++i) {
        song.push_back(on(0, notes[i], velocities[i]));
        song.push_back(off(800, notes[i]));
    }
    // An unended note runs to the song's end, the last event at 1600 ms (column 32).
    song.push_back(on(400, 67));
    song.push_back(on(1600, 40, 0));
    DrawnRoll w(QSize(300, 600), sorted(song));
    w.zoomTo(2);
    const QImage shown = w.shown();
    int lastGrey = 256;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(velocities[i]);
        const QRgb fill = shown.pixel(w.xOf(6), w.yOf(notes[i]));
        EXPECT_EQ(fill, noteFill(velocities[i]));
        EXPECT_LT(qGray(fill), lastGrey);
        lastGrey = qGray(fill);
        // The edge: the row's top device pixel, and the note's first one.
        const int top = w.roll()->frame().rowTop(RollFrame::rowOfNote(notes[i]));
        EXPECT_EQ(shown.pixel(w.xOf(6), top), noteEdge(fill));
        EXPECT_EQ(shown.pixel(w.xOf(0), w.yOf(notes[i])), noteEdge(fill));
        EXPECT_LT(qGray(noteEdge(fill)), qGray(fill));
        // The note ends with its note off.
        EXPECT_EQ(shown.pixel(w.xOf(16) + 1, w.yOf(notes[i])), kWhiteRow);
    }
    EXPECT_EQ(shown.pixel(w.xOf(30), w.yOf(67)), noteFill(100));
    EXPECT_EQ(shown.pixel(w.xOf(33), w.yOf(67)), kWhiteRow);
}

TEST(DrawnRoll, OtherTracksAreFaintBehindTheCurrentOneAndAbsentWhenTheOptionIsOff)
{
    const std::vector<SongEvent> song = sorted({on(0, 50, 100, 1), off(1600, 50, 1), on(0, 40, 100, 9),
                                                off(1600, 40, 9), on(0, 71, 100, 0), off(1600, 71, 0),
                                                on(0, 71, 100, 1), off(1600, 71, 1)});
    DrawnRoll w(QSize(300, 600), song);
    w.zoomTo(2);
    EXPECT_FALSE(w.action("mnuviewothertracks")->isChecked());
    QImage shown = w.shown();
    EXPECT_EQ(shown.pixel(w.xOf(10), w.yOf(50)), kWhiteRow);
    EXPECT_EQ(shown.pixel(w.xOf(0) + 1, w.yOf(40)), kWhiteRow);
    EXPECT_EQ(shown.pixel(w.xOf(10), w.yOf(71)), noteFill(100));

    w.action("mnuviewothertracks")->trigger();
    settle();
    shown = w.shown();
    EXPECT_EQ(shown.pixel(w.xOf(10), w.yOf(50)), kOtherNote);
    EXPECT_GT(qGray(kOtherNote), qGray(noteFill(1)) - 40); // faint: about as light as the softest note
    // The drum track's hits are short marks, whatever their length.
    EXPECT_EQ(shown.pixel(w.xOf(0) + 1, w.yOf(40)), kOtherDrum);
    EXPECT_EQ(shown.pixel(w.xOf(10), w.yOf(40)), kWhiteRow);
    // The current track's note stands over another's on its row.
    EXPECT_EQ(shown.pixel(w.xOf(10), w.yOf(71)), noteFill(100));

    // Another track made current is drawn in full, and track 1 faint behind it.
    w.clickTrack(1);
    settle();
    shown = w.shown();
    EXPECT_EQ(shown.pixel(w.xOf(10), w.yOf(50)), noteFill(100));
    EXPECT_EQ(shown.pixel(w.xOf(5), w.yOf(71)), noteFill(100));

    w.action("mnuviewothertracks")->trigger();
    w.clickTrack(0);
    settle();
    EXPECT_EQ(w.shown().pixel(w.xOf(10), w.yOf(50)), kWhiteRow);
}

TEST(DrawnRoll, ASongLongerThanThePictureReachesItsEnd)
{
    // 20,000 columns at tempo 50: a note every 40 columns, the last one in column 19960.
    std::vector<SongEvent> song;
    for (int32_t t = 0; t < 1'000'000; t += 2000) {
        song.push_back(on(t, 60));
        song.push_back(off(t + 1000, 60));
    }
    DrawnRoll w(QSize(0, 0), song);
    const int64_t columns = 19980 + 64; // the last event's column and two measures
    EXPECT_EQ(w.window->roll().columns(), columns);
    // At the designed size too: the picture ends at column 9600, the drawn roll does not.
    EXPECT_TRUE(w.roll()->drawn());
    EXPECT_EQ(w.bar()->maximum(), columns - 1 - 474);
    w.bar()->setValue(w.bar()->maximum());
    EXPECT_EQ(w.roll()->firstColumn(), columns - 1 - 474);
    const int x = w.xOf(19970);
    EXPECT_EQ(w.shown().pixel(x, w.yOf(60)), noteFill(100));

    click(w.roll(), QPointF(x, 5));
    EXPECT_EQ(w.window->roll().selection().start, 19968);
    EXPECT_EQ(w.window->roll().selection().end, 19968 + 31);
    w.roll()->setPlayColumn(19990);
    EXPECT_EQ(w.roll()->playColumn(), 19990);
    EXPECT_EQ(w.shown().pixel(w.xOf(19990), 3), qRgb(0, 0, 255));
    w.roll()->setPlayColumn(-1);

    // A song that shrinks back fits the picture again.
    w.setSong({on(0, 60), off(400, 60)});
    w.window->roll().drawRoll();
    settle();
    EXPECT_FALSE(w.roll()->drawn());
    EXPECT_EQ(w.bar()->maximum(), 9125);
}

TEST(DrawnRoll, TheKeyAxisNamesTheCRowsAndPlaysItsKeysOnTheCurrentTrack)
{
    EXPECT_EQ(KeyAxis::nameOfC(60), "C4");
    EXPECT_EQ(KeyAxis::nameOfC(0), "C-1");
    EXPECT_EQ(KeyAxis::nameOfC(120), "C9");
    DrawnRoll w(QSize(300, 600));
    auto* axis = w.find<KeyAxis>("RollKeys");
    ASSERT_TRUE(axis->isVisible());
    const QImage keys = axis->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Dark text right of the black keys on the C rows, none on the D rows.
    auto darkPixels = [&](int note) {
        const int top = static_cast<int>(w.roll()->yOfNote(note) * w.dpr());
        const int bottom = static_cast<int>(w.roll()->yOfNote(note - 1) * w.dpr());
        int dark = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = keys.width() * 2 / 3; x < keys.width() - 2; ++x) {
                dark += qGray(keys.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return dark;
    };
    for (int c : {36, 48, 60, 72}) {
        SCOPED_TRACE(c);
        EXPECT_GT(darkPixels(c), 3);
        EXPECT_EQ(darkPixels(c + 2), 0);
    }

    // A press sounds the note on the current track until the release, as a key would.
    w.clickTrack(3);
    const double y = w.roll()->yOfNote(60) + 1;
    const std::size_t sent = w.engine.sent.size();
    mouse(axis, QEvent::MouseButtonPress, QPointF(30, y));
    EXPECT_EQ(w.sentFrom(sent), (std::vector<Sent>{{0x93, 60, w.state.velocity}}));
    EXPECT_EQ(axis->pressedNote(), 60);
    mouse(axis, QEvent::MouseButtonRelease, QPointF(30, y));
    EXPECT_EQ(w.sentFrom(sent), (std::vector<Sent>{{0x93, 60, w.state.velocity}, {0x93, 60, 0}}));
    EXPECT_EQ(axis->pressedNote(), -1);
    // Not at the designed size, where the roll keeps its designed place.
    w.window->resize(w.window->size() - QSize(300, 600));
    settle();
    EXPECT_FALSE(axis->isVisible());
    EXPECT_FALSE(w.find<QWidget>("RollRuler")->isVisible());
}

TEST(DrawnRoll, TheKeysOfSoundingNotesOfTheCurrentTrackLightUpDuringPlay)
{
    DrawnRoll w(QSize(300, 300), sorted({on(0, 64), off(400, 64), on(200, 67), off(1000, 67), on(0, 50, 100, 1),
                                         off(1000, 50, 1)}));
    auto* axis = w.find<KeyAxis>("RollKeys");
    w.find<QPushButton>("CmdPlay")->click();
    settle();
    EXPECT_TRUE(axis->lit().test(64));
    EXPECT_FALSE(axis->lit().test(67));
    EXPECT_FALSE(axis->lit().test(50)); // another track's
    w.engine.timer = 500;
    QElapsedTimer clock;
    clock.start();
    while (!axis->lit().test(67) && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(axis->lit().test(67));
    EXPECT_FALSE(axis->lit().test(64));
    w.engine.finishPlayback();
    settle();
    EXPECT_TRUE(axis->lit().none());
}

TEST(DrawnRoll, TheRulerSelectsMeasuresAsTheRollDoes)
{
    EXPECT_EQ(MeasureRuler::numberEvery(32, 30), 1);
    EXPECT_EQ(MeasureRuler::numberEvery(16, 30), 2);
    EXPECT_EQ(MeasureRuler::numberEvery(8, 30), 5);
    EXPECT_EQ(MeasureRuler::numberEvery(1, 30), 50);
    DrawnRoll w(QSize(300, 200));
    w.zoomTo(2);
    w.bar()->setValue(10);
    auto* ruler = w.find<QWidget>("RollRuler");
    ASSERT_EQ(ruler->geometry().left(), w.roll()->geometry().left());
    auto x = [&](int column) { return (column - 10) * 2 + 1; };
    click(ruler, QPointF(x(40), 5));
    EXPECT_EQ(w.window->roll().selection().start, 32);
    EXPECT_EQ(w.window->roll().selection().end, 63);
    EXPECT_TRUE(w.action("mnueditcopy")->isEnabled());
    mouse(ruler, QEvent::MouseButtonPress, QPointF(x(40), 5));
    mouse(ruler, QEvent::MouseMove, QPointF(x(130), 5), Qt::LeftButton);
    mouse(ruler, QEvent::MouseButtonRelease, QPointF(x(130), 5));
    EXPECT_EQ(w.window->roll().selection().start, 32);
    EXPECT_EQ(w.window->roll().selection().end, 128);
    EXPECT_TRUE(w.window->roll().selection().shown);
    // The box is on the drawn roll: measure 2 tinted, measure 6 not.
    const QImage shown = w.shown();
    EXPECT_NE(shown.pixel(w.xOf(50), 0), kWhiteRow);
    EXPECT_EQ(shown.pixel(w.xOf(170), 0), kWhiteRow);
}

void wheel(QWidget* target, QPointF pos, int notches, Qt::KeyboardModifiers mods)
{
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

TEST(DrawnRoll, TallerAndShorterRowsScrollUpAndDownWithThePlainWheel)
{
    DrawnRoll w(QSize(300, 200));
    ASSERT_EQ(w.roll()->height(), 310);
    EXPECT_FALSE(w.rowBar()->isVisible());
    // The rows fill the height, 2 pixels each; taller rows start from there.
    w.action("mnuviewtallerrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 4);
    ASSERT_TRUE(w.rowBar()->isVisible());
    EXPECT_EQ(w.rowBar()->maximum(), 4 * 128 - w.roll()->height());
    // Middle C in view, near the middle.
    EXPECT_NEAR(w.roll()->yOfNote(60), w.roll()->height() / 2, 8);
    for (int i = 0; i < 20; ++i) {
        w.action("mnuviewtallerrows")->trigger();
    }
    EXPECT_EQ(w.roll()->rowHeight(), 24);
    EXPECT_FALSE(w.action("mnuviewtallerrows")->isEnabled());
    EXPECT_NEAR(w.roll()->yOfNote(60), w.roll()->height() / 2, 24);
    EXPECT_EQ(w.shown().pixel(w.xOf(5), w.yOf(61)), kBlackKeyRow);

    // The plain wheel moves three rows a notch, Alt and the wheel go sideways, Ctrl zooms.
    const int top = w.rowBar()->value();
    wheel(w.roll(), QPointF(100, 100), 1, Qt::NoModifier);
    EXPECT_EQ(w.rowBar()->value(), top - 3 * 24);
    EXPECT_EQ(w.roll()->top(), top - 3 * 24);
    wheel(w.roll(), QPointF(100, 100), -2, Qt::AltModifier);
    EXPECT_EQ(w.bar()->value(), 2 * w.bar()->singleStep());
    EXPECT_EQ(w.roll()->firstColumn(), w.bar()->value());
    EXPECT_EQ(w.rowBar()->value(), top - 3 * 24);
    wheel(w.roll(), QPointF(100, 100), 1, Qt::ControlModifier);
    EXPECT_EQ(w.roll()->scale().zoom, 2);

    for (int i = 0; i < 10; ++i) {
        w.action("mnuviewshorterrows")->trigger();
    }
    EXPECT_EQ(w.roll()->rowHeight(), 4);
    EXPECT_TRUE(w.action("mnuviewshorterrows")->isEnabled()) << "the rows filling the roll are shorter still";
    EXPECT_TRUE(w.action("mnuviewtallerrows")->isEnabled());
    // One step shorter, the rows fill the roll's height again, as at first, and no bar is needed.
    w.action("mnuviewshorterrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 0);
    EXPECT_FALSE(w.rowBar()->isVisible());
    EXPECT_FALSE(w.action("mnuviewshorterrows")->isEnabled());
    w.action("mnuviewtallerrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 4);
}

TEST(DrawnRoll, RowsThatFillATallRollComeBetweenTheSetHeights)
{
    // 1000 pixels of roll: the rows that fill it are 7 pixels high, between 6 and 8.
    DrawnRoll w(QSize(300, 1000 - 310 + 200));
    ASSERT_EQ(w.roll()->height(), 1000);
    w.action("mnuviewtallerrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 8);
    w.action("mnuviewshorterrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 0) << "back to the rows that fill the roll";
    w.action("mnuviewshorterrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 6);
    w.action("mnuviewtallerrows")->trigger();
    EXPECT_EQ(w.roll()->rowHeight(), 0);
}

} // namespace
} // namespace qw

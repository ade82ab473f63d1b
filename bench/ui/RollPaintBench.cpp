// The cost of showing the roll in the main window at its designed size (the picture), and with
// the window grown so that the roll's place is four times as high, at one and at eight pixels per
// column (the roll drawn from the song): painting its visible part alone, and a whole redraw (the
// song read anew, then painted). Then the drawn roll at 1920 x 1080: a frame, a scroll step, and
// the position line's step.

#include "model/PackedMsg.h"
#include "roll/PianoRoll.h"
#include "roll/RollImage.h"
#include "support/Fakes.h"
#include "ui/MainWindow.h"
#include "ui/RollWidget.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qw {
namespace {

/// The main window around the fakes, grown to make the roll `heightFactor` times as high,
/// zoomed to `zoom` pixels per column, with notes all over the roll.
struct Window {
    ProgramState state;
    Session session;
    test::FakeEngine engine;
    test::ScriptedQuestions questions;
    std::unique_ptr<MainWindow> window;
    RollWidget* roll = nullptr;
    QRect visible; ///< the part of the roll in the window, in the roll's own pixels

    Window(int heightFactor, int zoom)
    {
        window = std::make_unique<MainWindow>(state, session, engine, questions);
        window->startUp();
        // 79 ms apart, so that the last note ends within the picture's 9600 columns.
        for (int i = 0; i < 6000; ++i) {
            const int32_t t = i * 79;
            state.songEvents.push({t, packMessage(0x90, 36 + (i * 5) % 48, 100)});
            state.songEvents.push({t + 70, packMessage(0x80, 36 + (i * 5) % 48, 0)});
        }
        window->roll().drawRoll();
        window->resize(window->width(), window->height() + (heightFactor - 1) * RollImage::kHeight);
        roll = window->findChild<RollWidget*>(QStringLiteral("PicRoll"));
        while (roll->scale().zoom < zoom) {
            window->findChild<QAction*>(QStringLiteral("mnuviewzoomin"))->trigger();
        }
        QCoreApplication::processEvents();
        // The picture moves inside its clip; the drawn roll is its visible part.
        visible = roll->drawn() ? roll->rect()
                                : QRect(-roll->x(), 0, roll->parentWidget()->width(), roll->parentWidget()->height());
    }

    bool hasSize(const benchmark::State& st) const
    {
        return roll->parentWidget()->height() == RollImage::kHeight * st.range(0) && roll->scale().zoom == st.range(1) &&
               roll->parentWidget()->width() == MainWindow::kInnerWidth;
    }
};

// What the user sees: the visible part painted through the window's backing store. Four
// times the height writes four times the pixels (see BM_WritePixels for what that alone costs).
void BM_RollPaint(benchmark::State& st)
{
    Window w(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    if (!w.hasSize(st)) {
        st.SkipWithError("the window did not take the size asked for");
        return;
    }
    for (auto _ : st) {
        w.roll->repaint(w.visible);
    }
    st.counters["pixels"] = w.visible.width() * w.visible.height();
}
BENCHMARK(BM_RollPaint)
    ->ArgNames({"height", "zoom"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Unit(benchmark::kMicrosecond);

// What every change of the song costs on the screen: the picture drawn anew, then painted.
void BM_RollRedraw(benchmark::State& st)
{
    Window w(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    if (!w.hasSize(st)) {
        st.SkipWithError("the window did not take the size asked for");
        return;
    }
    for (auto _ : st) {
        w.window->roll().drawRoll();
        w.roll->repaint(w.visible);
    }
}
BENCHMARK(BM_RollRedraw)
    ->ArgNames({"height", "zoom"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Unit(benchmark::kMicrosecond);

// The yardstick: merely writing as many pixels as the visible part has, into an image of its size.
void BM_WritePixels(benchmark::State& st)
{
    QImage target(MainWindow::kInnerWidth, RollImage::kHeight * static_cast<int>(st.range(0)), QImage::Format_RGB32);
    for (auto _ : st) {
        target.fill(Qt::white);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WritePixels)->ArgNames({"height"})->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// The roll's painting into an image of its own, as a window's grab does it.
void BM_RollRenderToImage(benchmark::State& st)
{
    Window w(static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
    if (!w.hasSize(st)) {
        st.SkipWithError("the window did not take the size asked for");
        return;
    }
    QImage target(w.visible.size(), QImage::Format_RGB32);
    for (auto _ : st) {
        w.roll->render(&target, QPoint(), QRegion(w.visible), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_RollRenderToImage)
    ->ArgNames({"height", "zoom"})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({4, 8})
    ->Unit(benchmark::kMicrosecond);

/// The window grown so that the drawn roll is 1920 x 1080 pixels, at tempo 50 with notes in every
/// column of the view (6,000 notes, the 12,000 events songs held before their lists grew), zoomed
/// to `zoom`.
struct LargeWindow {
    ProgramState state;
    Session session;
    test::FakeEngine engine;
    test::ScriptedQuestions questions;
    std::unique_ptr<MainWindow> window;
    RollWidget* roll = nullptr;
    QScrollBar* bar = nullptr;

    explicit LargeWindow(int zoom)
    {
        window = std::make_unique<MainWindow>(state, session, engine, questions);
        window->startUp();
        const int notes = 6000;
        for (int i = 0; i < notes; ++i) {
            const int32_t t = i / 3 * 50;
            state.songEvents.push({t, packMessage(0x90, 20 + (i * 37) % 90, 1 + i % 127)});
            state.songEvents.push({t + 40, packMessage(0x80, 20 + (i * 37) % 90, 0)});
        }
        std::stable_sort(state.songEvents.begin(), state.songEvents.end(),
                         [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
        window->roll().drawRoll();
        roll = window->findChild<RollWidget*>(QStringLiteral("PicRoll"));
        bar = window->findChild<QScrollBar*>(QStringLiteral("HScRoll"));
        while (roll->scale().zoom < zoom) {
            window->findChild<QAction*>(QStringLiteral("mnuviewzoomin"))->trigger();
        }
        // Grown first, so that the roll is drawn, then to the size that leaves it 1920 x 1080.
        window->resize(window->size() + QSize(100, 100));
        QCoreApplication::processEvents();
        window->resize(window->size() + QSize(1920, 1080) - roll->size());
        QCoreApplication::processEvents();
    }
    bool hasSize() const { return roll->drawn() && roll->size() == QSize(1920, 1080); }
};

// A whole frame of the drawn roll, through the window's backing store.
void BM_DrawnRollPaint(benchmark::State& st)
{
    LargeWindow w(static_cast<int>(st.range(0)));
    if (!w.hasSize()) {
        st.SkipWithError("the window did not take the size asked for");
        return;
    }
    for (auto _ : st) {
        w.roll->repaint();
    }
}
BENCHMARK(BM_DrawnRollPaint)->ArgNames({"zoom"})->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// A scroll step: the bar moves one step and the roll and its ruler are painted at once.
void BM_DrawnRollScrollStep(benchmark::State& st)
{
    LargeWindow w(1);
    if (!w.hasSize()) {
        st.SkipWithError("the window did not take the size asked for");
        return;
    }
    int value = 0;
    for (auto _ : st) {
        value = value + w.bar->singleStep() > w.bar->maximum() ? 0 : value + w.bar->singleStep();
        w.bar->setValue(value);
    }
}
BENCHMARK(BM_DrawnRollScrollStep)->Unit(benchmark::kMicrosecond);

// The position line moving one column, at the designed size and on the large drawn roll: only the
// strips it leaves and enters are painted.
void BM_PositionLineStep(benchmark::State& st)
{
    std::unique_ptr<LargeWindow> large;
    std::unique_ptr<Window> designed;
    RollWidget* roll = nullptr;
    if (st.range(0) != 0) {
        large = std::make_unique<LargeWindow>(1);
        roll = large->roll;
    } else {
        designed = std::make_unique<Window>(1, 1);
        roll = designed->roll;
    }
    int64_t column = 0;
    for (auto _ : st) {
        column = (column + 1) % 400;
        roll->setPlayColumn(column);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PositionLineStep)->ArgNames({"large"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qw

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The cost of showing the roll in the main window at its designed size, and with the window
// grown so that the roll is four times as high (each row four pixels), at one and at eight
// pixels per column: painting its visible part alone, and a whole redraw (the picture drawn
// from the song, then painted).

#include "model/PackedMsg.h"
#include "roll/PianoRoll.h"
#include "roll/RollImage.h"
#include "support/Fakes.h"
#include "ui/MainWindow.h"
#include "ui/RollWidget.h"

#include <QAction>
#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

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
        for (int i = 0; i < 6000; ++i) {
            const int32_t t = i * 80;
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
        visible = QRect(-roll->x(), 0, roll->parentWidget()->width(), roll->parentWidget()->height());
    }

    bool hasSize(const benchmark::State& st) const
    {
        return roll->height() == RollImage::kHeight * st.range(0) && roll->scale().zoom == st.range(1) &&
               visible.width() == MainWindow::kInnerWidth;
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

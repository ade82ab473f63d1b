// The cost of the roll drawn for the screen: a 1920 x 1080 frame with 10,000 notes in view, a
// scroll step through a song of 1,000,000 events, and reading such a song's notes. The song's
// own event list holds far fewer events, so these read a list of events of their own, which is
// what the roll's notes are read from.

#include "model/PackedMsg.h"
#include "roll/RollFrame.h"
#include "roll/RollNotes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qw {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTempo = 50;

/// `notes` notes of 1 to 4 columns on all rows, `per` of them starting in each column, on
/// `tracks` tracks (the drum track among them).
std::vector<SongEvent> songOf(int notes, int per, int tracks)
{
    std::vector<SongEvent> song;
    song.reserve(static_cast<std::size_t>(notes) * 2);
    for (int i = 0; i < notes; ++i) {
        const int32_t start = i / per * kTempo;
        const int note = 20 + (i * 37) % 90;
        const int track = i % tracks;
        song.push_back({start, packMessage(0x90 + track, note, 1 + (i * 13) % 127)});
        song.push_back({start + (1 + i % 4) * kTempo - 10, packMessage(0x80 + track, note, 0)});
    }
    std::stable_sort(song.begin(), song.end(), [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    return song;
}

RollFrame frameOf(int zoom, int rowPixels, bool otherTracks)
{
    RollFrame f;
    f.width = kWidth;
    f.height = kHeight;
    f.columnPixels = zoom;
    f.rowPixels = rowPixels;
    f.fillHeight = kHeight;
    f.columnMs = kTempo;
    f.stepsPerMeasure = 32;
    f.otherTracks = otherTracks;
    f.top = rowPixels > 0 ? std::max(0, (128 * rowPixels - kHeight) / 2) : 0;
    return f;
}

// 10,000 notes of the current track in a view of 1920 columns (zoom 1), rows filling the height;
// and with other tracks' notes as many again behind them.
void BM_RollFrame(benchmark::State& st)
{
    const bool others = st.range(0) != 0;
    const std::vector<SongEvent> song = songOf(others ? 20'000 : 10'000, others ? 12 : 6, others ? 2 : 1);
    RollNotes notes;
    notes.build(song.data(), song.data() + song.size());
    const RollFrame f = frameOf(1, 0, others);
    std::vector<uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : st) {
        paintRollFrame(f, notes, 0, 0, kWidth, kHeight, pixels.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    st.counters["notes"] = static_cast<double>(notes.track(0).size() + (others ? notes.track(1).size() : 0));
}
BENCHMARK(BM_RollFrame)->ArgNames({"otherTracks"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A song of 1,000,000 events on 16 tracks, drawn at zoom 4 with rows of 12 pixels (a scroll bar
// over them) and the other tracks shown: each step moves the view one page (80 columns) on and
// draws it whole, from the start of the song to its end.
void BM_RollScrollStep(benchmark::State& st)
{
    const std::vector<SongEvent> song = songOf(500'000, 8, 16);
    RollNotes notes;
    notes.build(song.data(), song.data() + song.size());
    RollFrame f = frameOf(4, 12, true);
    const int64_t lastColumn = notes.lastTime() / kTempo;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : st) {
        f.firstColumn = f.firstColumn + 80 > lastColumn ? 0 : f.firstColumn + 80;
        paintRollFrame(f, notes, 0, 0, kWidth, kHeight, pixels.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    st.counters["events"] = static_cast<double>(song.size());
}
BENCHMARK(BM_RollScrollStep)->Unit(benchmark::kMicrosecond);

// The position line moving: a strip one pixel wide and the whole height, drawn again.
void BM_RollPositionStrip(benchmark::State& st)
{
    const std::vector<SongEvent> song = songOf(10'000, 5, 1);
    RollNotes notes;
    notes.build(song.data(), song.data() + song.size());
    const RollFrame f = frameOf(1, 0, false);
    std::vector<uint32_t> pixels(kHeight);
    int x = 0;
    for (auto _ : st) {
        x = (x + 1) % kWidth;
        paintRollFrame(f, notes, x, 0, 1, kHeight, pixels.data(), 1);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_RollPositionStrip)->Unit(benchmark::kMicrosecond);

// Reading the notes of a song of 1,000,000 events, as opening or changing it does.
void BM_RollNotesOfMillionEvents(benchmark::State& st)
{
    const std::vector<SongEvent> song = songOf(500'000, 8, 16);
    RollNotes notes;
    for (auto _ : st) {
        notes.build(song.data(), song.data() + song.size());
        benchmark::DoNotOptimize(notes.track(0).data());
    }
}
BENCHMARK(BM_RollNotesOfMillionEvents)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qw

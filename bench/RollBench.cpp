// The cost of a full redraw of the piano roll, against the cost of merely
// clearing its picture. The redraw writes each pixel about once and should
// stay within two clears.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/RollView.h"
#include "roll/PianoRoll.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qw {
namespace {

/// A roll that no window shows, with the program's start-up colours, tempo and meter.
struct Roll : RollView {
    ProgramState state;
    PianoRoll roll{state, *this};

    Roll()
    {
        state.quarterMs = 8 * 50;
        state.stepsPerMeasure = 32;
    }
    void setSong(const std::vector<SongEvent>& events)
    {
        state.songEvents.clear();
        for (const SongEvent& e : events) {
            state.songEvents.push(e);
        }
    }

    void setEnabled(Control, bool) override {}
    void rollChanged() override {}
    void setRollLeft(int) override {}
    int innerWidth() override { return 474; }
};

// `notes` notes (twice as many events) on track 1, 80 ms apart (6000 of them spread over the
// whole roll at tempo 50), overlapping, of several lengths and pitches.
void fillSong(Roll& f, int notes)
{
    std::vector<SongEvent> events;
    for (int i = 0; i < notes; ++i) {
        const int32_t t = i * 80;
        const int note = 36 + (i * 5) % 48;
        events.push_back({t, packMessage(0x90, note, 100)});
        events.push_back({t + 150 + (i % 6) * 50, packMessage(0x80, note, 0)});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    f.setSong(events);
}

// 12000 note ons on track 1 and no note off: a forward scan from each note on
// crosses the strikes of all other pitches before it meets the next strike of
// its own (the last 128 meet none), and the lines together cover about the whole roll.
void fillUnendedSong(Roll& f)
{
    std::vector<SongEvent> events;
    for (int i = 0; i < 12000; ++i) {
        events.push_back({i * 40, packMessage(0x90, i % 128, 100)});
    }
    f.setSong(events);
}

void BM_RollClear(benchmark::State& state)
{
    auto f = std::make_unique<Roll>();
    for (auto _ : state) {
        f->roll.image().clear(kWhite);
        benchmark::DoNotOptimize(f->roll.image().bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RollClear)->Unit(benchmark::kMicrosecond);

void BM_DrawRollFull(benchmark::State& state)
{
    auto f = std::make_unique<Roll>();
    fillSong(*f, 6000);
    for (auto _ : state) {
        f->roll.drawRoll();
        benchmark::DoNotOptimize(f->roll.image().bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRollFull)->Unit(benchmark::kMicrosecond);

// A song of 1,000,000 events, most of them past the roll's right edge.
void BM_DrawRollLargeSong(benchmark::State& state)
{
    auto f = std::make_unique<Roll>();
    fillSong(*f, 500000);
    for (auto _ : state) {
        f->roll.drawRoll();
        benchmark::DoNotOptimize(f->roll.image().bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRollLargeSong)->Unit(benchmark::kMillisecond);

void BM_DrawRollUnended(benchmark::State& state)
{
    auto f = std::make_unique<Roll>();
    fillUnendedSong(*f);
    for (auto _ : state) {
        f->roll.drawRoll();
        benchmark::DoNotOptimize(f->roll.image().bits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRollUnended)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qw

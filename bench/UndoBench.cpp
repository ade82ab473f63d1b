// What undo steps cost: the time of recording, undoing and redoing a step of a
// song of 12000 and of 1,000,000 events, and the memory that a history of steps
// holds, both as the history counts it and as the heap grew (allocator overhead
// included).

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/UndoHistory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

void fillSong(qw::ProgramState& state, int events)
{
    state.songEvents.clear();
    for (int i = 0; i < events; ++i) {
        const int status = (i % 3 == 2 ? 0xE0 : i % 2 == 0 ? 0x90 : 0x80) + i % 16;
        state.songEvents.push({i * 37, qw::packMessage(status, 40 + i % 40, i % 128)});
    }
    state.stepsPerMeasure = 32;
}

/// One command's step: the snapshot before, a change of one event (of a patch
/// in an empty song), the record.
void recordStep(qw::UndoHistory& history, qw::ProgramState& state, int n)
{
    qw::SongSnapshot before = qw::takeSnapshot(state);
    if (state.songEvents.empty()) {
        state.patches[n % 16] ^= 1;
    } else {
        state.songEvents[n % state.songEvents.count()].msg ^= 0x0100;
    }
    history.record("Paste Transposed", std::move(before), state);
}

/// Bytes the allocator has handed out, from its arena and as separate mappings.
/// Small blocks reused from the allocator's per-thread cache do not show.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_RecordFullSongStep(benchmark::State& bench)
{
    auto state = std::make_unique<qw::ProgramState>();
    fillSong(*state, static_cast<int>(bench.range(0)));
    qw::UndoHistory history;
    int n = 0;
    for (auto _ : bench) {
        recordStep(history, *state, n++);
    }
    bench.counters["bytesPerStep"] = static_cast<double>(history.memoryBytes()) / history.stepCount();
}
BENCHMARK(BM_RecordFullSongStep)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_UndoRedoFullSong(benchmark::State& bench)
{
    auto state = std::make_unique<qw::ProgramState>();
    fillSong(*state, static_cast<int>(bench.range(0)));
    qw::UndoHistory history;
    recordStep(history, *state, 0);
    for (auto _ : bench) {
        history.undo(*state);
        history.redo(*state);
    }
}
BENCHMARK(BM_UndoRedoFullSong)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Arguments: events in the song, steps in the history.
void BM_HistoryMemory(benchmark::State& bench)
{
    const int events = static_cast<int>(bench.range(0));
    const int steps = static_cast<int>(bench.range(1));
    auto state = std::make_unique<qw::ProgramState>();
    std::size_t heap = 0;
    std::size_t counted = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        fillSong(*state, events);
        bench.ResumeTiming();
        const std::size_t start = heapInUse();
        {
            qw::UndoHistory history;
            for (int i = 0; i < steps; ++i) {
                recordStep(history, *state, i);
            }
            heap = heapInUse() - start;
            counted = history.memoryBytes();
        }
    }
    bench.counters["heapBytes"] = static_cast<double>(heap);
    bench.counters["heapBytesPerStep"] = static_cast<double>(heap) / steps;
    bench.counters["countedBytes"] = static_cast<double>(counted);
    bench.counters["countedPerSong"] =
        events == 0 ? 0.0 : static_cast<double>(counted) / static_cast<double>(state->songEvents.storageBytes());
}
BENCHMARK(BM_HistoryMemory)
    ->Args({0, 1})
    ->Args({0, 100})
    ->Args({12000, 1})
    ->Args({12000, 100})
    ->Args({1000000, 1})
    ->Args({1000000, 100})
    ->Unit(benchmark::kMillisecond);

} // namespace

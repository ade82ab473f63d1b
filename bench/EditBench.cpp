// What editing a large song costs as the user meets it: a Paste of one measure into the song,
// and an Undo and a Redo of it, each with the history's step and the roll's redraw, for songs of
// 12000 and of 1,000,000 events; and the memory a hundred such steps keep, against the song's.

#include "commands/EditCommands.h"
#include "commands/History.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace qw {
namespace {

/// A song of `events` events over all sixteen tracks, a note on or off every 3 ms.
std::unique_ptr<test::Fixture> songOf(int events)
{
    auto f = std::make_unique<test::Fixture>();
    f->state.songEvents.reserve(events);
    for (int i = 0; i < events; ++i) {
        const int status = (i % 2 == 0 ? 0x90 : 0x80) + (i / 2) % 16;
        f->state.songEvents.push({i * 3, packMessage(status, 40 + (i / 32) % 40, i % 2 == 0 ? 100 : 0)});
    }
    return f;
}

/// One measure of eight notes at the selection's start.
void fillClipboard(test::Fixture& f)
{
    std::vector<SongEvent> clip;
    for (int i = 0; i < 8; ++i) {
        clip.push_back({i * 200, packMessage(0x90, 60 + i, 90)});
        clip.push_back({i * 200 + 150, packMessage(0x80, 60 + i, 0)});
    }
    f.setClip(clip);
    f.roll.selection().start = 64;
    f.roll.selection().end = 95;
}

void BM_PasteIntoSong(benchmark::State& state)
{
    auto f = songOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fillClipboard(*f);
        state.ResumeTiming();
        pasteClipboard(f->ctx);
        state.PauseTiming();
        undoStep(f->ctx);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteIntoSong)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration is an Undo and a Redo: two steps.
void BM_UndoRedoPaste(benchmark::State& state)
{
    auto f = songOf(static_cast<int>(state.range(0)));
    fillClipboard(*f);
    pasteClipboard(f->ctx);
    for (auto _ : state) {
        undoStep(f->ctx);
        redoStep(f->ctx);
    }
}
BENCHMARK(BM_UndoRedoPaste)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A hundred Pastes; the counters are the history's bytes, the song's and their ratio.
void BM_HistoryOfAHundredPastes(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto f = songOf(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            fillClipboard(*f);
            f->roll.selection().start = 32 * (i * 37 % 100);
            pasteClipboard(f->ctx);
        }
        state.counters["historyBytes"] = static_cast<double>(f->ctx.session.history.memoryBytes());
        state.counters["songBytes"] = static_cast<double>(f->state.songEvents.storageBytes());
        state.counters["historyPerSong"] = static_cast<double>(f->ctx.session.history.memoryBytes()) /
                                           static_cast<double>(f->state.songEvents.storageBytes());
    }
}
BENCHMARK(BM_HistoryOfAHundredPastes)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace qw

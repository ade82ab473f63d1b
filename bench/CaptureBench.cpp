// What keeping the played messages costs: one message kept (the price of every key and every
// message of the MIDI input while no take runs), and the Capture of a full ten-minute buffer
// made into song events.

#include "model/PackedMsg.h"
#include "model/PhrasePlacement.h"
#include "model/RecentPlaying.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

/// Note ons and their releases, one held at a time, and pitch-wheel moves between them.
qw::packedMsg played(int64_t i)
{
    switch (i % 4) {
    case 0: return qw::packMessage(qw::kNoteOn, 40 + static_cast<int>(i / 4 % 40), 90);
    case 2: return qw::packMessage(qw::kNoteOn, 40 + static_cast<int>(i / 4 % 40), 0);
    default: return qw::packMessage(qw::kPitchWheel, 0, static_cast<int>(i % 128));
    }
}

void BM_KeepOneMessage(benchmark::State& state)
{
    auto kept = std::make_unique<qw::RecentPlaying>();
    int64_t i = 0;
    for (auto _ : state) {
        kept->keep(static_cast<int32_t>(i / 16), played(i), nullptr);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeepOneMessage);

void BM_CaptureFullBuffer(benchmark::State& state)
{
    auto kept = std::make_unique<qw::RecentPlaying>();
    // The whole room over ten minutes, with no silence: one phrase.
    const auto n = static_cast<int64_t>(qw::kKeptMessages);
    for (int64_t i = 0; i < n; ++i) {
        kept->keep(static_cast<int32_t>(i * qw::kKeptPlayingMs / n), played(i), nullptr);
    }
    for (auto _ : state) {
        const qw::PlayedPhrase phrase = kept->lastPhrase(qw::kKeptPlayingMs);
        benchmark::DoNotOptimize(qw::placePhrase(phrase, 2, 0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CaptureFullBuffer)->Unit(benchmark::kMillisecond);

} // namespace

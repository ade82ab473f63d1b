// Where queued notes start in the built-in synthesizer's sound, against their song times: the
// synthesizer rendered offline one audio period at a time, with the queue timed by the
// synthesizer's own sample clock (now) and by the player's clock with each message applied at
// the next period (before). Reports the median and the worst error in ms for each period.

#include "support/OfflineSynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace qw {
namespace {

void onsetError(benchmark::State& state)
{
    const bool timed = state.range(0) == 1;
    const int period = static_cast<int>(state.range(1));
    for (auto _ : state) {
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            state.SkipWithError("no soundfont");
            return;
        }
        auto errors = test::onsetErrors(timed, period, 48);
        if (errors.size() != 48) {
            state.SkipWithError("not every hit was found");
            return;
        }
        std::vector<double> size(errors.size());
        std::transform(errors.begin(), errors.end(), size.begin(), [](double e) { return std::abs(e); });
        std::sort(size.begin(), size.end());
        state.counters["median_ms"] = size[size.size() / 2];
        state.counters["worst_ms"] = size.back();
    }
}

BENCHMARK(onsetError)
    ->ArgNames({"synth_clock", "period"})
    ->ArgsProduct({{0, 1}, {64, 128, 256, 441, 1024}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qw

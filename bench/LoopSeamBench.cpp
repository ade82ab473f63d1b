// The seam of a looped queue: over 100 passes, how far the gap between the last message of one
// pass and the first of the next strays from the song's own spacing there. With the fake output
// and the controlled clock (the player's own arithmetic), and on the real clock.

#include "model/PackedMsg.h"
#include "engine/Clock.h"
#include "engine/QueuePlayer.h"
#include "support/FakeClock.h"
#include "support/FakeOutput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace qw {
namespace {

using namespace std::chrono_literals;

constexpr int kPasses = 100;
constexpr int32_t kPass = 1600; // one 4/4 measure at tempo 50
constexpr int32_t kFirst = 0;   // the pass's first message
constexpr int32_t kLast = 1500; // and its last
constexpr int kPerPass = 8;     // four notes

void queuePass(MidiEngine& engine)
{
    for (int i = 0; i < 4; ++i) {
        const int32_t t = i * 500;
        engine.addMidi(t, packMessage(0x90, 60 + i, 90));
        engine.addMidi(std::min(t + 200, kLast), packMessage(0x80, 60 + i, 0));
    }
}

/// Worst and mean departure (ms) of the seam gaps from the song's spacing, from the receipt times.
void reportSeams(benchmark::State& state, const std::vector<Clock::time_point>& at)
{
    const double want = kPass - kLast + kFirst;
    double worst = 0;
    double sum = 0;
    int seams = 0;
    for (int k = 0; k + 1 < kPasses; ++k) {
        const auto last = at[static_cast<size_t>(k * kPerPass + kPerPass - 1)];
        const auto first = at[static_cast<size_t>((k + 1) * kPerPass)];
        const double gap = std::chrono::duration<double, std::milli>(first - last).count();
        worst = std::max(worst, std::abs(gap - want));
        sum += std::abs(gap - want);
        ++seams;
    }
    state.counters["seams"] = seams;
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = sum / seams;
}

void loopSeamControlledClock(benchmark::State& state)
{
    for (auto _ : state) {
        auto clock = std::make_shared<test::FakeClock>();
        auto output = std::make_unique<test::FakeOutput>();
        test::FakeOutput* out = output.get();
        out->stamp = [clock] { return clock->now(); };
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::move(output));
        QueuePlayer player(std::move(outputs), clock);
        player.beginMidi(100);
        queuePass(player);
        player.playMidiLooped(kPass);
        // The loop point's releases come between the passes: nothing here hangs over it.
        while (out->count() < static_cast<size_t>(kPasses * kPerPass)) {
            if (!clock->advanceToNextDeadline()) {
                state.SkipWithError("the player stopped waiting");
                return;
            }
        }
        player.stopMidi();
        reportSeams(state, out->times());
    }
}

void loopSeamRealClock(benchmark::State& state)
{
    for (auto _ : state) {
        auto clock = std::make_shared<SteadyClock>();
        auto output = std::make_unique<test::FakeOutput>();
        test::FakeOutput* out = output.get();
        out->stamp = [clock] { return clock->now(); };
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::move(output));
        QueuePlayer player(std::move(outputs), clock);
        player.beginMidi(100);
        // A pass of 20 ms keeps the run short: 100 passes in 2 s.
        for (int i = 0; i < 4; ++i) {
            player.addMidi(i * 5, packMessage(0x90, 60 + i, 90));
            player.addMidi(i * 5 + 2, packMessage(0x80, 60 + i, 0));
        }
        player.playMidiLooped(20);
        if (!out->waitForCount(static_cast<size_t>(kPasses * kPerPass), 10s)) {
            state.SkipWithError("not every pass played");
            return;
        }
        player.stopMidi();
        const auto at = out->times();
        double worst = 0;
        for (int k = 0; k + 1 < kPasses; ++k) {
            const double gap = std::chrono::duration<double, std::milli>(at[static_cast<size_t>((k + 1) * kPerPass)] -
                                                                         at[static_cast<size_t>(k * kPerPass + 7)])
                                   .count();
            worst = std::max(worst, std::abs(gap - (20 - 17)));
        }
        state.counters["worst_ms"] = worst;
    }
}

BENCHMARK(loopSeamControlledClock)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(loopSeamRealClock)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qw

// How late the queue player delivers queued messages on the real clock: for each message,
// the time from when it is due to when the output receives it.

#include "model/PackedMsg.h"
#include "perform/Clock.h"
#include "perform/QueuePlayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace qw {
namespace {

/// Notes the time of receipt of every message into room made beforehand.
class StampingOutput final : public MidiOutput {
public:
    explicit StampingOutput(size_t room) : at_(room) {}
    bool open() override { return true; }
    void send(uint8_t, uint8_t, uint8_t) override
    {
        const auto now = std::chrono::steady_clock::now();
        const size_t i = count_.load(std::memory_order_relaxed);
        if (i < at_.size()) {
            at_[i] = now;
            count_.store(i + 1, std::memory_order_release);
        }
    }
    void close() override {}
    std::string name() const override { return "stamps"; }

    size_t count() const { return count_.load(std::memory_order_acquire); }
    const std::vector<Clock::time_point>& times() const { return at_; }

private:
    std::vector<Clock::time_point> at_;
    std::atomic<size_t> count_{0};
};

double percentile(const std::vector<double>& sorted, double p)
{
    const auto i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

void queueLateness(benchmark::State& state, int count, int spacingMs)
{
    for (auto _ : state) {
        auto output = std::make_unique<StampingOutput>(static_cast<size_t>(count));
        StampingOutput* out = output.get();
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::move(output));
        QueuePlayer player(std::move(outputs), std::make_shared<SteadyClock>());

        std::mutex m;
        std::condition_variable cv;
        bool ended = false;
        player.setPlaybackEndedHandler([&] {
            {
                std::lock_guard g(m);
                ended = true;
            }
            cv.notify_all();
        });
        player.beginMidi(count);
        for (int i = 0; i < count; ++i) {
            const int note = 36 + i / 2 % 48;
            player.addMidi(i * spacingMs, packMessage(0x90, note, i % 2 == 0 ? 96 : 0));
        }
        player.playMidi();
        const Clock::time_point start = player.playbackStart();
        {
            std::unique_lock g(m);
            cv.wait(g, [&] { return ended; });
        }

        std::vector<double> lateUs;
        lateUs.reserve(out->count());
        for (size_t i = 0; i < out->count(); ++i) {
            const auto due = start + std::chrono::milliseconds(static_cast<int64_t>(i) * spacingMs);
            lateUs.push_back(std::chrono::duration<double, std::micro>(out->times()[i] - due).count());
        }
        std::sort(lateUs.begin(), lateUs.end());
        if (lateUs.size() != static_cast<size_t>(count)) {
            state.SkipWithError("not every message arrived");
            return;
        }
        state.counters["p50_us"] = percentile(lateUs, 0.50);
        state.counters["p99_us"] = percentile(lateUs, 0.99);
        state.counters["max_us"] = lateUs.back();
        state.counters["realtime_prio"] = player.realTimeGranted() ? 1 : 0;
        player.exitMidi();
    }
}

BENCHMARK_CAPTURE(queueLateness, 12000_msgs_1ms_apart, 12000, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(queueLateness, 2000_msgs_5ms_apart, 2000, 5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qw

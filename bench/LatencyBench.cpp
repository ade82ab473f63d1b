// How late the queue player delivers queued messages on the real clock: for each message,
// the time from when it is due to when the output receives it. Once for an output inside the
// program, once through a JACK MIDI output port to another client of a running JACK server.
// And how soon a message from a MIDI input on that server reaches the output.

#include "model/PackedMsg.h"
#include "engine/Clock.h"
#include "ports/JackMidiInput.h"
#include "ports/JackMidiOutput.h"
#include "ports/JackServer.h"
#include "engine/LiveEngine.h"
#include "engine/QueuePlayer.h"
#include "support/JackPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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

void reportLateness(benchmark::State& state, std::vector<double> lateUs)
{
    std::sort(lateUs.begin(), lateUs.end());
    state.counters["p50_us"] = percentile(lateUs, 0.50);
    state.counters["p99_us"] = percentile(lateUs, 0.99);
    state.counters["max_us"] = lateUs.back();
}

/// Plays `count` note messages `spacingMs` apart through `output` on the real clock; the times at
/// which they arrived come from `arrivals` once playback has ended. Reports the lateness.
void playAndMeasure(benchmark::State& state, std::unique_ptr<MidiOutput> output, int count, int spacingMs,
                    const std::function<std::vector<Clock::time_point>()>& arrivals)
{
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
    if (player.beginMidi(count) != 1) {
        state.SkipWithError("the output did not open");
        return;
    }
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

    const std::vector<Clock::time_point> times = arrivals();
    std::vector<double> lateUs;
    lateUs.reserve(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        const auto due = start + std::chrono::milliseconds(static_cast<int64_t>(i) * spacingMs);
        lateUs.push_back(std::chrono::duration<double, std::micro>(times[i] - due).count());
    }
    if (lateUs.size() != static_cast<size_t>(count)) {
        state.SkipWithError("not every message arrived");
        return;
    }
    reportLateness(state, lateUs);
    state.counters["realtime_prio"] = player.realTimeGranted() ? 1 : 0;
    player.exitMidi();
}

void queueLateness(benchmark::State& state, int count, int spacingMs)
{
    for (auto _ : state) {
        auto output = std::make_unique<StampingOutput>(static_cast<size_t>(count));
        StampingOutput* out = output.get();
        playAndMeasure(state, std::move(output), count, spacingMs, [out] {
            return std::vector<Clock::time_point>(out->times().begin(),
                                                  out->times().begin() + static_cast<long>(out->count()));
        });
    }
}

// Arrival is when the receiving client's process cycle sees the message: the port sends in the
// server's next cycle, so a message waits up to one period (128 frames at 48 kHz: 2.7 ms) there.
void jackPortLateness(benchmark::State& state, int count, int spacingMs)
{
    keepJackFromStartingServers();
    if (!jackServerRunning()) {
        state.SkipWithError("no JACK server runs");
        return;
    }
    for (auto _ : state) {
        test::JackPeer receiver("qw-bench-receiver", test::JackPeer::Kind::Receiver);
        if (!receiver.ok()) {
            state.SkipWithError("the receiving client did not open");
            return;
        }
        playAndMeasure(state, std::make_unique<JackMidiOutput>(receiver.portName()), count, spacingMs,
                       [&receiver, count] {
                           // The last message leaves the player as playback ends; it may still be on its way.
                           receiver.waitForCount(static_cast<size_t>(count), std::chrono::seconds(2));
                           std::vector<Clock::time_point> times;
                           for (const auto& r : receiver.received()) {
                               times.push_back(r.at);
                           }
                           return times;
                       });
    }
}

// How soon a note that comes in at the program's own JACK port reaches the output: from the
// cycle in which another client sent it to the output's receipt, through the input's thread
// and the player's lock, while the user-interface thread takes nothing.
void jackInputToOutput(benchmark::State& state, int count, int spacingMs)
{
    keepJackFromStartingServers();
    if (!jackServerRunning()) {
        state.SkipWithError("no JACK server runs");
        return;
    }
    for (auto _ : state) {
        auto clock = std::make_shared<SteadyClock>();
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::make_unique<StampingOutput>(static_cast<size_t>(count)));
        auto* out = static_cast<StampingOutput*>(outputs[0].get());
        std::vector<std::unique_ptr<MidiInput>> inputs;
        inputs.push_back(JackMidiInput::ownPort());
        auto* own = static_cast<JackMidiInput*>(inputs[0].get());
        LiveEngine engine(std::make_unique<QueuePlayer>(std::move(outputs), clock), std::move(inputs), 1, clock);
        engine.beginMidi(16);
        test::JackPeer sender("qw-bench-sender", test::JackPeer::Kind::Sender);
        if (own->portName().empty() || !sender.ok() || !sender.connect(own->portName()) || !sender.settle()) {
            state.SkipWithError("the ports did not connect");
            return;
        }
        for (int i = 0; i < count; ++i) {
            sender.send({static_cast<uint8_t>(i % 2 == 0 ? 0x90 : 0x80), 60, 90});
            std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
        }
        for (int wait = 0; wait < 2000 && out->count() < static_cast<size_t>(count); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto sent = sender.sentTimes();
        if (out->count() != static_cast<size_t>(count) || sent.size() != static_cast<size_t>(count)) {
            state.SkipWithError("not every message arrived");
            return;
        }
        std::vector<double> lateUs;
        for (size_t i = 0; i < sent.size(); ++i) {
            lateUs.push_back(std::chrono::duration<double, std::micro>(out->times()[i] - sent[i]).count());
        }
        reportLateness(state, lateUs);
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
BENCHMARK_CAPTURE(jackPortLateness, 2000_msgs_5ms_apart, 2000, 5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jackInputToOutput, 1000_msgs_5ms_apart, 1000, 5)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qw

// What the built-in synthesizer costs in processor time with a real audio driver: idle with
// nothing sounding, and while a song plays. Needs an audio server to play into; without a sound
// card, a PulseAudio daemon with a null sink paces the stream as a card would (see
// bench/null-sink.sh). Skipped when no audio device can be opened.

#include "model/PackedMsg.h"
#include "perform/Clock.h"
#include "perform/FluidSynthOutput.h"
#include "perform/QueuePlayer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace qw {
namespace {

using namespace std::chrono_literals;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Share of one core the whole process used over `wall`, measured while `during` runs.
template <typename F> double coreShare(std::chrono::milliseconds wall, F during)
{
    const double cpu0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    during();
    std::this_thread::sleep_until(t0 + wall);
    const double cpu = processCpuSeconds() - cpu0;
    return 100.0 * cpu / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/// A player on the real clock whose only output is the built-in synthesizer with its audio driver.
struct SynthPlayer {
    FluidSynthOutput* synth = nullptr;
    std::unique_ptr<QueuePlayer> player;

    SynthPlayer()
    {
        auto output = std::make_unique<FluidSynthOutput>();
        synth = output.get();
        std::vector<std::unique_ptr<MidiOutput>> outputs;
        outputs.push_back(std::move(output));
        player = std::make_unique<QueuePlayer>(std::move(outputs), std::make_shared<SteadyClock>());
    }
};

/// 16 s of a piano melody in eighth notes (200 ms apart) over a bass drum on every beat.
void queueSong(MidiEngine& engine)
{
    for (int i = 0; i < 80; ++i) {
        const int32_t t = i * 200;
        const int note = 60 + (i * 5) % 12;
        engine.addMidi(t, packMessage(0x90, note, 90));
        engine.addMidi(t + 180, packMessage(0x80, note, 0));
        if (i % 2 == 0) {
            engine.addMidi(t, packMessage(0x99, 36, 100));
            engine.addMidi(t + 100, packMessage(0x89, 36, 0));
        }
    }
}

void synthCpu(benchmark::State& state)
{
    for (auto _ : state) {
        SynthPlayer sp;
        if (sp.player->beginMidi(24000) != 1) {
            state.SkipWithError(("no audio device: " + sp.synth->lastError()).c_str());
            return;
        }
        // Settle after opening (the first buffers, the soundfont's first samples).
        std::this_thread::sleep_for(1s);
        state.counters["idle_pct"] = coreShare(10s, [] {});
        state.counters["playing_pct"] = coreShare(10s, [&] {
            queueSong(*sp.player);
            sp.player->playMidi();
        });
        sp.player->stopMidi();
        // After the last note: the tails die away, then the synthesizer should cost nothing again.
        std::this_thread::sleep_for(5s);
        state.counters["idle_after_pct"] = coreShare(10s, [] {});
        state.counters["latency_ms"] = sp.synth->latencyMs();
        sp.player->exitMidi();
    }
}

BENCHMARK(synthCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace qw

// What the built-in synthesizer costs in processor time with a real audio driver: idle with
// nothing sounding, and while a song plays. Needs an audio server to play into; without a sound
// card, a PulseAudio daemon with a null sink paces the stream as a card would (see
// bench/null-sink.sh, and bench/sound-cost.sh for these benchmarks alone). Skipped when no audio
// device can be opened.
//
// On that private server (QWERTONE_SOUND_SERVER_PID names its process) the server's own time
// counts too ("server_*"), and beside the program plays FluidSynth's own player: the same song
// as a song file, same soundfont, gain and 128-frame period, through FluidSynth's PulseAudio
// driver ("peer_*"). "playing_vs_peer" is the program with the server against the peer with the
// server. firstNoteAfterSilence: how long after the key the null sink takes the first sound of a
// note that follows ten seconds of silence (from the server's monitor of the sink, so at most
// one monitor fragment, 1.3 ms, late).

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "engine/Clock.h"
#include "ports/FluidSynthOutput.h"
#include "engine/QueuePlayer.h"
#include "smf/SmfWriter.h"
#include "support/ChildProgram.h"
#include "support/PulseServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

/// The processor time of another process so far, in seconds; 0 when it cannot be read.
double cpuSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    // After the name: state, then 10 fields before utime and stime (fields 14 and 15).
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    for (int i = 0; i < 11; ++i) {
        fields >> f;
    }
    double utime = 0;
    double stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The private sound server's process, when the benchmark runs on one.
std::optional<pid_t> soundServer()
{
    const char* pid = std::getenv("QWERTONE_SOUND_SERVER_PID");
    if (pid == nullptr || *pid == '\0') {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::atoi(pid));
}

/// Shares of one core over `wall` while `during` runs: this process's and, when known, another's.
struct Shares {
    double self = 0;
    double other = 0;
};
template <typename F> Shares coreShares(std::chrono::milliseconds wall, std::optional<pid_t> other, F during)
{
    const double self0 = processCpuSeconds();
    const double other0 = other ? cpuSecondsOf(*other) : 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    during();
    std::this_thread::sleep_until(t0 + wall);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double other1 = other ? cpuSecondsOf(*other) : 0.0;
    return {100.0 * (processCpuSeconds() - self0) / elapsed, 100.0 * (other1 - other0) / elapsed};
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
std::vector<SongEvent> song()
{
    std::vector<SongEvent> events;
    for (int i = 0; i < 80; ++i) {
        const int32_t t = i * 200;
        const int note = 60 + (i * 5) % 12;
        events.push_back({t, packMessage(0x90, note, 90)});
        events.push_back({t + 180, packMessage(0x80, note, 0)});
        if (i % 2 == 0) {
            events.push_back({t, packMessage(0x99, 36, 100)});
            events.push_back({t + 100, packMessage(0x89, 36, 0)});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    return events;
}

/// The song as a song file, as Save writes it (one tick is one millisecond).
std::string writeSongFile()
{
    ProgramState program;
    program.quarterMs = 8 * 50;
    program.stepsPerMeasure = 32;
    for (const SongEvent& e : song()) {
        program.songEvents.push(e);
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qwertone-bench-" + std::to_string(getpid()) + "-song.mid")).string();
    const std::vector<uint8_t> bytes = encodeSong(program);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

/// FluidSynth's own player playing `midi` with `soundfont` on the PulseAudio server, as the
/// program plays: 48 kHz, gain 0.4, 128-frame periods. Shares of a core over 10 s of the song.
std::optional<Shares> peerPlaying(const std::string& soundfont, const std::string& midi, pid_t server)
{
#ifndef QWERTONE_FLUIDSYNTH_PROGRAM
    (void)soundfont;
    (void)midi;
    (void)server;
    return std::nullopt;
#else
    const pid_t pid = test::startProgram(QWERTONE_FLUIDSYNTH_PROGRAM,
                                         {"-n", "-i", "-q", "-a", "pulseaudio", "-g", "0.4", "-r", "48000", "-o",
                                          "audio.period-size=128", "-o", "audio.periods=2", soundfont, midi},
                                         test::environmentWithout({}), "/dev/null", "/dev/null");
    if (pid <= 0) {
        return std::nullopt;
    }
    // Past the soundfont's load and the first notes' samples, as for the program.
    std::this_thread::sleep_for(1s);
    const double peer0 = cpuSecondsOf(pid);
    const double server0 = cpuSecondsOf(server);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(10s);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Shares shares{100.0 * (cpuSecondsOf(pid) - peer0) / elapsed,
                        100.0 * (cpuSecondsOf(server) - server0) / elapsed};
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return shares;
#endif
}

void synthCpu(benchmark::State& state)
{
    const std::optional<pid_t> server = soundServer();
    for (auto _ : state) {
        SynthPlayer sp;
        if (sp.player->beginMidi(24000) != 1) {
            state.SkipWithError(("no audio device: " + sp.synth->lastError()).c_str());
            return;
        }
        // Settle after opening (the first buffers, the soundfont's first samples). A null sink
        // that had nothing to play takes its first stream at the pace of its idle wake-ups, about
        // two seconds, before it asks for sound as often as the stream wants.
        std::this_thread::sleep_for(3s);
        const Shares idle = coreShares(10s, server, [] {});
        const int64_t underruns = sp.synth->underruns();
        const Shares playing = coreShares(10s, server, [&] {
            for (const SongEvent& e : song()) {
                sp.player->addMidi(e.time, e.msg);
            }
            sp.player->playMidi();
        });
        sp.player->stopMidi();
        // After the last note: the tails die away, then the synthesizer should cost nothing again.
        std::this_thread::sleep_for(5s);
        const Shares idleAfter = coreShares(10s, server, [] {});
        state.counters["idle_pct"] = idle.self;
        state.counters["playing_pct"] = playing.self;
        state.counters["idle_after_pct"] = idleAfter.self;
        state.counters["latency_ms"] = sp.synth->latencyMs();
        state.counters["underruns_playing"] = static_cast<double>(sp.synth->underruns() - underruns);
        const std::string soundfont = sp.synth->soundfontPath();
        sp.player->exitMidi();
        if (!server) {
            continue;
        }
        state.counters["server_idle_pct"] = idle.other;
        state.counters["server_playing_pct"] = playing.other;
        state.counters["server_idle_after_pct"] = idleAfter.other;
        state.counters["with_server_idle_pct"] = idle.self + idle.other;
        state.counters["with_server_idle_after_pct"] = idleAfter.self + idleAfter.other;
        state.counters["with_server_playing_pct"] = playing.self + playing.other;
        const std::string midi = writeSongFile();
        const std::optional<Shares> peer = peerPlaying(soundfont, midi, *server);
        std::filesystem::remove(midi);
        if (peer) {
            state.counters["peer_playing_pct"] = peer->self;
            state.counters["peer_server_playing_pct"] = peer->other;
            state.counters["playing_vs_peer"] = (playing.self + playing.other) / (peer->self + peer->other);
        }
    }
}

BENCHMARK(synthCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

/// When the first fragment of the monitor louder than -60 dBFS arrived after `since`; waits up
/// to `patience` for it.
std::optional<std::chrono::steady_clock::time_point> firstSoundAfter(const test::MonitorRecorder& monitor,
                                                                      std::chrono::steady_clock::time_point since,
                                                                      std::chrono::seconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    size_t fragment = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (const size_t n = monitor.fragments(); fragment < n; ++fragment) {
            if (monitor.arrival(fragment) <= since) {
                continue;
            }
            const size_t start = fragment * test::MonitorRecorder::kFragment;
            if (monitor.firstAbove(0.001f, start, start + test::MonitorRecorder::kFragment)) {
                return monitor.arrival(fragment);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

void firstNoteAfterSilence(benchmark::State& state)
{
    if (!soundServer()) {
        state.SkipWithError("no private sound server: run it through bench/sound-cost.sh");
        return;
    }
    for (auto _ : state) {
        FluidSynthOutput synth;
        if (!synth.open() || synth.driverName() != "pulseaudio") {
            state.SkipWithError("the synthesizer did not open on PulseAudio");
            return;
        }
        const test::MonitorRecorder monitor({}, 60);
        if (!monitor.ok()) {
            state.SkipWithError("the sink's monitor could not be recorded");
            return;
        }
        std::vector<double> lateMs;
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(10s);
            const auto key = std::chrono::steady_clock::now();
            synth.send(0x99, 38, 120); // a snare: it starts loud at once
            const auto heard = firstSoundAfter(monitor, key, 5s);
            synth.send(0x89, 38, 0);
            if (!heard) {
                state.SkipWithError("the note was not heard");
                return;
            }
            lateMs.push_back(std::chrono::duration<double, std::milli>(*heard - key).count());
        }
        std::sort(lateMs.begin(), lateMs.end());
        state.counters["median_ms"] = lateMs[lateMs.size() / 2];
        state.counters["worst_ms"] = lateMs.back();
        state.counters["period_ms"] = 128.0 / 48.0;
        state.counters["latency_ms"] = synth.latencyMs();
    }
}

BENCHMARK(firstNoteAfterSilence)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace qw

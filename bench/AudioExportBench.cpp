// Exporting a full song (12000 events, five minutes) as audio, as a multiple of real time
// ("x_real_time"): the rendering alone, the export to a WAV and a FLAC file, and beside them
// the same song and soundfont rendered by FluidSynth's own command-line renderer
// (`fluidsynth -F`) into a WAV file. Each counts from nothing to the finished sound, soundfont
// loading included.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "render/AudioExport.h"
#include "smf/SmfWriter.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The benchmarks build their song with fullSong, check for the soundfont before the timed loop,
// and afterwards hand the length of the sound to countRealTime, which turns it into the counters
// to compare. That length comes from the renderer's frame count, from the export's result, or, for
// the separate program, from the sound file it wrote. Building the song and encoding the MIDI file
// stay outside the loops and are not timed.
extern char** environ;

namespace {

constexpr const char* kSmallSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

/// Five minutes of a band: a piano chord, a bass note, two flute notes and two drum hits on
/// every beat of 400 ms; 16 events a beat, 12000 in all.
qw::SongSnapshot fullSong()
{
    qw::SongSnapshot song;
    song.patches[1] = 33; // finger bass
    song.patches[2] = 73; // flute
    const auto note = [&song](int channel, int key, int32_t on, int32_t length) {
        song.events.push_back({on, qw::packMessage(0x90 + channel, key, 96)});
        song.events.push_back({on + length, qw::packMessage(0x80 + channel, key, 0)});
    };
    constexpr int kRoots[] = {48, 53, 55, 50};
    for (int beat = 0; beat < 12000 / 16; ++beat) {
        const int32_t t = beat * 400;
        // The root changes every four beats and comes round after sixteen: beats 0 to 3 take 48,
        // beats 4 to 7 take 53, beat 16 takes 48 again.
        const int root = kRoots[(beat / 4) % 4];
        for (int step : {0, 4, 7}) {
            note(0, root + 12 + step, t, 380);
        }
        note(1, root - 12, t, 350);
        note(2, root + 24 + (beat * 5) % 12, t, 180);
        // Both flute notes can fall on the same key, as on beat 0; the first ends at t + 180,
        // before this one starts at t + 200, so its release cannot cut this one short.
        note(2, root + 24 + (beat * 7) % 12, t + 200, 180);
        note(9, 42, t, 100);
        note(9, beat % 2 == 0 ? 36 : 38, t, 100);
    }
    // Each note pushes its release right after its start, so the list is out of time order until
    // here. Being stable, the sort keeps events of equal time in the order they were pushed.
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const qw::SongEvent& a, const qw::SongEvent& b) { return a.time < b.time; });
    return song;
}

std::string benchPath(const std::string& name)
{
    // The process id keeps the files of two benchmark runs at the same time apart.
    return (std::filesystem::temp_directory_path() / ("qwertone-bench-" + std::to_string(getpid()) + "-" + name))
        .string();
}

double secondsIn(const std::string& soundFile)
{
    // libsndfile wants the format field zero before it opens a file for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(soundFile.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        return 0.0;
    }
    sf_close(f);
    return static_cast<double>(info.frames) / info.samplerate;
}

void countRealTime(benchmark::State& state, double soundSeconds)
{
    // kIsRate divides by the elapsed time: 300 s of sound in each of 10 iterations that take 20 s
    // together gives 3000 / 20 = 150.
    state.counters["x_real_time"] =
        benchmark::Counter(soundSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["sound_s"] = soundSeconds;
}

bool haveSoundfont(benchmark::State& state)
{
    // SkipWithError does not leave the benchmark function, so callers must return on false.
    if (!std::filesystem::exists(kSmallSoundfont)) {
        state.SkipWithError("the TimGM6mb soundfont is not installed");
        return false;
    }
    return true;
}

void BM_RenderSong(benchmark::State& state)
{
    if (!haveSoundfont(state)) {
        return;
    }
    const qw::SongSnapshot song = fullSong();
    int64_t frames = 0;
    for (auto _ : state) {
        const qw::RenderResult r = qw::renderSong(song, {.soundfont = kSmallSoundfont}, [](const float* s, int) {
            benchmark::DoNotOptimize(s);
            return true;
        });
        frames = r.frames;
    }
    // The division must use the sample rate renderSong works at; no rate is passed to it above.
    countRealTime(state, static_cast<double>(frames) / 44100);
}
BENCHMARK(BM_RenderSong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportAudio(benchmark::State& state, const char* name)
{
    if (!haveSoundfont(state)) {
        return;
    }
    const qw::SongSnapshot song = fullSong();
    const std::string path = benchPath(name);
    double seconds = 0.0;
    for (auto _ : state) {
        const qw::ExportResult r = qw::exportAudio(song, path, {.soundfont = kSmallSoundfont});
        if (r.outcome != qw::ExportOutcome::Done) {
            state.SkipWithError(r.message.c_str());
            break;
        }
        seconds = r.seconds;
    }
    // Reached after a failed export too; removing a file that does not exist is no error.
    std::filesystem::remove(path);
    countRealTime(state, seconds);
}
BENCHMARK_CAPTURE(BM_ExportAudio, wav, "song.wav")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportAudio, flac, "song.flac")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same song as a song file, as Save writes it, rendered by `fluidsynth -F` with the same
// soundfont, gain and sample rate.
void BM_FluidSynthFastRender(benchmark::State& state)
{
#ifndef QWERTONE_FLUIDSYNTH_PROGRAM
    state.SkipWithError("the fluidsynth program was not found");
#else
    if (!haveSoundfont(state)) {
        return;
    }
    const qw::SongSnapshot song = fullSong();
    qw::ProgramState program;
    // 400 ms, the length of a beat in fullSong.
    program.quarterMs = 8 * 50;
    program.stepsPerMeasure = 32;
    for (const qw::SongEvent& e : song.events) {
        program.songEvents.push(e);
    }
    std::copy(song.patches.begin(), song.patches.end(), program.patches.begin());
    const std::string midi = benchPath("song.mid");
    const std::string wav = benchPath("fluidsynth.wav");
    {
        const std::vector<uint8_t> bytes = qw::encodeSong(program);
        // The stream is a temporary, closed at the end of this statement, so the whole file is
        // written before the child process reads it.
        std::ofstream(midi, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> args{QWERTONE_FLUIDSYNTH_PROGRAM,
                                  "-n",
                                  "-i",
                                  "-q",
                                  "-g",
                                  "0.4",
                                  "-r",
                                  "44100",
                                  "-T",
                                  "wav",
                                  "-O",
                                  "s16",
                                  "-F",
                                  wav,
                                  kSmallSoundfont,
                                  midi};
    // These pointers lead into the strings of args, which must neither change nor go away while
    // argv is in use.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        // posix_spawn does not search PATH, so argv[0] must be the program's path. The wait keeps
        // the child's whole run inside the timed iteration, and status is read only once waitpid
        // has filled it.
        if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    countRealTime(state, secondsIn(wav));
    std::filesystem::remove(midi);
    std::filesystem::remove(wav);
#endif
}
// The child's work does not count as CPU time of this process, so the rate must come from
// wall-clock time.
BENCHMARK(BM_FluidSynthFastRender)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Writing and reading a full song (12000 events), in events per second: in
// memory, and through a file as Save and Open do it.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/SmfWriter.h"
#include "smf/SongFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

/// A full song at the program's start-up tempo and meter.
struct Song {
    qw::ProgramState state;
    Song()
    {
        state.quarterMs = 8 * 50;
        state.stepsPerMeasure = 32;
    }
};

void fillFullSong(Song& f)
{
    f.state.songEvents.clear();
    for (int i = 0; i < qw::kSongCapacity; ++i) {
        const int status = (i % 3 == 2 ? 0xE0 : i % 2 == 0 ? 0x90 : 0x80) + i % 16;
        f.state.songEvents.push({i * 37, qw::packMessage(status, 40 + i % 40, i % 128)});
    }
}

std::string benchFile()
{
    return (std::filesystem::temp_directory_path() / ("qwertone-bench-" + std::to_string(getpid()) + ".mid")).string();
}

void countEvents(benchmark::State& state)
{
    state.counters["events"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * qw::kSongCapacity, benchmark::Counter::kIsRate);
}

void BM_EncodeSong(benchmark::State& state)
{
    Song f;
    fillFullSong(f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::encodeSong(f.state));
    }
    countEvents(state);
}
BENCHMARK(BM_EncodeSong);

void BM_LoadSongBytes(benchmark::State& state)
{
    Song f;
    fillFullSong(f);
    const std::vector<uint8_t> bytes = qw::encodeSong(f.state);
    const qw::SongFileContents start = qw::currentSongSettings(f.state);
    for (auto _ : state) {
        const qw::SongFileRead read = qw::readSongBytes(bytes.data(), bytes.size(), start);
        if (!read.song) {
            state.SkipWithError("the song did not read");
            break;
        }
    }
    countEvents(state);
}
BENCHMARK(BM_LoadSongBytes);

// Includes creating, syncing to disk and renaming the file.
void BM_SaveSong(benchmark::State& state)
{
    Song f;
    fillFullSong(f);
    const std::string path = benchFile();
    for (auto _ : state) {
        if (!qw::writeSongFile(f.state, path)) {
            state.SkipWithError("the song could not be saved");
            break;
        }
    }
    std::filesystem::remove(path);
    countEvents(state);
}
BENCHMARK(BM_SaveSong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSong(benchmark::State& state)
{
    Song f;
    fillFullSong(f);
    const std::string path = benchFile();
    if (!qw::writeSongFile(f.state, path)) {
        state.SkipWithError("the song could not be saved");
        return;
    }
    const qw::SongFileContents start = qw::currentSongSettings(f.state);
    for (auto _ : state) {
        const qw::SongFileRead read = qw::readSongFile(path, start);
        if (!read.song) {
            state.SkipWithError("the song did not read");
            break;
        }
    }
    std::filesystem::remove(path);
    countEvents(state);
}
BENCHMARK(BM_LoadSong)->UseRealTime();

} // namespace

// Writing and reading a song of 12000 and of 1,000,000 events, in events per
// second: in memory, and through a file as Save and Open do it; and the memory
// an opened song holds per event beyond the event itself.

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

void fillSong(Song& f, int events)
{
    f.state.songEvents.clear();
    for (int i = 0; i < events; ++i) {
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
    state.counters["events"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsRate);
}

void BM_EncodeSong(benchmark::State& state)
{
    Song f;
    fillSong(f, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(qw::encodeSong(f.state));
    }
    countEvents(state);
}
BENCHMARK(BM_EncodeSong)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LoadSongBytes(benchmark::State& state)
{
    Song f;
    fillSong(f, static_cast<int>(state.range(0)));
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
BENCHMARK(BM_LoadSongBytes)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Includes creating, syncing to disk and renaming the file.
void BM_SaveSong(benchmark::State& state)
{
    Song f;
    fillSong(f, static_cast<int>(state.range(0)));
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
BENCHMARK(BM_SaveSong)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open as the program does it, file to song; the counter is the bytes the song's lists hold per
// event beyond the event itself.
void BM_LoadSong(benchmark::State& state)
{
    Song f;
    fillSong(f, static_cast<int>(state.range(0)));
    const std::string path = benchFile();
    if (!qw::writeSongFile(f.state, path)) {
        state.SkipWithError("the song could not be saved");
        return;
    }
    const qw::SongFileContents start = qw::currentSongSettings(f.state);
    Song opened;
    for (auto _ : state) {
        const qw::SongFileRead read = qw::readSongFile(path, start);
        if (!read.song) {
            state.SkipWithError("the song did not read");
            break;
        }
        qw::applySongFile(opened.state, *read.song);
    }
    std::filesystem::remove(path);
    countEvents(state);
    const std::size_t held = opened.state.songEvents.storageBytes() + opened.state.scratchEvents.storageBytes();
    state.counters["bytesPerEventBeyond"] =
        static_cast<double>(held) / static_cast<double>(state.range(0)) - static_cast<double>(sizeof(qw::SongEvent));
}
BENCHMARK(BM_LoadSong)->Arg(12000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

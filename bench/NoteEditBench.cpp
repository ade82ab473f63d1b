// Editing single notes: one step of a drag on a full song (the edit and the redraw of the
// roll), which must stay within 4 ms, and quantizing a track of a million events, which must
// stay within 200 ms.

#include "commands/EditNotes.h"
#include "model/PackedMsg.h"
#include "roll/Quantize.h"
#include "roll/TrackNotes.h"
#include "support/Fakes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace qw {
namespace {

/// `count` events of notes on track 1, a note every 80 ms, a little off the grid.
std::vector<SongEvent> noteEvents(int count)
{
    std::vector<SongEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count / 2; ++i) {
        const int32_t t = i * 80 + (i * 7) % 23;
        const int note = 36 + (i * 5) % 48;
        events.push_back({t, packMessage(0x90, note, 100)});
        events.push_back({t + 150 + (i % 6) * 50, packMessage(0x80, note, 0)});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
    return events;
}

void BM_DragStepOnFullSong(benchmark::State& st)
{
    test::Fixture f;
    f.setSong(noteEvents(12000));
    // A handful of notes in the middle of the song are selected and dragged.
    selectNotes(f.ctx, {3000, 3001, 3002, 3003});
    NoteDrag drag(f.ctx, NoteDrag::Kind::Move, -1, 0, 0);
    int step = 0;
    for (auto _ : st) {
        ++step;
        drag.moveTo(step % 16, step % 5, false);
        benchmark::DoNotOptimize(f.state.songEvents.count());
    }
}
BENCHMARK(BM_DragStepOnFullSong)->Unit(benchmark::kMillisecond);

void BM_QuantizeMillionEventTrack(benchmark::State& st)
{
    const std::vector<SongEvent> events = noteEvents(1'000'000);
    EventList song;
    EventList work;
    const QuantizeSettings settings{QuantizeGrid::Sixteenth, 80, 20, true};
    for (auto _ : st) {
        st.PauseTiming();
        song.clear();
        for (const SongEvent& e : events) {
            song.push(e);
        }
        st.ResumeTiming();
        std::vector<TrackNote> notes = findNotes(song, 0);
        quantizeNotes(notes, {}, settings, 400);
        benchmark::DoNotOptimize(writeNotes(song, work, 0, notes));
    }
}
BENCHMARK(BM_QuantizeMillionEventTrack)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qw

/*
 * Merges a time-ordered run of events into the song in one linear pass, and sets the song's
 * starting values. The merged list grows in scratchEvents and goes to the song only once complete,
 * so a failed allocation leaves the song untouched.
 */
#include "model/Song.h"

#include "model/ProgramState.h"

#include <new>

namespace qw {

bool mergeClipboard(ProgramState& state)
{
    return mergeEvents(state, state.clipEvents.begin(), state.clipEvents.end());
}

bool mergeEvents(ProgramState& state, const SongEvent* first, const SongEvent* last)
{
    const EventList& song = state.songEvents;
    const SongEvent* clip = first;
    EventList& work = state.scratchEvents;
    const int n = song.count();
    const auto m = static_cast<int>(last - first);
    work.clear();
    try {
        // Room for both inputs is reserved inside the try, because the pushes below have no
        // handler of their own.
        work.reserve(n + m);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int i = 0;
    int j = 0;
    while (i < n && j < m) {
        // Strictly less: on equal times the added event goes first.
        if (song[i].time < clip[j].time) {
            work.push(song[i++]);
        } else {
            work.push(clip[j++]);
        }
    }
    while (i < n) {
        work.push(song[i++]);
    }
    while (j < m) {
        work.push(clip[j++]);
    }
    state.songEvents.takeFrom(work);
    return true;
}

void applySongDefaults(ProgramState& state)
{
    state.stepsPerMeasure = 32;
    state.songFileName = "noname.mid";
    state.velocity = 96;
    state.curTrack = 0;
    state.quarterMs = 8 * 50; // 50 ms a step
}

} // namespace qw

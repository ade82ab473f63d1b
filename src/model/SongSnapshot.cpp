#include "model/SongSnapshot.h"

#include "model/ProgramState.h"

#include <algorithm>

namespace qw {

SongSnapshot takeSnapshot(const ProgramState& state)
{
    SongSnapshot s;
    // Built from the range, so the vector's storage is exactly the events in use.
    s.events.assign(state.songEvents.begin(), state.songEvents.end());
    std::copy_n(state.patches.begin(), s.patches.size(), s.patches.begin());
    s.stepsPerMeasure = state.stepsPerMeasure;
    s.tempo = state.tempo;
    return s;
}

void putSong(ProgramState& state, std::span<const SongEvent> events, const std::array<int16_t, 16>& patches,
             int16_t tempo, std::optional<int16_t> stepsPerMeasure)
{
    state.songEvents.clear();
    for (const SongEvent& e : events) {
        state.songEvents.push(e);
    }
    std::copy(patches.begin(), patches.end(), state.patches.begin());
    state.tempo = tempo;
    if (stepsPerMeasure) {
        state.stepsPerMeasure = *stepsPerMeasure;
    }
}

bool matchesSnapshot(const ProgramState& state, const SongSnapshot& snapshot)
{
    return state.stepsPerMeasure == snapshot.stepsPerMeasure && state.tempo == snapshot.tempo &&
           std::equal(snapshot.patches.begin(), snapshot.patches.end(), state.patches.begin()) &&
           std::equal(state.songEvents.begin(), state.songEvents.end(), snapshot.events.begin(), snapshot.events.end());
}

} // namespace qw

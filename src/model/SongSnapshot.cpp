#include "model/SongSnapshot.h"

#include "model/ProgramState.h"

#include <algorithm>

namespace qw {

TrackNames namesOf(const SongSnapshot& snapshot)
{
    TrackNames names{};
    std::copy_n(snapshot.names.begin(), std::min(snapshot.names.size(), names.size()), names.begin());
    return names;
}

SongSnapshot takeSnapshot(const ProgramState& state)
{
    SongSnapshot s;
    // Built from the range, so the vector's storage is exactly the events in use.
    s.events.assign(state.songEvents.begin(), state.songEvents.end());
    std::copy_n(state.patches.begin(), s.patches.size(), s.patches.begin());
    s.stepsPerMeasure = state.stepsPerMeasure;
    s.stepsPerBeat = state.stepsPerBeat;
    s.quarterMs = state.quarterMs;
    if (std::any_of(state.trackNames.begin(), state.trackNames.end(), [](const std::string& n) { return !n.empty(); })) {
        s.names.assign(state.trackNames.begin(), state.trackNames.end());
    }
    return s;
}

void restoreSnapshot(ProgramState& state, const SongSnapshot& snapshot)
{
    state.songEvents.clear();
    for (const SongEvent& e : snapshot.events) {
        state.songEvents.push(e);
    }
    std::copy(snapshot.patches.begin(), snapshot.patches.end(), state.patches.begin());
    state.stepsPerMeasure = snapshot.stepsPerMeasure;
    state.stepsPerBeat = snapshot.stepsPerBeat;
    state.quarterMs = snapshot.quarterMs;
    state.trackNames = namesOf(snapshot);
}

bool matchesSnapshot(const ProgramState& state, const SongSnapshot& snapshot)
{
    return state.stepsPerMeasure == snapshot.stepsPerMeasure && state.stepsPerBeat == snapshot.stepsPerBeat &&
           state.quarterMs == snapshot.quarterMs && state.trackNames == namesOf(snapshot) &&
           std::equal(snapshot.patches.begin(), snapshot.patches.end(), state.patches.begin()) &&
           std::equal(state.songEvents.begin(), state.songEvents.end(), snapshot.events.begin(), snapshot.events.end());
}

} // namespace qw

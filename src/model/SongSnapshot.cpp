/*
 * Copies the song's state out of the program, puts it back and compares the two. The settings
 * functions handle everything but the events, and the snapshot functions build on them by adding
 * the event list. Names are stored as an empty list when no track has one, so reading them goes
 * through namesOf, which restores the full array.
 */
#include "model/SongSnapshot.h"

#include "model/ProgramState.h"

#include <algorithm>

namespace qw {

TrackNames namesOf(const SongSnapshot& snapshot)
{
    // Starts as all empty strings, so a snapshot without names yields a full set of unnamed
    // tracks; the smaller size bounds the copy.
    TrackNames names{};
    std::copy_n(snapshot.names.begin(), std::min(snapshot.names.size(), names.size()), names.begin());
    return names;
}

SongSnapshot takeSettings(const ProgramState& state)
{
    SongSnapshot s;
    std::copy_n(state.patches.begin(), s.patches.size(), s.patches.begin());
    s.stepsPerMeasure = state.stepsPerMeasure;
    s.stepsPerBeat = state.stepsPerBeat;
    s.quarterMs = state.quarterMs;
    // One named track is enough to store the whole array, which keeps each name's index equal to
    // its track number.
    if (std::any_of(state.trackNames.begin(), state.trackNames.end(), [](const std::string& n) { return !n.empty(); })) {
        s.names.assign(state.trackNames.begin(), state.trackNames.end());
    }
    return s;
}

SongSnapshot takeSnapshot(const ProgramState& state)
{
    SongSnapshot s = takeSettings(state);
    // Built from the range, so the vector's storage is exactly the events in use.
    s.events.assign(state.songEvents.begin(), state.songEvents.end());
    return s;
}

void restoreSettings(ProgramState& state, const SongSnapshot& snapshot)
{
    std::copy(snapshot.patches.begin(), snapshot.patches.end(), state.patches.begin());
    state.stepsPerMeasure = snapshot.stepsPerMeasure;
    state.stepsPerBeat = snapshot.stepsPerBeat;
    state.quarterMs = snapshot.quarterMs;
    state.trackNames = namesOf(snapshot);
}

void putSong(ProgramState& state, std::span<const SongEvent> events, const std::array<int16_t, 16>& patches,
             int32_t quarterMs, const TrackNames& names, std::optional<SongMeter> meter,
             const TrackSwitches* switches)
{
    // Copied before the song is touched: when memory runs out, the song is as it was.
    std::vector<SongEvent> copy(events.begin(), events.end());
    // The old events end up in the local vector and are freed on return.
    state.songEvents.events().swap(copy);
    std::copy(patches.begin(), patches.end(), state.patches.begin());
    state.quarterMs = quarterMs;
    state.trackNames = names;
    if (meter) {
        state.stepsPerMeasure = meter->stepsPerMeasure;
        state.stepsPerBeat = meter->stepsPerBeat;
    }
    if (switches != nullptr) {
        state.trackSwitches = *switches;
    }
}

bool matchesSettings(const ProgramState& state, const SongSnapshot& snapshot)
{
    // Names are compared in expanded form, since an empty list and an array of empty strings mean
    // the same.
    return state.stepsPerMeasure == snapshot.stepsPerMeasure && state.stepsPerBeat == snapshot.stepsPerBeat &&
           state.quarterMs == snapshot.quarterMs && state.trackNames == namesOf(snapshot) &&
           std::equal(snapshot.patches.begin(), snapshot.patches.end(), state.patches.begin());
}

bool matchesSnapshot(const ProgramState& state, const SongSnapshot& snapshot)
{
    // Settings are compared first, which can spare the walk over the events. Giving both end
    // iterators makes differing event counts a mismatch, even when one list begins with the other.
    return matchesSettings(state, snapshot) &&
           std::equal(state.songEvents.begin(), state.songEvents.end(), snapshot.events.begin(), snapshot.events.end());
}

} // namespace qw

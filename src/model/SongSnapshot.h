#pragma once

#include "model/EventList.h"
#include "model/TrackMix.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qw {

struct ProgramState;

/// What a save writes but Mute and Solo: the song's events, the patch and the name of each of
/// the sixteen tracks, the meter and the tempo. Only the events in use are kept.
/// A copy, so that an undo step keeps it and a rendering on another thread
/// plays it while the song stays editable.
struct SongSnapshot {
    std::vector<SongEvent> events;
    std::array<int16_t, 16> patches{};
    int16_t stepsPerMeasure = 0;
    int16_t stepsPerBeat = 0;
    int32_t quarterMs = 0;
    /// The sixteen tracks' names; empty when no track has one, as in most songs.
    std::vector<std::string> names;

    friend bool operator==(const SongSnapshot&, const SongSnapshot&) = default;
};

/// A meter as the grid holds it.
struct SongMeter {
    int16_t stepsPerMeasure = 0;
    int16_t stepsPerBeat = 0;
};

/// The tracks' names that the snapshot keeps.
TrackNames namesOf(const SongSnapshot& snapshot);
/// The song, the patches, the names, the meter and the tempo as they stand now; the events
/// vector holds exactly the events in use.
SongSnapshot takeSnapshot(const ProgramState& state);

/// Puts a song into the program: its events, the patch and the name of each track and its
/// tempo; its meter when there is one (a song file without a time signature keeps the meter
/// in use), and Mute and Solo when given (an undo step leaves them as they are). An undo step,
/// a song file and a recovered song all go in through here.
void putSong(ProgramState& state, std::span<const SongEvent> events, const std::array<int16_t, 16>& patches,
             int32_t quarterMs, const TrackNames& names, std::optional<SongMeter> meter,
             const TrackSwitches* switches);

/// All that takeSnapshot keeps but the events (which stay empty), restored and compared
/// without them: what an undo step keeps besides the events it changed.
SongSnapshot takeSettings(const ProgramState& state);
void restoreSettings(ProgramState& state, const SongSnapshot& snapshot);
bool matchesSettings(const ProgramState& state, const SongSnapshot& snapshot);

/// True when the song, the patches, the meter and the tempo equal the snapshot's.
bool matchesSnapshot(const ProgramState& state, const SongSnapshot& snapshot);

} // namespace qw

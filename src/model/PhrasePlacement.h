#pragma once

#include "model/EventList.h"
#include "model/RecentPlaying.h"

#include <cstdint>
#include <vector>

namespace qw {

/// A phrase made into song events on one channel.
struct PlacedPhrase {
    std::vector<SongEvent> events; ///< in time order
    int notes = 0;                 ///< note ons among them
};

/// The song events of a phrase on `channel`, with the velocities as played. Played over a
/// playback, each message stands at the song time it sounded with (a loop's passes folded back
/// into the loop); played while nothing played, the phrase begins at `restStart` with the spacing
/// as played. Every note and sustain pedal gets its end: one still held where the phrase ends ends
/// there, and one held across a loop point ends at the loop's end. Two notes of one number that
/// overlap once on one channel become two notes one after the other.
PlacedPhrase placePhrase(const PlayedPhrase& phrase, int channel, int32_t restStart);

} // namespace qw

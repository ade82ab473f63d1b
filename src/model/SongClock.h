#pragma once

#include <cstdint>

namespace qw {

/// How the engine's clock maps onto the song during one playback: first `countIn` ms of clicks,
/// then the song from `songStart`, starting over every `passLength` ms when it loops.
struct SongClock {
    int32_t countIn = 0;
    int32_t songStart = 0;
    int32_t passLength = 0; ///< 0: the song plays once
};

/// The song time that sounds when the engine's timer reads `engineTime`: where the position line
/// goes and what a captured message's time is. A time within the count-in gives the song's start.
int32_t songTimeAt(const SongClock& clock, int32_t engineTime);

} // namespace qw

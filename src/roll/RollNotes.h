#pragma once

#include "model/EventList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qw {

/// A note as the roll draws it, or a pitch-wheel mark.
struct RollNote {
    int32_t on = 0;       ///< song time of its start, in ms
    int32_t off = 0;      ///< song time of its end; an unended note ends with the song's last event
    uint8_t key = 0;      ///< the note number; for a pitch-wheel mark, the high part of the bend
    uint8_t velocity = 0; ///< 1..127; 0 for a pitch-wheel mark
    bool bend = false;    ///< a pitch-wheel mark, else a note

    friend bool operator==(const RollNote&, const RollNote&) = default;
};

/// The notes of every track of a song, each track's in order of their start, so that the roll
/// finds those of any stretch of time without reading the rest of the song.
class RollNotes {
public:
    static constexpr int kTracks = 16;

    /// Reads the notes and pitch-wheel marks of events [first, last), which are in time order.
    /// A note on ends at the first later event of its track whose first data byte is its note,
    /// whatever that event is; a note on of velocity 0 is none.
    void build(const SongEvent* first, const SongEvent* last);

    std::span<const RollNote> track(int track) const { return tracks_[static_cast<std::size_t>(track)]; }
    /// Index in track(track) of the first note that ends at `time` or later; every note
    /// before it has ended by then.
    std::size_t firstEndingFrom(int track, int32_t time) const;
    /// Time of the song's last event; 0 for an empty song.
    int32_t lastTime() const { return lastTime_; }

private:
    std::array<std::vector<RollNote>, kTracks> tracks_;
    /// Per track, the latest end of its notes up to each index: never decreasing, so that the
    /// first note still sounding at a time is found by a binary search.
    std::array<std::vector<int32_t>, kTracks> reach_;
    int32_t lastTime_ = 0;
};

} // namespace qw

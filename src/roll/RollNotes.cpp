/*
 * Turns a time-ordered run of packed MIDI events into one list of notes and pitch-wheel marks per
 * track. A first pass pairs starts with ends; a second records the running latest end, which
 * firstEndingFrom searches. Lookups therefore reflect the last build.
 */
#include "roll/RollNotes.h"

#include "model/PackedMsg.h"

#include <algorithm>

namespace qw {

namespace {

constexpr uint32_t kNoNote = UINT32_MAX;

} // namespace

void RollNotes::build(const SongEvent* first, const SongEvent* last)
{
    for (auto& t : tracks_) {
        t.clear();
    }
    lastTime_ = first == last ? 0 : (last - 1)->time;
    // Per track and first data byte, the index of the note that the next such event ends.
    std::array<std::array<uint32_t, 256>, kTracks> open{};
    for (auto& o : open) {
        o.fill(kNoNote);
    }
    for (const SongEvent* e = first; e != last; ++e) {
        const packedMsg m = e->msg;
        if (m < 0) {
            continue; // not well formed: draws nothing and ends nothing
        }
        const auto channel = static_cast<std::size_t>(m & 15);
        const auto data1 = static_cast<std::size_t>((m >> 8) & 0xFF);
        std::vector<RollNote>& notes = tracks_[channel];
        uint32_t& pending = open[channel][data1];
        // Ending comes before starting, so one note on can close the sounding note of its key and
        // open the next at the same time.
        if (pending != kNoNote) {
            notes[pending].off = e->time;
            pending = kNoNote;
        }
        const int command = m & 0xF0;
        // In a three-byte message, 0x003C90 has velocity 0 and starts nothing; 0x013C90 has
        // velocity 1 and passes.
        if (command == kNoteOn && m >= 0x10000 && data1 < 128) {
            pending = static_cast<uint32_t>(notes.size());
            notes.push_back({e->time, lastTime_, static_cast<uint8_t>(data1),
                             static_cast<uint8_t>(std::min((m >> 16) & 0xFF, 127)), false});
        } else if (command == kPitchWheel) {
            notes.push_back({e->time, e->time, static_cast<uint8_t>(std::min((m >> 16) & 0xFF, 127)), 0, true});
        }
    }
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        std::vector<int32_t>& reach = reach_[t];
        reach.resize(tracks_[t].size());
        int32_t latest = INT32_MIN;
        for (std::size_t i = 0; i < reach.size(); ++i) {
            latest = std::max(latest, tracks_[t][i].off);
            reach[i] = latest;
        }
    }
}

std::size_t RollNotes::firstEndingFrom(int track, int32_t time) const
{
    const std::vector<int32_t>& reach = reach_[static_cast<std::size_t>(track)];
    // Ends 100, 500, 200, 600 give reach 100, 500, 500, 600, so time 300 finds index 1; a time
    // past them all gives the list's size.
    return static_cast<std::size_t>(std::lower_bound(reach.begin(), reach.end(), time) - reach.begin());
}

} // namespace qw

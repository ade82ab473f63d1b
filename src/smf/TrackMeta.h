#pragma once

#include "model/TrackMix.h"

#include <cstdint>
#include <vector>

namespace qw {

class SmfWriter;

/// The program's own sequencer-specific meta event (FF 7F) keeps Mute and Solo:
///   FF 7F 14  7D 51 57  01  f0 f1 ... f15
/// 7D is the manufacturer id for non-commercial use, and "QW" (51 57) after it makes the
/// three-byte id by which the program knows its own event among those of others; 01 is the
/// layout of what follows, one byte per channel: bit 0 Mute, bit 1 Solo.
inline constexpr uint8_t kSequencerId[3] = {0x7D, 0x51, 0x57};
inline constexpr uint8_t kSwitchesLayout = 1;

/// Writes, at time 0, a channel prefix and a track name meta event for every named track, then
/// the Mute and Solo event when any toggle is on. Nothing for a song with neither.
void writeTrackMeta(SmfWriter& w, const TrackNames& names, const TrackSwitches& switches);

/// Picks out of a song file's meta events the names and toggles that writeTrackMeta wrote: a
/// track name at time 0 that a channel prefix at time 0 of the same chunk stands before names
/// that channel; the program's sequencer-specific event sets Mute and Solo. A damaged event of
/// the program's own is passed over.
class TrackMetaReader {
public:
    /// A new track chunk: a channel prefix of the last one no longer applies.
    void startChunk() { prefix_ = -1; }
    /// Whether the meta event is one of those above (taken in, or passed over when damaged);
    /// false for every other event, which the reader deals with itself. `data` holds the
    /// event's bytes after its length.
    bool take(uint8_t type, int64_t tick, const std::vector<uint8_t>& data);
    /// Whether a meta event of `type` may be one that take() wants the bytes of.
    static bool wants(uint8_t type) { return type == 0x03 || type == 0x20 || type == 0x7F; }

    TrackNames names{};
    TrackSwitches switches{};

private:
    int prefix_ = -1;
};

} // namespace qw

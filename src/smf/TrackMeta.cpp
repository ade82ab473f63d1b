/*
 * Stores track names and the Mute and Solo toggles as meta events in a MIDI file and reads them
 * back. The writer pairs each non-empty name with a channel prefix; the reader remembers that
 * prefix between calls to take() until a name uses it. The toggles travel in one event, which is
 * recognised by its leading id bytes.
 */
#include "smf/TrackMeta.h"

#include "smf/SmfWriter.h"

#include <algorithm>
#include <string>

namespace qw {

void writeTrackMeta(SmfWriter& w, const TrackNames& names, const TrackSwitches& switches)
{
    for (int c = 0; c < kTrackCount; ++c) {
        const std::string name = trackNameFrom(names[c]);
        if (name.empty()) {
            continue;
        }
        for (uint8_t b : {0x00, 0xFF, 0x20, 0x01}) {
            w.writeTrackByte(b);
        }
        w.writeTrackByte(static_cast<uint8_t>(c));
        for (uint8_t b : {0x00, 0xFF, 0x03}) {
            w.writeTrackByte(b);
        }
        // The length counts bytes, not characters, and uses the variable-length form.
        w.writeVarLen(static_cast<uint32_t>(name.size()));
        for (char ch : name) {
            w.writeTrackByte(static_cast<uint8_t>(ch));
        }
    }
    if (!switches.any()) {
        return;
    }
    for (uint8_t b : {0x00, 0xFF, 0x7F}) {
        w.writeTrackByte(b);
    }
    // Three id bytes, one layout byte and a flag byte per channel; with 16 channels that is 20, or
    // 0x14.
    w.writeVarLen(sizeof kSequencerId + 1 + kTrackCount);
    for (uint8_t b : kSequencerId) {
        w.writeTrackByte(b);
    }
    w.writeTrackByte(kSwitchesLayout);
    for (int c = 0; c < kTrackCount; ++c) {
        w.writeTrackByte(static_cast<uint8_t>((switches.muted[c] ? 1 : 0) | (switches.soloed[c] ? 2 : 0)));
    }
}

bool TrackMetaReader::take(uint8_t type, int64_t tick, const std::vector<uint8_t>& data)
{
    if (type == 0x20) {
        // A channel prefix anywhere else belongs to events the program does not keep.
        if (tick != 0 || data.size() != 1 || data[0] >= kTrackCount) {
            prefix_ = -1;
            return false;
        }
        prefix_ = data[0];
        return true;
    }
    if (type == 0x03) {
        const int channel = prefix_;
        // A prefix serves one name, even a refused one, so a second name without its own prefix
        // returns false.
        prefix_ = -1;
        if (tick != 0 || channel < 0) {
            return false;
        }
        names[static_cast<size_t>(channel)] = trackNameFrom(std::string(data.begin(), data.end()));
        return true;
    }
    // The size test comes first because std::equal reads three bytes from data.
    if (type != 0x7F || data.size() < sizeof kSequencerId ||
        !std::equal(std::begin(kSequencerId), std::end(kSequencerId), data.begin())) {
        return false;
    }
    // The program's own event: kept only when whole, else passed over as if it were not there.
    if (data.size() != sizeof kSequencerId + 1 + kTrackCount || data[sizeof kSequencerId] != kSwitchesLayout) {
        return true;
    }
    // Flags are decoded into a local copy, so a bad byte halfway through leaves switches as they
    // were.
    TrackSwitches read;
    for (int c = 0; c < kTrackCount; ++c) {
        const uint8_t flags = data[sizeof kSequencerId + 1 + static_cast<size_t>(c)];
        if (flags > 3) {
            return true;
        }
        read.muted[c] = (flags & 1) != 0;
        read.soloed[c] = (flags & 2) != 0;
    }
    switches = read;
    return true;
}

} // namespace qw

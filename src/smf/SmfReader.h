#pragma once

#include "model/EventList.h"
#include "model/TrackMix.h"
#include "smf/TrackMeta.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qw {

class ByteSource;

/// What reading a song file yields: the events of its last track chunk, and the
/// patches, tempo and meter as the file leaves them. The caller fills in the
/// current values first, so that whatever the file does not set stays.
struct SongFileContents {
    std::vector<SongEvent> events;
    std::array<int16_t, 16> patches{};
    int16_t tempo = 0;
    int16_t stepsPerMeasure = 0;
    bool meterRead = false; ///< a time signature was read
    TrackNames names{};     ///< the tracks' names; empty where the file names none
    TrackSwitches switches{};
};

/// Reads a Standard MIDI File by the program's tolerant rules: ticks are taken
/// as milliseconds, notes and pitch-wheel events of the last track chunk are
/// stored, program changes, set-tempo and time signatures of every chunk apply.
class SmfReader {
public:
    SmfReader(ByteSource& source, SongFileContents& contents) : source_(source), out_(contents) {}

    /// Reads the whole file; false on a read failure, which leaves `contents`
    /// partly changed (the caller applies it only after success).
    bool read();

private:
    void readHeaderChunk();
    void readTrackChunk();
    void readEvent();
    void readMetaEvent();
    /// A variable-length quantity of any number of bytes; above 2147483647 it fails.
    int32_t readVarLen();
    uint8_t readByte();
    void skipBytes(int32_t n);

    ByteSource& source_;
    SongFileContents& out_;
    int64_t trackByteCount_ = 0;
    uint8_t runningStatus_ = 0;
    int64_t runningTime_ = 0;
    TrackMetaReader trackMeta_;
};

} // namespace qw

#pragma once

#include "model/EventList.h"
#include "model/Grid.h"
#include "model/TrackMix.h"
#include "smf/TrackMeta.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class ByteSource;

/// What a file held that the song does not keep, and so what a save in the
/// program's own form would drop. All zero for a file the program wrote.
struct ForeignParts {
    int trackChunks = 0;   ///< track chunks read; more than one are merged into one
    int tempoChanges = 0;  ///< set-tempo events after the first (their timing stays in the times)
    int meterChanges = 0;  ///< time signatures after the first
    bool sysex = false;    ///< system-exclusive messages
    bool texts = false;    ///< text, copyright, instrument names and cue points
    bool trackNames = false;
    bool lyrics = false;
    bool markers = false;
    bool keySignatures = false;
    bool otherMeta = false; ///< sequencer-specific, port, channel prefix, SMPTE offset and the like

    /// True when saving would lose any of it.
    bool any() const
    {
        return trackChunks > 1 || tempoChanges > 0 || meterChanges > 0 || sysex || texts || trackNames || lyrics ||
               markers || keySignatures || otherMeta;
    }
};

/// What a save onto the file would do beyond keeping the notes and controllers:
/// "drops its lyrics and its 3 tempo changes", "merges its 4 track chunks into
/// one"; empty when nothing is lost.
std::string whatSavingDrops(const ForeignParts& parts);

/// What reading a song file yields: the events of all its track chunks at their
/// times in milliseconds, and the patches, tempo and meter as the file sets them.
/// The caller fills in the current values first, so that whatever the file does
/// not set stays.
struct SongFileContents {
    std::vector<SongEvent> events;
    std::array<int16_t, 16> patches{};
    int32_t quarterMs = 0; ///< the quarter note in force at time 0, in whole milliseconds
    int16_t stepsPerMeasure = 0;
    int16_t stepsPerBeat = kStepsPerQuarter;
    bool meterRead = false; ///< a time signature the grid can hold was read
    TrackNames names{};     ///< the tracks' names; empty where the file names none
    TrackSwitches switches{};
    ForeignParts foreign;
};

/// Reads a Standard MIDI File as other players hear it: every track chunk of
/// formats 0 and 1 merged by time (chunks of format 2 played one after another),
/// ticks turned into milliseconds through the division and the tempo map,
/// notes, key and channel pressure, controllers, program changes and pitch
/// wheel kept. A program change at time 0 before its channel's first note sets
/// the track's patch; the tempo in force at time 0 sets the tempo and the first
/// time signature the meter. In the program's own files one tick is one
/// millisecond, so they come back exactly.
class SmfReader {
public:
    SmfReader(ByteSource& source, SongFileContents& contents) : source_(source), out_(contents) {}

    /// Reads the whole file; false on a read failure, which leaves `contents`
    /// partly changed (the caller applies it only after success) and failure()
    /// saying why.
    bool read();
    /// Why the file could not be read, as a sentence.
    const std::string& failure() const { return failure_; }

    /// An event of a track chunk before it is timed: its tick, and the message.
    struct TickEvent {
        int64_t tick;
        packedMsg msg;
    };
    /// A set-tempo event: from `tick` on, a quarter note lasts `micros` microseconds.
    struct TempoChange {
        int64_t tick;
        int32_t micros;
    };

private:
    void readHeaderChunk(uint32_t length);
    void readTrackChunk(uint32_t length);
    void readEvent();
    void readMetaEvent();
    /// Reads the data bytes of a channel message and keeps it at the running tick.
    void keepMessage(uint8_t status);
    /// Turns the merged events into the song: times, patches, tempo and meter.
    void timeEvents();
    /// A variable-length quantity of any number of bytes; above 2147483647 it fails.
    int32_t readVarLen();
    uint8_t readByte();
    void skipBytes(uint32_t n);
    [[noreturn]] void fail(std::string why);

    ByteSource& source_;
    SongFileContents& out_;
    std::string failure_;

    bool headerRead_ = false;
    int format_ = 1;
    uint16_t division_ = 0;

    int64_t trackByteCount_ = 0;
    uint8_t runningStatus_ = 0;
    int64_t runningTick_ = 0;
    TrackMetaReader trackMeta_;

    // Formats 0 and 1: one list of every chunk's events in chunk order, sorted
    // by tick at the end. Format 2: the lists of one chunk at a time.
    std::vector<TickEvent> events_;
    std::vector<TempoChange> tempos_;
    int firstMeterNumerator_ = -1;
    int firstMeterDenominatorPower_ = 2;
    int64_t firstMeterTick_ = -1;
    int64_t patternStartMs_ = 0; ///< format 2: where the next chunk starts
    int patternsTimed_ = 0;
};

} // namespace qw

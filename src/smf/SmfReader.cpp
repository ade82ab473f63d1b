#include "smf/SmfReader.h"

#include "model/PackedMsg.h"
#include "smf/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace qw {

namespace {

/// Thrown inside the reader on any read failure; read() turns it into false.
struct ReadFailure {};

constexpr int64_t kMaxValue = std::numeric_limits<int32_t>::max();
/// A quarter note lasts half a second until a file says otherwise.
constexpr int32_t kDefaultMicrosPerQuarter = 500000;
/// A song counts its events in an int; a file would need gigabytes to pass that.
constexpr std::size_t kMaxEvents = static_cast<std::size_t>(std::numeric_limits<int>::max());
/// Room made at once for a chunk's events: a length may claim far more than the file holds,
/// so longer chunks grow their room as they are read.
constexpr std::size_t kChunkRoom = 4096;
/// Set-tempo events are not kept as events, but each one is remembered until
/// the times are known; no real file comes near this.
constexpr std::size_t kMaxTempoChanges = 1 << 20;
// A name of 64 characters takes at most 256 bytes; longer meta events of the kinds that may be
// the program's own names and toggles are none of them.
constexpr uint32_t kMaxTrackMetaLength = 4096;

const std::string kEndsInTrack = "The file ends inside a track chunk.";
const std::string kTooMany = "The file holds more events than a song can hold.";
const std::string kTooLong = "The song would last longer than the program can count (about 24 days).";

/// Turns ticks into milliseconds from the start of the song, for ticks that
/// never decrease from one question to the next. Each time is computed from
/// its whole tick count, so rounding never adds up over a long file.
class TickClock {
public:
    TickClock(uint16_t division, const std::vector<SmfReader::TempoChange>& tempos)
        : division_(division), tempos_(tempos)
    {
        if ((division & 0x8000) != 0) {
            // Time code: frames per second (two's complement in the high byte,
            // -29 standing for 29.97) times ticks per frame.
            const int fps = 256 - (division >> 8);
            ticksPerSecondTimes100_ = (fps == 29 ? 2997 : fps * 100) * static_cast<int64_t>(division & 0xFF);
        }
    }

    int64_t msAt(int64_t tick)
    {
        if (ticksPerSecondTimes100_ != 0) {
            return rounded(static_cast<__int128>(tick) * 100000, ticksPerSecondTimes100_);
        }
        // Microseconds times the division, summed over the tempo segments.
        while (next_ < tempos_.size() && tempos_[next_].tick <= tick) {
            elapsed_ += static_cast<__int128>(tempos_[next_].tick - segmentTick_) * micros_;
            segmentTick_ = tempos_[next_].tick;
            micros_ = tempos_[next_].micros;
            ++next_;
        }
        const __int128 total = elapsed_ + static_cast<__int128>(tick - segmentTick_) * micros_;
        return rounded(total, int64_t{division_} * 1000);
    }

private:
    /// n / d to the nearest whole number, a half going to the even neighbour.
    static int64_t rounded(__int128 n, int64_t d)
    {
        // Every real file stays far within 64 bits, whose division is the cheap one.
        if (n <= std::numeric_limits<int64_t>::max()) {
            return roundedIn<int64_t>(static_cast<int64_t>(n), d);
        }
        return roundedIn<__int128>(n, d);
    }
    template <typename T>
    static int64_t roundedIn(T n, int64_t d)
    {
        T q = n / d;
        const T r2 = (n % d) * 2;
        if (r2 > d || (r2 == d && (q & 1) != 0)) {
            ++q;
        }
        return q > kMaxValue ? kMaxValue + 1 : static_cast<int64_t>(q);
    }

    uint16_t division_;
    int64_t ticksPerSecondTimes100_ = 0;
    const std::vector<SmfReader::TempoChange>& tempos_;
    std::size_t next_ = 0;
    int64_t segmentTick_ = 0;
    int32_t micros_ = kDefaultMicrosPerQuarter;
    __int128 elapsed_ = 0;
};

std::string plural(int n, const std::string& one, const std::string& many)
{
    return n == 1 ? "its " + one : "its " + std::to_string(n) + " " + many;
}

} // namespace

std::string whatSavingDrops(const ForeignParts& parts)
{
    static constexpr struct {
        bool ForeignParts::*held;
        const char* name;
    } kKinds[] = {
        {&ForeignParts::sysex, "its system-exclusive messages"},
        {&ForeignParts::trackNames, "its track names"},
        {&ForeignParts::texts, "its texts"},
        {&ForeignParts::lyrics, "its lyrics"},
        {&ForeignParts::markers, "its markers"},
        {&ForeignParts::keySignatures, "its key signatures"},
        {&ForeignParts::otherMeta, "its other meta events"},
    };
    std::vector<std::string> dropped;
    for (const auto& kind : kKinds) {
        if (parts.*kind.held) {
            dropped.emplace_back(kind.name);
        }
    }
    if (parts.tempoChanges > 0) {
        dropped.push_back(plural(parts.tempoChanges, "tempo change", "tempo changes"));
    }
    if (parts.meterChanges > 0) {
        dropped.push_back(plural(parts.meterChanges, "change of meter", "changes of meter"));
    }
    std::string text;
    if (parts.trackChunks > 1) {
        text = "merges its " + std::to_string(parts.trackChunks) + " track chunks into one";
        if (!dropped.empty()) {
            text += " and ";
        }
    }
    if (!dropped.empty()) {
        text += "drops ";
        for (std::size_t i = 0; i < dropped.size(); ++i) {
            if (i > 0) {
                text += i + 1 == dropped.size() ? " and " : ", ";
            }
            text += dropped[i];
        }
    }
    return text;
}

bool SmfReader::read()
{
    out_.events.clear();
    out_.foreign = {};
    runningStatus_ = 0;
    try {
        for (;;) {
            // Fewer than a chunk's eight bytes left: bytes after the last chunk
            // are not part of the song.
            uint8_t head[8];
            int got = 0;
            while (got < 8 && source_.get(head[got])) {
                ++got;
            }
            if (got < 8) {
                break;
            }
            const uint32_t length = (uint32_t{head[4]} << 24) | (uint32_t{head[5]} << 16) |
                                    (uint32_t{head[6]} << 8) | uint32_t{head[7]};
            if (std::memcmp(head, "MThd", 4) == 0 && !headerRead_) {
                readHeaderChunk(length);
            } else if (std::memcmp(head, "MTrk", 4) == 0) {
                if (!headerRead_) {
                    fail("There is no header chunk.");
                }
                readTrackChunk(length);
            } else {
                // Any other chunk is passed over by its length, to the end of
                // the file if it runs past it.
                source_.skip(length);
            }
        }
        if (source_.failed()) {
            fail({});
        }
        if (!headerRead_) {
            fail("There is no header chunk.");
        }
        if (format_ != 2 || patternsTimed_ == 0) {
            timeEvents();
        }
    } catch (const ReadFailure&) {
        return false;
    }
    out_.names = trackMeta_.names;
    out_.switches = trackMeta_.switches;
    return true;
}

void SmfReader::fail(std::string why)
{
    // A file that cannot be read looks as if it ended: the read error is the reason then.
    failure_ = source_.failed() ? "The file cannot be read: " +
                                      std::error_code(source_.error(), std::generic_category()).message() + "."
                                : std::move(why);
    throw ReadFailure{};
}

void SmfReader::readHeaderChunk(uint32_t length)
{
    uint8_t field[6];
    for (uint8_t& b : field) {
        if (!source_.get(b)) {
            fail("The file ends inside its header chunk.");
        }
    }
    if (length > 6) {
        source_.skip(length - 6);
    }
    headerRead_ = true;
    // The number of track chunks is not needed: every chunk that is there is read.
    format_ = (field[0] << 8) | field[1];
    division_ = static_cast<uint16_t>((field[4] << 8) | field[5]);
    if (division_ == 0 || division_ == 0x8000 || ((division_ & 0x8000) != 0 && (division_ & 0xFF) == 0)) {
        fail("The file's header gives no length to its ticks.");
    }
}

void SmfReader::readTrackChunk(uint32_t length)
{
    ++out_.foreign.trackChunks;
    runningTick_ = 0;
    trackMeta_.startChunk();
    trackByteCount_ = length;
    // Room for the first of the chunk's events at once, most of which take three bytes or more.
    const std::size_t wanted = events_.size() + std::min<std::size_t>(length / 3, kChunkRoom);
    if (wanted > events_.capacity()) {
        // Grown by half again at least, so that a file of many chunks is not copied once a chunk.
        events_.reserve(std::max(wanted, events_.capacity() + events_.capacity() / 2));
    }
    // A chunk whose length runs past the end of the file is read to the end,
    // as long as the file does not end inside an event.
    while (trackByteCount_ > 0 && !source_.atEnd()) {
        readEvent();
    }
    if (format_ == 2) {
        // Independent patterns: each one plays after the one before, with its
        // own tempo map.
        timeEvents();
        events_.clear();
        tempos_.clear();
    }
}

void SmfReader::readEvent()
{
    runningTick_ += readVarLen();
    if (runningTick_ > (int64_t{1} << 40)) {
        fail(kTooLong);
    }
    const uint8_t first = readByte();
    uint8_t status = first;
    if (first < 0x80) {
        // Running status: the byte is the event's first data byte.
        source_.unget();
        ++trackByteCount_;
        status = runningStatus_;
    } else if (first < 0xF0) {
        runningStatus_ = first;
    }
    // System-exclusive, meta and system bytes leave the running status as it
    // was, so that channel messages after them may go on without a status.
    if (status >= 0x80 && status <= 0xEF) {
        keepMessage(status);
    } else if (status == 0xF0 || status == 0xF7) {
        out_.foreign.sysex = true;
        skipBytes(static_cast<uint32_t>(readVarLen()));
    } else if (status == 0xFF) {
        readMetaEvent();
    }
    // 0xF1 to 0xFE carry nothing here; with no status yet (0), the byte
    // stepped back over starts the next delta time.
}

void SmfReader::keepMessage(uint8_t status)
{
    const uint8_t data1 = readByte();
    const uint8_t data2 = hasOneDataByte(messageKind(status)) ? 0 : readByte();
    if (events_.size() >= kMaxEvents) {
        fail(kTooMany);
    }
    events_.push_back({runningTick_, packMessage(status, data1, data2)});
}

void SmfReader::readMetaEvent()
{
    const uint8_t type = readByte();
    uint32_t n = static_cast<uint32_t>(readVarLen());
    if (TrackMetaReader::wants(type) && n <= kMaxTrackMetaLength) {
        std::vector<uint8_t> data(n);
        for (uint8_t& b : data) {
            b = readByte();
        }
        // The program's own names and toggles are kept; those of others are dropped by a save.
        if (!trackMeta_.take(type, runningTick_, data)) {
            (type == 0x03 ? out_.foreign.trackNames : out_.foreign.otherMeta) = true;
        }
        return;
    }
    if (type == 0x51 && n >= 3) {
        int32_t micros = 0;
        for (int i = 0; i < 3; ++i) {
            micros = micros * 256 + readByte();
        }
        n -= 3;
        if (tempos_.size() >= kMaxTempoChanges) {
            fail("The file changes its tempo more often than the program can follow.");
        }
        // A quarter note of no length would stop the clock; it is taken as one microsecond.
        tempos_.push_back({runningTick_, std::max(micros, 1)});
    } else if (type == 0x58 && n >= 1) {
        const uint8_t numerator = readByte();
        n -= 1;
        // A signature cut short of its denominator counts in quarters.
        int denominatorPower = 2;
        if (n >= 1) {
            denominatorPower = readByte();
            n -= 1;
        }
        if (firstMeterNumerator_ < 0) {
            firstMeterNumerator_ = numerator;
            firstMeterDenominatorPower_ = denominatorPower;
            firstMeterTick_ = runningTick_;
        } else {
            ++out_.foreign.meterChanges;
        }
    } else if (type == 0x03) {
        out_.foreign.trackNames = true;
    } else if (type == 0x05) {
        out_.foreign.lyrics = true;
    } else if (type == 0x06) {
        out_.foreign.markers = true;
    } else if (type == 0x59) {
        out_.foreign.keySignatures = true;
    } else if (type >= 0x01 && type <= 0x0F) {
        out_.foreign.texts = true;
    } else if (type != 0x2F) {
        out_.foreign.otherMeta = true;
    }
    skipBytes(n);
}

void SmfReader::timeEvents()
{
    // The events of every chunk are in chunk order: a stable sort keeps that
    // order among events of the same tick. Tempo changes of any chunk apply to
    // the whole file.
    const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    // One chunk is in order already.
    if (!std::is_sorted(events_.begin(), events_.end(), byTick)) {
        std::stable_sort(events_.begin(), events_.end(), byTick);
    }
    std::stable_sort(tempos_.begin(), tempos_.end(), byTick);
    const bool firstPattern = patternsTimed_++ == 0;

    if (firstPattern) {
        // The tempo in force at time 0 gives the grid. A time-code file keeps
        // the tempo it had unless it sets one, which does not change its times.
        std::optional<int32_t> micros;
        if ((division_ & 0x8000) == 0) {
            micros = kDefaultMicrosPerQuarter;
        }
        for (const TempoChange& t : tempos_) {
            if (t.tick == 0) {
                micros = t.micros;
            }
        }
        if (micros) {
            // The quarter in whole milliseconds, rounded once: the program's own files
            // (8000 x tempo microseconds) give 8 x tempo exactly.
            out_.quarterMs =
                static_cast<int32_t>(std::clamp<int64_t>(divideHalfEven(*micros, 1000), kMinQuarterMs, kMaxQuarterMs));
        }
    }
    if (!tempos_.empty()) {
        out_.foreign.tempoChanges += static_cast<int>(tempos_.size()) - (firstPattern ? 1 : 0);
    }
    if (firstPattern && firstMeterNumerator_ >= 0) {
        // A signature the grid cannot hold (a numerator of 0, notes shorter than a 32nd)
        // leaves the meter as it was.
        if (const auto meter = meterOfSignature(firstMeterNumerator_, firstMeterDenominatorPower_)) {
            out_.stepsPerMeasure = meter->stepsPerMeasure;
            out_.stepsPerBeat = meter->stepsPerBeat;
            out_.meterRead = true;
        }
    }

    TickClock clock(division_, tempos_);
    out_.events.reserve(events_.size());
    std::array<bool, 16> patchFree{};
    patchFree.fill(firstPattern);
    for (const TickEvent& e : events_) {
        const ShortMessage m = unpackMessage(e.msg);
        const int channel = m.status & 0x0F;
        const int command = messageKind(m.status);
        if (command == kProgramChange && e.tick == 0 && patchFree[channel]) {
            // The first program change at time 0, before the channel's first
            // note, is the track's patch. Only a malformed file holds a program
            // above 127; it is kept as 127, as the writer writes data bytes.
            out_.patches[channel] = static_cast<int16_t>(std::min<int>(m.data1, kMaxDataByte));
            patchFree[channel] = false;
            continue;
        }
        if (command == kNoteOff || command == kNoteOn) {
            patchFree[channel] = false;
        }
        const int64_t ms = patternStartMs_ + clock.msAt(e.tick);
        if (ms > kMaxValue) {
            fail(kTooLong);
        }
        out_.events.push_back({static_cast<int32_t>(ms), e.msg});
    }
    if (format_ == 2) {
        patternStartMs_ += clock.msAt(runningTick_);
        if (patternStartMs_ > kMaxValue) {
            fail(kTooLong);
        }
    }
}

int32_t SmfReader::readVarLen()
{
    int64_t value = 0;
    uint8_t b = 0;
    do {
        b = readByte();
        value = value * 128 + (b & 0x7F);
        // The value never shrinks, so it can be tested as it grows.
        if (value > kMaxValue) {
            fail("A number in the file is larger than the program can read.");
        }
    } while ((b & 0x80) != 0);
    return static_cast<int32_t>(value);
}

uint8_t SmfReader::readByte()
{
    uint8_t b = 0;
    if (!source_.get(b)) {
        fail(kEndsInTrack);
    }
    --trackByteCount_;
    return b;
}

void SmfReader::skipBytes(uint32_t n)
{
    if (!source_.skip(n)) {
        fail(kEndsInTrack);
    }
    trackByteCount_ -= n;
}

} // namespace qw

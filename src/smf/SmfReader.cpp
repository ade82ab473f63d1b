#include "smf/SmfReader.h"

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qw {

namespace {

/// Thrown inside the reader on any read failure; read() turns it into false.
struct ReadFailure {};

constexpr int64_t kMaxValue = std::numeric_limits<int32_t>::max();
constexpr int32_t kMaxSkippedLength = 32767;

} // namespace

bool SmfReader::read()
{
    out_.events.clear();
    runningStatus_ = 0;
    try {
        while (!source_.atEnd()) {
            char tag[4];
            for (char& c : tag) {
                c = static_cast<char>(readByte());
            }
            if (std::memcmp(tag, "MThd", 4) == 0) {
                readHeaderChunk();
            } else if (std::memcmp(tag, "MTrk", 4) == 0) {
                readTrackChunk();
            }
            // Any other tag: the next four bytes are taken as the next tag.
        }
    } catch (const ReadFailure&) {
        return false;
    }
    out_.names = trackMeta_.names;
    out_.switches = trackMeta_.switches;
    return !source_.failed();
}

void SmfReader::readHeaderChunk()
{
    uint8_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length = readByte(); // only the lowest byte counts
    }
    for (int i = 0; i < 6; ++i) {
        readByte(); // format, number of tracks and division are not used
    }
    if (length > 6) {
        skipBytes(length - 6);
    }
}

void SmfReader::readTrackChunk()
{
    out_.events.clear();
    runningTime_ = 0;
    trackMeta_.startChunk();
    readByte(); // the top byte of the length is not used
    int64_t length = 0;
    for (int i = 0; i < 3; ++i) {
        length = length * 256 + readByte();
    }
    trackByteCount_ = length;
    while (trackByteCount_ > 0) {
        readEvent();
    }
}

void SmfReader::readEvent()
{
    runningTime_ += readVarLen();
    if (runningTime_ > kMaxValue) {
        throw ReadFailure{};
    }
    const uint8_t first = readByte();
    if (first >= 0x80) {
        runningStatus_ = first;
    } else {
        // Running status: the byte is the event's first data byte.
        source_.unget();
        ++trackByteCount_;
    }
    const uint8_t status = runningStatus_;
    if (status >= 0x80 && status <= 0x9F) {
        // Note off and note on (velocity 0 included) are stored as they stand.
        const uint8_t data1 = readByte();
        const uint8_t data2 = readByte();
        if (out_.events.size() >= static_cast<std::size_t>(kSongCapacity)) {
            throw ReadFailure{};
        }
        out_.events.push_back({static_cast<int32_t>(runningTime_), packMessage(status, data1, data2)});
    } else if (status <= 0xBF && status >= 0xB0) {
        // Control changes are kept: a track's volume and pan are among them.
        const uint8_t data1 = readByte();
        const uint8_t data2 = readByte();
        if (out_.events.size() >= static_cast<std::size_t>(kSongCapacity)) {
            throw ReadFailure{};
        }
        out_.events.push_back({static_cast<int32_t>(runningTime_), packMessage(status, data1, data2)});
    } else if (status <= 0xAF && status >= 0xA0) {
        readByte(); // key pressure is not kept
        readByte();
    } else if (status >= 0xC0 && status <= 0xCF) {
        // Only a malformed file holds a program above 127; it is kept as 127,
        // as the writer writes data bytes, so that a save gives a valid file.
        out_.patches[status & 0x0F] = std::min<uint8_t>(readByte(), 127);
    } else if (status >= 0xD0 && status <= 0xDF) {
        readByte(); // channel pressure is not kept
    } else if (status >= 0xE0 && status <= 0xEF) {
        const uint8_t data1 = readByte();
        const uint8_t data2 = readByte();
        if (out_.events.size() >= static_cast<std::size_t>(kSongCapacity)) {
            throw ReadFailure{};
        }
        out_.events.push_back({static_cast<int32_t>(runningTime_), packMessage(status, data1, data2)});
    } else if (status == 0xF0 || status == 0xF7) {
        const int32_t n = readVarLen();
        if (n > kMaxSkippedLength) {
            throw ReadFailure{};
        }
        skipBytes(n);
    } else if (status == 0xFF) {
        readMetaEvent();
    }
    // 0xF1 to 0xF6 and 0xF8 to 0xFE carry nothing; with no status yet (0), the
    // byte stepped back over starts the next delta time.
}

void SmfReader::readMetaEvent()
{
    const uint8_t type = readByte();
    const int32_t n = readVarLen();
    if (type == 0x51) {
        // Exactly three bytes, whatever the length says.
        int32_t micros = 0;
        for (int i = 0; i < 3; ++i) {
            micros = micros * 256 + readByte();
        }
        // Below 8000 the tempo would be 0, which no step can last.
        const int32_t tempo = micros / 8000;
        out_.tempo = static_cast<int16_t>(tempo < 1 ? 1 : tempo);
    } else if (type == 0x58) {
        // Exactly four bytes: the numerator decides, the rest is not used.
        const uint8_t numerator = readByte();
        for (int i = 0; i < 3; ++i) {
            readByte();
        }
        out_.stepsPerMeasure = numerator == 3 ? 24 : 32;
        out_.meterRead = true;
    } else {
        if (n > kMaxSkippedLength) {
            throw ReadFailure{};
        }
        if (!TrackMetaReader::wants(type)) {
            skipBytes(n);
            return;
        }
        std::vector<uint8_t> data(static_cast<std::size_t>(n));
        for (uint8_t& b : data) {
            b = readByte();
        }
        trackMeta_.take(type, runningTime_, data);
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
            throw ReadFailure{};
        }
    } while ((b & 0x80) != 0);
    return static_cast<int32_t>(value);
}

uint8_t SmfReader::readByte()
{
    uint8_t b = 0;
    if (!source_.get(b)) {
        throw ReadFailure{};
    }
    --trackByteCount_;
    return b;
}

void SmfReader::skipBytes(int32_t n)
{
    if (!source_.skip(static_cast<std::size_t>(n))) {
        throw ReadFailure{};
    }
    trackByteCount_ -= n;
}

} // namespace qw

#include "smf/SmfWriter.h"

#include "model/Midi.h"
#include "model/ProgramState.h"
#include "smf/TrackMeta.h"

#include <algorithm>

namespace qw {

void SmfWriter::writeByte(uint8_t b)
{
    if (pos_ < bytes_.size()) {
        bytes_[pos_] = b;
    } else {
        bytes_.push_back(b);
    }
    ++pos_;
}

void SmfWriter::writeTag(const char* tag)
{
    for (int i = 0; i < 4; ++i) {
        writeByte(static_cast<uint8_t>(tag[i]));
    }
}

void SmfWriter::writeVarLen(uint32_t value)
{
    // Find the most significant non-zero group; every lower group follows it.
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0) {
        ++groups;
    }
    for (int g = groups - 1; g > 0; --g) {
        writeTrackByte(static_cast<uint8_t>(0x80 | ((value >> (7 * g)) & 0x7F)));
    }
    writeTrackByte(static_cast<uint8_t>(value & 0x7F));
}

void SmfWriter::writeLength32(uint32_t value)
{
    writeByte(0);
    writeByte(static_cast<uint8_t>(value >> 16));
    writeByte(static_cast<uint8_t>(value >> 8));
    writeByte(static_cast<uint8_t>(value));
}

std::vector<uint8_t> encodeSong(const ProgramState& state)
{
    // One tick is one millisecond: the division is the quarter's length in
    // milliseconds and the set-tempo value the same in microseconds, which for
    // a quarter of 8 x tempo ms is 8 x tempo and 8000 x tempo. A quarter the
    // file cannot say (a division of 0, a set-tempo value past three bytes) is
    // written as the nearest one that fits, as the grid uses it.
    const auto quarter = static_cast<uint32_t>(gridOf(state).quarter());
    const EventList& song = state.songEvents;

    SmfWriter w;
    w.reserve(89 + static_cast<std::size_t>(song.count()) * 8);

    w.writeTag("MThd");
    w.writeLength32(6);
    for (uint8_t b : {0x00, 0x01, 0x00, 0x01}) {
        w.writeByte(b);
    }
    const uint32_t division = quarter;
    w.writeByte(static_cast<uint8_t>(division / 256));
    w.writeByte(static_cast<uint8_t>(division % 256));

    w.writeTag("MTrk");
    const std::size_t lengthPos = w.position();
    w.setTrackByteCount(0);
    w.writeLength32(0);

    for (uint8_t b : {0x00, 0xFF, 0x51, 0x03}) {
        w.writeTrackByte(b);
    }
    const uint32_t microsPerQuarter = 1000 * quarter;
    w.writeTrackByte(static_cast<uint8_t>(microsPerQuarter / 65536));
    w.writeTrackByte(static_cast<uint8_t>((microsPerQuarter % 65536) / 256));
    w.writeTrackByte(static_cast<uint8_t>(microsPerQuarter % 256));

    // The meter, with a metronome click on each beat: 24 MIDI clocks a quarter.
    const Signature meter = signatureOf(state.stepsPerMeasure, state.stepsPerBeat);
    const auto clocksPerClick = static_cast<uint8_t>(3 * (32 >> meter.denominatorPower));
    for (uint8_t b : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x58}, uint8_t{0x04}, static_cast<uint8_t>(meter.numerator),
                      static_cast<uint8_t>(meter.denominatorPower), clocksPerClick, uint8_t{0x08}}) {
        w.writeTrackByte(b);
    }

    for (int c = 0; c < 16; ++c) {
        w.writeTrackByte(0x00);
        w.writeTrackByte(static_cast<uint8_t>(kProgramChange + c));
        w.writeTrackByte(static_cast<uint8_t>(state.patches[c]));
    }
    writeTrackMeta(w, state.trackNames, state.trackSwitches);

    int64_t previous = 0;
    for (const SongEvent& e : song) {
        const uint32_t msg = static_cast<uint32_t>(e.msg);
        const uint8_t status = static_cast<uint8_t>(msg);
        // Only channel messages have a meaning in a track without running status;
        // anything else would make the reader misread every following event.
        if (status < kNoteOff || status >= kSystemMessage) {
            continue;
        }
        // Times never decrease in the song; should one do so, it is written at
        // the time before it rather than as a huge delta.
        const int64_t delta = std::max<int64_t>(int64_t{e.time} - previous, 0);
        previous += delta;
        w.writeVarLen(static_cast<uint32_t>(delta));
        // A data byte with its top bit set (from a malformed file read earlier)
        // would be taken for a status byte by every reader: it is written as 127.
        const auto data = [](uint32_t b) { return static_cast<uint8_t>(std::min<uint32_t>(b & 0xFF, 0x7F)); };
        w.writeTrackByte(status);
        w.writeTrackByte(data(msg >> 8));
        if (!hasOneDataByte(messageKind(status))) {
            w.writeTrackByte(data(msg >> 16));
        }
    }

    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) {
        w.writeTrackByte(b);
    }
    w.seek(lengthPos);
    w.writeLength32(static_cast<uint32_t>(w.trackByteCount()));
    return w.takeBytes();
}

} // namespace qw

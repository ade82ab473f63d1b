#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qw {

struct ProgramState;

/// Writes the bytes of a song file into memory, with a write position that can
/// be moved back and a count of the track data written so far.
class SmfWriter {
public:
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> takeBytes() { return std::move(bytes_); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }

    int32_t trackByteCount() const { return trackByteCount_; }
    void setTrackByteCount(int32_t n) { trackByteCount_ = n; }

    /// One byte at the write position; not counted as track data.
    void writeByte(uint8_t b);
    /// A four-character chunk tag; not counted as track data.
    void writeTag(const char* tag);
    /// One byte of track data: written and counted.
    void writeTrackByte(uint8_t b)
    {
        writeByte(b);
        ++trackByteCount_;
    }
    /// A variable-length quantity, most significant 7-bit group first; every byte
    /// is counted as track data. Values above 0x0FFFFFFF take a fifth byte.
    void writeVarLen(uint32_t value);
    /// A chunk length: 00, then bits 16-23, 8-15 and 0-7 of `value` (below 2^24).
    /// Not counted as track data.
    void writeLength32(uint32_t value);

private:
    std::vector<uint8_t> bytes_;
    std::size_t pos_ = 0;
    int32_t trackByteCount_ = 0;
};

/// The whole song file of the song, its patches, tempo and meter: one header
/// chunk and one track chunk in which one tick is one millisecond.
std::vector<uint8_t> encodeSong(const ProgramState& state);

} // namespace qw

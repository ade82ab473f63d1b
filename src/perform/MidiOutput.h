#pragma once

#include <cstdint>
#include <string>

namespace qw {

/// One place MIDI short messages can go to: the built-in synthesizer or a MIDI port.
/// The engine opens, sends to and closes an output from one thread at a time.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;

    /// Makes the output ready; false when it cannot be used. Opening an open output is a no-op that returns true.
    virtual bool open() = 0;
    /// Sends one well-formed short message (status with its top bit set, data bytes 0..127).
    /// Only called while the output is open.
    virtual void send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    /// Releases the output; harmless when it is not open.
    virtual void close() = 0;
    /// The name shown in the output menu.
    virtual std::string name() const = 0;
};

/// Bytes in the short message that starts with `status`: 3, 2 or 1; 0 for bytes that start no
/// short message (data bytes, system exclusive and its end, undefined system bytes).
constexpr int shortMessageLength(uint8_t status)
{
    if (status < 0x80) {
        return 0;
    }
    if (status < 0xF0) {
        const int command = status & 0xF0;
        return (command == 0xC0 || command == 0xD0) ? 2 : 3;
    }
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    case 0xF6: // tune request
    case 0xF8: // real-time messages
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF: return 1;
    default: // 0xF0, 0xF4, 0xF5, 0xF7, 0xF9, 0xFD
        return 0;
    }
}

} // namespace qw

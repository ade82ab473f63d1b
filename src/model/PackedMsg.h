#pragma once

#include "model/Midi.h"

#include <cstdint>

namespace qw {

/// A MIDI short message in one signed 32-bit value: status in bits 0-7,
/// first data byte in bits 8-15, second data byte in bits 16-23.
using packedMsg = int32_t;


// The accessors use truncating division and remainder with the sign of the
// dividend on purpose: for values that are not well formed (negative, or with
// bits above 23) they return what that arithmetic gives, which always fits
// 16 bits.

/// Channel (track) of a message: v mod 16.
constexpr int16_t msgChannel(packedMsg v) { return static_cast<int16_t>(v % 16); }

/// Command of a message: the status with the channel bits cleared.
constexpr int16_t msgCommand(packedMsg v) { return static_cast<int16_t>((v % 256) - (v % 16)); }

/// First data byte (the note number of note messages).
constexpr int16_t msgData1(packedMsg v) { return static_cast<int16_t>((v % 65536) / 256); }

/// Second data byte (the velocity of note messages).
constexpr int16_t msgData2(packedMsg v) { return static_cast<int16_t>(v / 65536); }

/// Packs status and two data bytes into a message: data2*65536 + data1*256 + status.
/// Computed with wrap-around so that any inputs give a defined 32-bit result.
constexpr packedMsg packMessage(int32_t status, int32_t data1, int32_t data2)
{
    const uint32_t v =
        static_cast<uint32_t>(data2) * 65536u + static_cast<uint32_t>(data1) * 256u + static_cast<uint32_t>(status);
    return static_cast<packedMsg>(v);
}

/// A packed message's three bytes, unpacked.
struct ShortMessage {
    int status;
    int data1;
    int data2;
};

/// The status and data bytes of a packed message, each the byte at its place (0..255).
constexpr ShortMessage unpackMessage(packedMsg m)
{
    const auto v = static_cast<uint32_t>(m);
    return {static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu)};
}

} // namespace qw

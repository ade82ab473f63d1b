#pragma once

#include <cstdint>

namespace qw {

// The MIDI numbers the program makes, reads and sends.

/// The kinds of channel message: the status byte of channel 0, which a channel number (0..15)
/// is added to; and the status byte with the channel bits cleared.
inline constexpr int16_t kNoteOff = 0x80;
inline constexpr int16_t kNoteOn = 0x90;
inline constexpr int16_t kKeyPressure = 0xA0;
inline constexpr int16_t kControlChange = 0xB0;
inline constexpr int16_t kProgramChange = 0xC0;
inline constexpr int16_t kChannelPressure = 0xD0;
inline constexpr int16_t kPitchWheel = 0xE0;
/// The first status byte past the channel messages: the system messages start here.
inline constexpr int16_t kSystemMessage = 0xF0;
/// The system message that resets a synthesizer.
inline constexpr int16_t kSystemReset = 0xFF;

/// Controllers (the first data byte of a control change).
inline constexpr int16_t kVolumeController = 7;
inline constexpr int16_t kPanController = 10;
inline constexpr int16_t kSustainController = 64;
/// Controllers from this one on are channel mode messages: they act at once and hold no state.
inline constexpr int16_t kFirstModeController = 120;
inline constexpr int16_t kAllSoundOff = 120;
inline constexpr int16_t kResetAllControllers = 121;
inline constexpr int16_t kAllNotesOff = 123;

/// The highest data byte, note number and velocity.
inline constexpr int16_t kMaxDataByte = 127;
/// The sustain pedal's value from which it counts as down.
inline constexpr int16_t kPedalDown = 64;

/// The kind of a status byte: the status with its channel bits cleared.
constexpr int messageKind(int status) { return status & 0xF0; }

/// Whether a message starts a note: a note on with a velocity above 0.
constexpr bool isNoteOn(int status, int velocity) { return messageKind(status) == kNoteOn && velocity > 0; }

/// Whether a message ends a note: a note off, or a note on with velocity 0.
constexpr bool isNoteOff(int status, int velocity)
{
    return messageKind(status) == kNoteOff || (messageKind(status) == kNoteOn && velocity == 0);
}

/// Whether a message is a note on or a note off, of any velocity.
constexpr bool isNoteMessage(int status) { return messageKind(status) == kNoteOff || messageKind(status) == kNoteOn; }

/// Whether the channel message of this kind carries one data byte (program change, channel
/// pressure) rather than two.
constexpr bool hasOneDataByte(int kind) { return kind == kProgramChange || kind == kChannelPressure; }

} // namespace qw

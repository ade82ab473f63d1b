#pragma once

#include "model/Midi.h"
#include "ports/RefusedSoundfont.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

/// The clock of an output that makes its own sound (the built-in synthesizer): it counts the
/// sound made so far, and messages handed over ahead of their time are applied at the sample that
/// their time falls on, so that they sound on time whatever the output's buffering.
class OutputTimeline {
public:
    using Time = std::chrono::nanoseconds;

    virtual ~OutputTimeline() = default;

    /// The output's time now, from 0 when it opened: the point at which a message sent at once
    /// takes effect. It moves in steps of one audio period.
    virtual Time now() = 0;
    /// Applies the message when the output's time reaches `at`; a time already past applies at
    /// the next point the output can. Calls come in time order.
    virtual void sendAt(Time at, uint8_t status, uint8_t data1, uint8_t data2) = 0;
    /// A message handed to sendAt that has not been applied yet.
    struct Pending {
        Time at;
        uint8_t status, data1, data2;
    };
    /// Drops every message that sendAt holds and has not applied; returns them in time order.
    /// A message is either applied or returned, never both.
    virtual std::vector<Pending> dropPending() = 0;
    /// How long before its time a message must be handed over to be applied on time.
    virtual Time lead() = 0;
};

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
    /// Whether the open output can no longer be used: what it played through went away (a MIDI
    /// server that ended). It stays so until it is closed and opened again.
    virtual bool lost() const { return false; }
    /// Called once, from a thread of the output's own that it must not block, when the open output
    /// is lost. Set before open().
    virtual void setLostHandler([[maybe_unused]] std::function<void()> handler) {}
    /// While open: the output's own clock, when it can apply messages at given times; null when
    /// it applies each message as it arrives (MIDI ports).
    virtual OutputTimeline* timeline() { return nullptr; }

    /// Whether the output makes its sound from a soundfont (the built-in synthesizer).
    virtual bool usesSoundfont() const { return false; }
    /// The soundfont it plays with, or opens with next; "" when that is the system's own choice
    /// or the output uses none.
    virtual std::string soundfont() const { return {}; }
    /// While open: the soundfont it was set to open with, when that one could not be used and
    /// another plays instead (a remembered soundfont that has gone away), and why.
    virtual RefusedSoundfont refusedSoundfont() const { return {}; }
    /// Replaces the soundfont by the file at `path`, blocking until it is loaded. Called on a
    /// thread of its own, also while the engine sends, opens or closes the output. "" on success,
    /// else why it failed (the old soundfont stays).
    virtual std::string replaceSoundfont([[maybe_unused]] const std::string& path)
    {
        return "this output plays no soundfont";
    }
};

/// Bytes in the short message that starts with `status`: 3, 2 or 1; 0 for bytes that start no
/// short message (data bytes, system exclusive and its end, undefined system bytes).
constexpr int shortMessageLength(uint8_t status)
{
    if (status < kNoteOff) {
        return 0;
    }
    if (status < kSystemMessage) {
        return hasOneDataByte(messageKind(status)) ? 2 : 3;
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

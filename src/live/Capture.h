#pragma once

#include <cstdint>

namespace qw {

struct Instrument;
struct ProgramState;

/// Captures one played message with its song time (the engine's time, less a take's count-in)
/// into the clipboard, the capture buffer of a take, and echoes it in the status line.
void captureMessage(const Instrument& player, int16_t cmd, int16_t data1, int16_t data2);
/// The same with the engine time `time` of the message's arrival. The capture keeps as many
/// messages as memory allows, and room for the release of every note (and sustain pedal) it
/// holds; when memory has no room for a message, it ends the capture instead, with those releases
/// at its time ("Recording is full").
void captureMessageAt(const Instrument& player, int32_t time, int16_t cmd, int16_t data1, int16_t data2);

/// Empties the capture buffer for a new take.
void startCapture(ProgramState& state);
/// The take's capture ends now: every note and pedal it left on is released at the engine's time,
/// as captured messages, unless a full capture ended them already.
void endCapture(const Instrument& player);

/// Takes what came in at the MIDI input (the engine sent it at once) and, while a take records,
/// captures each message that arrived during the take's playback with its arrival time, as a
/// key of the computer keyboard would be; while no take records, keeps it as played. Runs on the
/// window thread.
void captureMidiInput(const Instrument& player);

/// Keeps one message played while no take records, with the engine's time `time` of its playing
/// and, while Play runs, the song clock it sounded with.
void keepPlayed(const Instrument& player, int32_t time, int16_t cmd, int16_t data1, int16_t data2);
/// A playback starts or Play ends: what was played before it, the MIDI input's too, is one
/// stretch of playing, which no phrase reaches beyond. Call it before the playback starts and
/// before a take begins to capture.
void endPlayedStretch(const Instrument& player);

} // namespace qw

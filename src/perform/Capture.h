#pragma once

#include <cstdint>

namespace qw {

struct Instrument;

/// Captures one played message with its song time (the engine's time, less a take's count-in)
/// into the clipboard, the capture buffer of a take, and echoes it in the status line.
void captureMessage(const Instrument& player, int16_t cmd, int16_t data1, int16_t data2);

} // namespace qw

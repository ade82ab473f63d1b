#pragma once

#include <cstdint>

namespace qw {

struct Context;

/// Captures one played message with the engine's time into the clipboard.
void recordMidiData(Context& ctx, int16_t cmd, int16_t data1, int16_t data2);

/// Record (button and Midi > Record): plays the song and captures a take.
void CmdRecord_Click(Context& ctx);

/// Stop (button and Midi > Stop): ends a take and asks whether it stays.
void CmdStop_Click(Context& ctx);

} // namespace qw

#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qw {

struct ProgramState;

/// Names of the 47 drums, index d plays note 35 + d.
extern const std::array<std::string, 47> kDrumNames;

/// True when the song's meter is one the drum grid edits: 4/4 or 3/4.
bool drumWindowHoldsMeter(const ProgramState& state);

/// Clears every grid cell and accent.
void clearDrumGrid(ProgramState& state);

/// Moves the drum-track events of the selected measure out of the song into the grid.
void extractDrumPattern(ProgramState& state, int32_t startColumn);

/// Turns the grid into drum events of the selected measure in the clipboard, in time order.
void drumPatternToClipboard(ProgramState& state, int32_t startColumn);

} // namespace qw

#pragma once

#include <array>
#include <string>

namespace qw {

struct ProgramState;
struct Context;

/// Names of the 47 drums, index d plays note 35 + d.
extern const std::array<std::string, 47> kDrumNames;

/// Clears every grid cell and accent.
void clearDrumGrid(ProgramState& state);

/// Moves the drum-track events of the selected measure out of the song into the grid.
void extractDrumPattern(ProgramState& state);

/// Turns the grid into drum events in the clipboard and merges them into the song.
void insertDrumPattern(Context& ctx);

/// Midi > Edit Drums: extract, show the drum window modally, insert, redraw.
/// When the song has no room for the new pattern it is left as before the command.
void mnumidieditdrums_Click(Context& ctx);

} // namespace qw

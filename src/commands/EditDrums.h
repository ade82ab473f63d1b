#pragma once

namespace qw {

struct Context;

/// Midi > Edit Drums: the selected measure's drums into the grid, the drum window shown
/// modally, the grid merged back into the song, the roll redrawn. When the song has no
/// room for the new pattern it is left as before the command.
void editDrums(Context& ctx);

} // namespace qw

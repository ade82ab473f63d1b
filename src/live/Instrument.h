#pragma once

namespace qw {

struct ProgramState;
class MidiEngine;
class StatusLine;

/// What live playing works with: the state (key map, held notes, capture buffer),
/// the engine that sounds the notes and the status line that echoes them.
struct Instrument {
    ProgramState& state;
    MidiEngine& engine;
    StatusLine& status;
};

} // namespace qw

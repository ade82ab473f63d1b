#pragma once

namespace qw {

struct Context;

/// The MIDI output in use went away with its server: the port lists are made again, the
/// built-in synthesizer plays on from the same place, and the status line says what happened.
/// Runs on the window's thread, whenever the engine's report of the loss gets there.
void outputLost(Context& ctx);

} // namespace qw

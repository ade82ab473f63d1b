#pragma once

#include <fluidsynth.h>

namespace qw {

/// Applies one short message to a FluidSynth synthesizer at once: the channel messages, and the
/// system reset; other system messages do nothing. A note on with velocity 0 ends the note.
void applyToSynth(fluid_synth_t* synth, int status, int data1, int data2);

} // namespace qw

#pragma once

#include "ports/FluidSynthOutput.h"

#include <fluidsynth.h>

namespace qw {

/// Settings for a FluidSynth synthesizer and its audio driver as `options` ask, the same for the
/// live synthesizer and for rendering offline, so that both sound alike; null when FluidSynth
/// cannot make them. The caller deletes them after the synthesizer made with them.
fluid_settings_t* newFluidSynthSettings(const FluidSynthOptions& options);

/// Keeps FluidSynth from printing its messages, for the whole process: what failed is told in
/// the results instead.
void quietenFluidSynth();

} // namespace qw

/*
 * Turns the program's options into FluidSynth's named settings and silences the library's log; no
 * state is kept here.
 */
#include "ports/FluidSynthSettings.h"

namespace qw {

fluid_settings_t* newFluidSynthSettings(const FluidSynthOptions& options)
{
    fluid_settings_t* s = new_fluid_settings();
    if (s == nullptr) {
        return nullptr;
    }
    // FluidSynth holds the rate as a floating-point setting, so the int goes through setnum, not
    // setint.
    fluid_settings_setnum(s, "synth.sample-rate", options.sampleRate);
    fluid_settings_setnum(s, "synth.gain", options.gain);
    fluid_settings_setint(s, "synth.dynamic-sample-loading", options.dynamicSampleLoading ? 1 : 0);
    fluid_settings_setint(s, "synth.reverb.active", options.effects ? 1 : 0);
    fluid_settings_setint(s, "synth.chorus.active", options.effects ? 1 : 0);
    fluid_settings_setint(s, "audio.period-size", options.periodSize);
    fluid_settings_setint(s, "audio.periods", options.periods);
    return s;
}

void quietenFluidSynth()
{
    // A null handler drops that level's messages; FLUID_PANIC is not listed and keeps its handler.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, nullptr, nullptr);
    }
}

} // namespace qw

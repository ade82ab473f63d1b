/*
 * Quietens the sound libraries, then collects the outputs and hands their ownership to a single
 * player with its clock.
 */
#include "perform/SystemEngine.h"

#include "perform/Clock.h"
#include "perform/FluidSynthOutput.h"
#include "perform/QueuePlayer.h"
#include "perform/RtMidiOutput.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

namespace qw {

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietenLibraries()
{
    // Both settings are process-wide in those libraries; the engine is their only user.
    snd_lib_error_set_handler(&quietAlsa);
    // A null function makes FluidSynth drop that level's messages; FLUID_PANIC is not listed and
    // keeps its handler.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, nullptr, nullptr);
    }
}

} // namespace

std::unique_ptr<MidiEngine> makeSystemEngine()
{
    // Comes first because listing the ports below already uses ALSA.
    quietenLibraries();
    std::vector<std::unique_ptr<MidiOutput>> outputs;
    // Added before the ports, so its index stays 0 even when none are listed.
    outputs.push_back(std::make_unique<FluidSynthOutput>());
    for (auto& port : RtMidiOutput::listPorts()) {
        outputs.push_back(std::make_unique<RtMidiOutput>(std::move(port)));
    }
    return std::make_unique<QueuePlayer>(std::move(outputs), std::make_shared<SteadyClock>());
}

} // namespace qw

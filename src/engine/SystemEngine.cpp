#include "engine/SystemEngine.h"

#include "engine/Clock.h"
#include "ports/FluidSynthOutput.h"
#include "ports/FluidSynthSettings.h"
#include "ports/JackMidiInput.h"
#include "ports/JackMidiOutput.h"
#include "ports/JackServer.h"
#include "engine/LiveEngine.h"
#include "engine/QueuePlayer.h"
#include "ports/RtMidiInput.h"
#include "ports/RtMidiOutput.h"
#include "engine/StartingEngine.h"

#include <alsa/asoundlib.h>

namespace qw {

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietenLibraries()
{
    // These settings are process-wide in those libraries; the engine is their only user.
    snd_lib_error_set_handler(&quietAlsa);
    quietenFluidSynth();
    quietenJack();
}

} // namespace

namespace {

/// The system's ports now: ALSA's, then the JACK server's; the program's own input port last.
LiveEngine::Ports listSystemPorts()
{
    const std::optional<JackMidiPorts> jack = findJackMidiPorts();
    LiveEngine::Ports ports;
    for (auto& port : RtMidiOutput::listPorts()) {
        ports.outputs.push_back(std::make_unique<RtMidiOutput>(std::move(port)));
    }
    for (auto& port : RtMidiInput::listPorts()) {
        ports.inputs.push_back(std::make_unique<RtMidiInput>(std::move(port)));
    }
    if (jack) {
        for (const auto& port : jack->destinations) {
            ports.outputs.push_back(std::make_unique<JackMidiOutput>(port));
        }
        for (const auto& port : jack->sources) {
            ports.inputs.push_back(std::make_unique<JackMidiInput>(port));
        }
    }
    // The system's own sequencer is where keyboards show up; JACK holds the port only without it.
    const bool sequencer = RtMidiInput::sequencerAvailable();
    ports.midiSystemFound = sequencer || jack.has_value();
    if (sequencer) {
        ports.inputs.push_back(RtMidiInput::ownPort());
    } else if (jack) {
        ports.inputs.push_back(JackMidiInput::ownPort());
    }
    return ports;
}

} // namespace

std::unique_ptr<MidiEngine> makeSystemEngine(const std::string& soundfont)
{
    keepJackFromStartingServers();
    quietenLibraries();
    LiveEngine::Ports ports = listSystemPorts();
    const bool ownPort = !ports.inputs.empty() && ports.inputs.back()->name() == JackMidiInput::kOwnPortName;

    std::vector<std::unique_ptr<MidiOutput>> outputs;
    FluidSynthOptions synth;
    synth.soundfont = soundfont;
    synth.fallBackToSystemSoundfonts = true;
    outputs.push_back(std::make_unique<FluidSynthOutput>(std::move(synth)));
    for (auto& output : ports.outputs) {
        outputs.push_back(std::move(output));
    }
    // The program's own port is the input until another is chosen.
    const int chosen = ownPort ? static_cast<int>(ports.inputs.size()) : 0;

    auto clock = std::make_shared<SteadyClock>();
    return std::make_unique<LiveEngine>(std::make_unique<QueuePlayer>(std::move(outputs), clock),
                                        std::move(ports.inputs), chosen, clock, &listSystemPorts,
                                        ports.midiSystemFound);
}

std::unique_ptr<MidiEngine> startSystemEngine(const std::string& soundfont, int32_t queueSize)
{
    // Set here, before the engine's thread runs: changing the environment while another thread
    // reads it is not safe. makeSystemEngine then finds it set and changes nothing.
    keepJackFromStartingServers();
    return std::make_unique<StartingEngine>([soundfont] { return makeSystemEngine(soundfont); }, queueSize);
}

} // namespace qw

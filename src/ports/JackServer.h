#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qw {

/// The MIDI ports of a running JACK server, by their full names ("client:port").
struct JackMidiPorts {
    /// Ports that send MIDI: what the program can listen to.
    std::vector<std::string> sources;
    /// Ports that receive MIDI: where the program can play to.
    std::vector<std::string> destinations;
};

/// Keeps every JACK client this process opens from starting a JACK server: libjack starts one
/// when a client opens while none runs, unless JACK_NO_START_SERVER is in the environment. Call
/// it before any JACK client opens (FluidSynth's JACK audio driver among them) and before other
/// threads run, since it changes the environment.
void keepJackFromStartingServers();

/// Keeps libjack from printing its errors and notes (a failed probe prints several).
void quietenJack();

/// Whether a JACK server runs now: the one JACK_DEFAULT_SERVER names, else the default one.
/// Asks without ever starting one and without failing when none runs.
bool jackServerRunning();

/// The MIDI ports of the running JACK server; none when no server runs.
std::optional<JackMidiPorts> findJackMidiPorts();

} // namespace qw

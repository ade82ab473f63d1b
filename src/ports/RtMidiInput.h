#pragma once

#include "ports/MidiInput.h"

#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace qw {

/// A MIDI input through RtMidi's ALSA sequencer interface: one port of the system, or the
/// program's own port "Qwertone", which other programs and keyboards connect to. RtMidi delivers
/// on a thread of its own.
class RtMidiInput final : public MidiInput {
public:
    /// The name of the program's own port, and of the sequencer client that holds it.
    static constexpr const char* kOwnPortName = "Qwertone";

    /// The program's own port.
    static std::unique_ptr<RtMidiInput> ownPort();
    /// The system's port named `portName`, as listPorts() gave it.
    explicit RtMidiInput(std::string portName);
    ~RtMidiInput() override;

    RtMidiInput(const RtMidiInput&) = delete;
    RtMidiInput& operator=(const RtMidiInput&) = delete;

    /// The names of the system's ALSA sequencer ports that send MIDI; none when the system has
    /// no ALSA sequencer. Never throws.
    static std::vector<std::string> listPorts();
    /// Whether the system has an ALSA sequencer that RtMidi can use.
    static bool sequencerAvailable();

    /// Opens the own port, or connects to the system's port if it is still listed under its name.
    bool open(Listener& listener) override;
    void close() override;
    std::string name() const override;

    /// The last error RtMidi reported ("" when none).
    std::string lastError() const;

private:
    static void deliver(double, std::vector<unsigned char>* message, void* self);

    std::string portName_; // empty for the own port
    std::unique_ptr<RtMidiIn> in_;
    Listener* listener_ = nullptr;
    std::string lastError_;
};

} // namespace qw

#pragma once

#include "ports/MidiOutput.h"

#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

namespace qw {

/// A MIDI output port of the system, reached through RtMidi's ALSA sequencer interface.
class RtMidiOutput final : public MidiOutput {
public:
    /// The port named `portName`, as listPorts() gave it.
    explicit RtMidiOutput(std::string portName);
    ~RtMidiOutput() override;

    RtMidiOutput(const RtMidiOutput&) = delete;
    RtMidiOutput& operator=(const RtMidiOutput&) = delete;

    /// The names of the system's MIDI output ports; none when the system has no ALSA
    /// sequencer (/dev/snd/seq). Never throws.
    static std::vector<std::string> listPorts();

    /// Connects to the port if it is still listed under its name; false otherwise.
    bool open() override;
    void send(uint8_t status, uint8_t data1, uint8_t data2) override;
    void close() override;
    std::string name() const override;

    /// The last error RtMidi reported ("" when none).
    std::string lastError() const;

private:
    std::string portName_;
    std::unique_ptr<RtMidiOut> out_;
    std::string lastError_;
};

} // namespace qw

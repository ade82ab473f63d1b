#pragma once

#include "ports/MidiOutput.h"

#include <functional>
#include <memory>
#include <string>

namespace qw {

/// A MIDI port of a running JACK server that receives MIDI, played through a port of the
/// program's own connected to it by name. Never starts a server.
///
/// send() only copies the message into a lock-free ring; JACK's process thread writes what the
/// ring holds at the start of its next cycle, so a message waits at most one period there.
/// close() first lets the server take what is still in the ring, so that the releases sent
/// just before it are not lost.
class JackMidiOutput final : public MidiOutput {
public:
    /// The server's port `destination` (its full name), as findJackMidiPorts gave it.
    explicit JackMidiOutput(std::string destination);
    ~JackMidiOutput() override;

    JackMidiOutput(const JackMidiOutput&) = delete;
    JackMidiOutput& operator=(const JackMidiOutput&) = delete;

    /// Opens a client of the running server with its port and connects it to the destination;
    /// false (and nothing left open) when there is no server or the destination is gone.
    bool open() override;
    void send(uint8_t status, uint8_t data1, uint8_t data2) override;
    void close() override;
    std::string name() const override;
    bool lost() const override;
    void setLostHandler(std::function<void()> handler) override;

private:
    struct Impl;
    std::string destination_;
    std::function<void()> lostHandler_;
    std::unique_ptr<Impl> impl_;
};

} // namespace qw

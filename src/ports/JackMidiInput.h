#pragma once

#include "ports/MidiInput.h"

#include <memory>
#include <string>

namespace qw {

/// A MIDI input through a running JACK server: either the program's own port "Qwertone", which
/// other programs connect to, or one port of the server that sends MIDI, connected to a port of
/// the program's own. Never starts a server.
///
/// JACK's process thread only copies the incoming messages into a lock-free ring and wakes the
/// input's own thread, which delivers them to the listener; so a slow listener never holds up
/// the server. The end of a connection to the program's port (a sender that closes, or goes
/// away with its program) and the end of the server are reported as lost().
class JackMidiInput final : public MidiInput {
public:
    /// The name of the program's own port, and of the client that holds it.
    static constexpr const char* kOwnPortName = "Qwertone";

    /// The program's own port.
    static std::unique_ptr<JackMidiInput> ownPort();
    /// The server's port `sourcePort` (its full name), as findJackMidiPorts gave it.
    explicit JackMidiInput(std::string sourcePort);
    ~JackMidiInput() override;

    JackMidiInput(const JackMidiInput&) = delete;
    JackMidiInput& operator=(const JackMidiInput&) = delete;

    /// Opens a client of the running server with its port, then connects the source port to it;
    /// false (and nothing left open) when there is no server or the source port is gone.
    bool open(Listener& listener) override;
    void close() override;
    std::string name() const override;
    bool lost() const override;

    /// While open: the full name of the port that receives ("Qwertone:Qwertone" for the own port).
    std::string portName() const;

private:
    struct Impl;
    std::string source_; // empty for the own port
    std::unique_ptr<Impl> impl_;
};

} // namespace qw

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qw {

/// One place MIDI messages come from: a port of the system or the program's own port.
/// The engine opens and closes an input from one thread; the input delivers on a thread of its own.
class MidiInput {
public:
    /// What an open input reports, from the input's own thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        /// One complete message of 1 to 3 bytes, as it arrived.
        virtual void received(const uint8_t* bytes, size_t size) = 0;
        /// A sender went away (its connection ended or the server stopped): the notes it
        /// holds will never be released by it.
        virtual void lost() = 0;
    };

    virtual ~MidiInput() = default;

    /// Starts delivering to `listener`; false when the input cannot be used.
    /// Opening an open input is a no-op that returns true.
    virtual bool open(Listener& listener) = 0;
    /// Stops delivering; once it returns, the listener is never called again. Harmless when not open.
    virtual void close() = 0;
    /// The name shown in the input menu.
    virtual std::string name() const = 0;
    /// Whether the open input can no longer deliver: its MIDI server went away.
    virtual bool lost() const { return false; }
};

} // namespace qw

#pragma once

#include <RtMidi.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace qw {

/// Whether this RtMidi was built with `api`.
bool rtMidiHasApi(RtMidi::Api api);

/// Whether the system has an ALSA sequencer. Without one RtMidi prints its error before it throws;
/// asking first settles the common case of a system without MIDI quietly.
bool alsaSequencerPresent();

/// An RtMidi error callback that keeps the text in the std::string `userData` points to, so that
/// errors are remembered instead of thrown or printed.
void rememberRtMidiError(RtMidiError::Type type, const std::string& text, void* userData);

/// An RtMidiIn or RtMidiOut on exactly `api`, or none with the reason in `error`. Asked for no
/// interface, RtMidi would fall back to another one (JACK crashes when a port is opened without
/// a server), and its constructor throws when the system lacks the interface.
template <class Port>
std::unique_ptr<Port> makeRtMidi(RtMidi::Api api, const std::string& clientName, std::string* error)
{
    if (!rtMidiHasApi(api)) {
        *error = "RtMidi lacks the " + RtMidi::getApiDisplayName(api) + " interface";
        return nullptr;
    }
    try {
        auto port = std::make_unique<Port>(api, clientName);
        if (port->getCurrentApi() != api) {
            *error = "RtMidi did not use its " + RtMidi::getApiDisplayName(api) + " interface";
            return nullptr;
        }
        return port;
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "RtMidi failed";
    }
    return nullptr;
}

/// The names of the ALSA sequencer's ports that a `Port` (RtMidiIn or RtMidiOut) can open, in
/// RtMidi's order; none when there is no sequencer or RtMidi fails. Errors are remembered, never
/// thrown or printed.
template <class Port> std::vector<std::string> listAlsaPorts(const std::string& clientName)
{
    std::vector<std::string> names;
    if (!alsaSequencerPresent()) {
        return names;
    }
    std::string error;
    auto port = makeRtMidi<Port>(RtMidi::LINUX_ALSA, clientName, &error);
    if (!port) {
        return names;
    }
    try {
        port->setErrorCallback(&rememberRtMidiError, &error);
        const unsigned count = port->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string n = port->getPortName(i);
            if (!n.empty()) {
                names.push_back(std::move(n));
            }
        }
    } catch (...) {
        names.clear();
    }
    return names;
}

} // namespace qw

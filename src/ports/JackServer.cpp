#include "ports/JackServer.h"

#include <jack/jack.h>
#include <jack/types.h>

#include <cstdlib>

namespace qw {

namespace {

void quiet(const char*) {}

/// A client that only looks: opened without starting a server, closed at scope end.
class LookingClient {
public:
    LookingClient() : client_(jack_client_open("qwertone-probe", JackNoStartServer, &status_)) {}
    ~LookingClient()
    {
        if (client_ != nullptr) {
            jack_client_close(client_);
        }
    }
    LookingClient(const LookingClient&) = delete;
    LookingClient& operator=(const LookingClient&) = delete;

    jack_client_t* get() const { return client_; }

private:
    jack_status_t status_{};
    jack_client_t* client_;
};

std::vector<std::string> midiPorts(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (ports == nullptr) {
        return names;
    }
    for (const char** p = ports; *p != nullptr; ++p) {
        names.emplace_back(*p);
    }
    jack_free(static_cast<void*>(ports));
    return names;
}

} // namespace

void keepJackFromStartingServers()
{
    // libjack looks only at whether the variable is there, so a value the user set stays.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

void quietenJack()
{
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);
}

bool jackServerRunning() { return LookingClient().get() != nullptr; }

std::optional<JackMidiPorts> findJackMidiPorts()
{
    const LookingClient client;
    if (client.get() == nullptr) {
        return std::nullopt;
    }
    return JackMidiPorts{midiPorts(client.get(), JackPortIsOutput), midiPorts(client.get(), JackPortIsInput)};
}

} // namespace qw

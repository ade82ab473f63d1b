#include "perform/RtMidiOutput.h"

#include <RtMidi.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace qw {

namespace {

constexpr const char* kClientName = "qwertone";

bool alsaCompiledIn()
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), RtMidi::LINUX_ALSA) != apis.end();
}

// RtMidi's ALSA interface only: asked for no interface, RtMidi falls back to JACK, which
// crashes when a port is opened without a JACK server. The constructor throws when the system
// has no ALSA sequencer; that and every other failure gives no output object.
std::unique_ptr<RtMidiOut> makeAlsaOut(std::string* error)
{
    if (!alsaCompiledIn()) {
        *error = "RtMidi has no ALSA interface";
        return nullptr;
    }
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        if (out->getCurrentApi() != RtMidi::LINUX_ALSA) {
            *error = "RtMidi did not use its ALSA interface";
            return nullptr;
        }
        return out;
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "RtMidi failed";
    }
    return nullptr;
}

void rememberError(RtMidiError::Type, const std::string& text, void* userData)
{
    *static_cast<std::string*>(userData) = text;
}

} // namespace

RtMidiOutput::RtMidiOutput(std::string portName) : portName_(std::move(portName)) {}

RtMidiOutput::~RtMidiOutput() { close(); }

std::vector<std::string> RtMidiOutput::listPorts()
{
    std::vector<std::string> names;
    // Without the sequencer device RtMidi would print its error before throwing it; listing
    // happens at every start, so the common case of a system without MIDI is settled quietly.
    std::error_code ec;
    if (!std::filesystem::exists("/dev/snd/seq", ec)) {
        return names;
    }
    std::string error;
    auto out = makeAlsaOut(&error);
    if (!out) {
        return names;
    }
    try {
        // Errors go to the callback instead of being thrown.
        out->setErrorCallback(&rememberError, &error);
        const unsigned count = out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string n = out->getPortName(i);
            if (!n.empty()) {
                names.push_back(std::move(n));
            }
        }
    } catch (...) {
        names.clear();
    }
    return names;
}

bool RtMidiOutput::open()
{
    if (out_) {
        return true;
    }
    lastError_.clear();
    auto out = makeAlsaOut(&lastError_);
    if (!out) {
        return false;
    }
    try {
        out->setErrorCallback(&rememberError, &lastError_);
        // Port numbers shift when other ports come and go, so the port is found by its name
        // now; a port that is no longer listed is not opened.
        const unsigned count = out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            if (out->getPortName(i) == portName_) {
                out->openPort(i, kClientName);
                break;
            }
        }
        if (!out->isPortOpen()) {
            if (lastError_.empty()) {
                lastError_ = "the MIDI port is not there";
            }
            return false;
        }
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    } catch (...) {
        lastError_ = "RtMidi failed";
        return false;
    }
    out_ = std::move(out);
    return true;
}

void RtMidiOutput::send(uint8_t status, uint8_t data1, uint8_t data2)
{
    const int length = shortMessageLength(status);
    if (!out_ || length == 0) {
        return;
    }
    const unsigned char bytes[3] = {status, data1, data2};
    try {
        out_->sendMessage(bytes, static_cast<size_t>(length));
    } catch (const std::exception& e) {
        lastError_ = e.what();
    } catch (...) {
        lastError_ = "RtMidi failed to send";
    }
}

void RtMidiOutput::close()
{
    if (!out_) {
        return;
    }
    try {
        out_->closePort();
    } catch (...) {
        // Closing is best effort; the object is released below either way.
    }
    out_.reset();
}

std::string RtMidiOutput::name() const { return portName_; }

std::string RtMidiOutput::lastError() const { return lastError_; }

} // namespace qw

#include "ports/RtMidiOutput.h"

#include "ports/RtMidiSupport.h"

#include <exception>

namespace qw {

namespace {

constexpr const char* kClientName = "qwertone";

} // namespace

RtMidiOutput::RtMidiOutput(std::string portName) : portName_(std::move(portName)) {}

RtMidiOutput::~RtMidiOutput() { close(); }

std::vector<std::string> RtMidiOutput::listPorts() { return listAlsaPorts<RtMidiOut>(kClientName); }

bool RtMidiOutput::open()
{
    if (out_) {
        return true;
    }
    lastError_.clear();
    auto out = makeRtMidi<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName, &lastError_);
    if (!out) {
        return false;
    }
    try {
        out->setErrorCallback(&rememberRtMidiError, &lastError_);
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

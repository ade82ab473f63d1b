#include "ports/RtMidiInput.h"

#include "ports/RtMidiSupport.h"

#include <exception>

namespace qw {

namespace {

constexpr const char* kClientName = "qwertone";

} // namespace

std::unique_ptr<RtMidiInput> RtMidiInput::ownPort() { return std::make_unique<RtMidiInput>(std::string()); }

RtMidiInput::RtMidiInput(std::string portName) : portName_(std::move(portName)) {}

RtMidiInput::~RtMidiInput() { close(); }

std::vector<std::string> RtMidiInput::listPorts() { return listAlsaPorts<RtMidiIn>(kClientName); }

bool RtMidiInput::sequencerAvailable()
{
    if (!alsaSequencerPresent()) {
        return false;
    }
    std::string error;
    return makeRtMidi<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName, &error) != nullptr;
}

bool RtMidiInput::open(Listener& listener)
{
    if (in_) {
        return true;
    }
    lastError_.clear();
    if (!alsaSequencerPresent()) {
        lastError_ = "the system has no ALSA sequencer";
        return false;
    }
    auto in = makeRtMidi<RtMidiIn>(RtMidi::LINUX_ALSA, portName_.empty() ? kOwnPortName : kClientName, &lastError_);
    if (!in) {
        return false;
    }
    try {
        in->setErrorCallback(&rememberRtMidiError, &lastError_);
        // System exclusive, timing and active sensing are never played.
        in->ignoreTypes(true, true, true);
        listener_ = &listener;
        in->setCallback(&RtMidiInput::deliver, this);
        if (portName_.empty()) {
            // A port of its own is open once RtMidi reported no error; it counts as connected
            // only when it subscribes to another port.
            in->openVirtualPort(kOwnPortName);
            if (!lastError_.empty()) {
                return false;
            }
        } else {
            // Port numbers shift when other ports come and go, so the port is found by its name now.
            const unsigned count = in->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                if (in->getPortName(i) == portName_) {
                    in->openPort(i, kClientName);
                    break;
                }
            }
        }
        if (!portName_.empty() && !in->isPortOpen()) {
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
    in_ = std::move(in);
    return true;
}

void RtMidiInput::close()
{
    if (!in_) {
        return;
    }
    try {
        // Ends RtMidi's input thread, after which the callback is never called again.
        in_->closePort();
        in_->cancelCallback();
    } catch (...) {
        // Closing is best effort; the object is released below either way.
    }
    in_.reset();
    listener_ = nullptr;
}

std::string RtMidiInput::name() const { return portName_.empty() ? kOwnPortName : portName_; }

std::string RtMidiInput::lastError() const { return lastError_; }

void RtMidiInput::deliver(double, std::vector<unsigned char>* message, void* self)
{
    auto* input = static_cast<RtMidiInput*>(self);
    if (message != nullptr && !message->empty() && message->size() <= 3 && input->listener_ != nullptr) {
        input->listener_->received(message->data(), message->size());
    }
}

} // namespace qw

#pragma once

#include "ports/MidiInput.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qw::test {

/// An input the test plays into from whichever thread stands in for the input's own.
class FakeInput final : public MidiInput {
public:
    explicit FakeInput(std::string name = "Fake keyboard", bool opens = true) : name_(std::move(name)), opens_(opens) {}

    bool open(Listener& listener) override
    {
        std::lock_guard g(mutex_);
        ++openCalls_;
        if (opens_) {
            listener_ = &listener;
        }
        return opens_;
    }
    void close() override
    {
        std::lock_guard g(mutex_);
        listener_ = nullptr;
        ++closeCalls_;
    }
    std::string name() const override { return name_; }

    /// Delivers one message as it would arrive; nothing while closed.
    void play(std::vector<uint8_t> bytes)
    {
        std::lock_guard g(mutex_);
        if (listener_ != nullptr) {
            listener_->received(bytes.data(), bytes.size());
        }
    }
    /// The sender goes away.
    void vanish()
    {
        std::lock_guard g(mutex_);
        if (listener_ != nullptr) {
            listener_->lost();
        }
    }

    bool isOpen() const
    {
        std::lock_guard g(mutex_);
        return listener_ != nullptr;
    }
    int openCalls() const
    {
        std::lock_guard g(mutex_);
        return openCalls_;
    }
    int closeCalls() const
    {
        std::lock_guard g(mutex_);
        return closeCalls_;
    }

private:
    std::string name_;
    bool opens_;
    mutable std::mutex mutex_;
    Listener* listener_ = nullptr;
    int openCalls_ = 0;
    int closeCalls_ = 0;
};

} // namespace qw::test

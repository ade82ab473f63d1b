#pragma once

// A gate that holds threads until the test lets them on, and a fake engine behind one.

#include "support/Fakes.h"

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace qw::test {

/// Holds the threads that pass() until the test opens it; open for good once opened.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

/// Opens the gates when it goes, so that a test that failed early never leaves a thread waiting.
class OpenAtEnd {
public:
    OpenAtEnd(std::initializer_list<Gate*> gates) : gates_(gates) {}
    ~OpenAtEnd()
    {
        for (Gate* gate : gates_) {
            gate->open();
        }
    }
    OpenAtEnd(const OpenAtEnd&) = delete;
    OpenAtEnd& operator=(const OpenAtEnd&) = delete;

private:
    std::vector<Gate*> gates_;
};

/// A fake engine that is opened only once its gate opens.
class GatedEngine : public FakeEngine {
public:
    explicit GatedEngine(Gate& opening) : opening_(opening) {}
    int16_t beginMidi(int32_t queueSize) override
    {
        opening_.pass();
        sizes.push_back(queueSize);
        return FakeEngine::beginMidi(queueSize);
    }
    std::vector<int32_t> sizes; ///< of every beginMidi

private:
    Gate& opening_;
};

} // namespace qw::test

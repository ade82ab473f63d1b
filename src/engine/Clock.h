#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qw {

/// The time base of the queue player: what time it is and how to wait for a time.
/// The player waits only through this interface, so that tests can drive time by hand.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    /// The current time.
    virtual time_point now() = 0;

    /// Blocks on `cv` until now() has reached `deadline` or `cv` is notified. `lock` holds the
    /// mutex that guards the waiter's state on entry and again on return. May return early;
    /// the caller checks its state and the time again.
    virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, time_point deadline) = 0;
};

/// The real clock: CLOCK_MONOTONIC, with waits for an absolute time on that clock
/// (so neither a change of the wall clock nor a late wake-up shifts the following deadlines).
class SteadyClock final : public Clock {
public:
    time_point now() override;
    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, time_point deadline) override;
};

} // namespace qw

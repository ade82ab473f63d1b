#pragma once

#include "engine/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qw::test {

/// A clock that stands still until the test moves it. advance() wakes whoever waits on it,
/// and waitForWaiter() lets a test see that the player is blocked waiting for a given time.
class FakeClock final : public Clock {
public:
    time_point now() override { return time_point(std::chrono::nanoseconds(nanos_.load())); }

    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, time_point deadline) override
    {
        {
            std::lock_guard g(mutex_);
            waiters_.push_back({&cv, lock.mutex(), deadline, now()});
            changed_.notify_all();
        }
        // Registered before the time is read: an advance() after this point finds the waiter
        // and takes `lock`'s mutex to notify, which it cannot get before cv.wait releases it.
        if (now() < deadline) {
            cv.wait(lock);
        }
        std::lock_guard g(mutex_);
        const auto it = std::find_if(waiters_.begin(), waiters_.end(),
                                     [&](const Waiter& w) { return w.cv == &cv && w.deadline == deadline; });
        if (it != waiters_.end()) {
            waiters_.erase(it);
        }
    }

    /// Moves the time on and wakes every waiter.
    void advance(std::chrono::nanoseconds by)
    {
        nanos_ += by.count();
        std::vector<Waiter> waiters;
        {
            std::lock_guard g(mutex_);
            waiters = waiters_;
        }
        for (const auto& w : waiters) {
            std::lock_guard g(*w.mutex);
            w.cv->notify_all();
        }
    }

    /// True once someone waits for exactly `deadline`; false after `timeout`.
    bool waitForWaiter(time_point deadline, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock g(mutex_);
        return changed_.wait_for(g, timeout, [&] {
            return std::any_of(waiters_.begin(), waiters_.end(),
                               [&](const Waiter& w) { return w.deadline == deadline; });
        });
    }

    /// True once someone who started waiting at `since` or later waits for a time after it, or
    /// once `stop()` holds; false after `timeout`. After an advance to `since`, that says the
    /// waiter has done everything due by then.
    template <typename Stop>
    bool waitForWaiterSince(time_point since, Stop stop, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::unique_lock g(mutex_);
        for (;;) {
            if (std::any_of(waiters_.begin(), waiters_.end(),
                            [&](const Waiter& w) { return w.since >= since && w.deadline > since; }) ||
                stop()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            // The stop condition changes without notice here: look again now and then.
            changed_.wait_for(g, std::chrono::milliseconds(1));
        }
    }

    /// Waits until someone waits for a time later than now and moves the time on to the earliest
    /// such time; false when nobody does within `timeout`.
    bool advanceToNextDeadline(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        time_point next;
        {
            std::unique_lock g(mutex_);
            const auto later = [&](const Waiter& w) { return w.deadline > now(); };
            if (!changed_.wait_for(g, timeout, [&] { return std::any_of(waiters_.begin(), waiters_.end(), later); })) {
                return false;
            }
            next = time_point::max();
            for (const auto& w : waiters_) {
                if (later(w)) {
                    next = std::min(next, w.deadline);
                }
            }
        }
        advance(next - now());
        return true;
    }

private:
    struct Waiter {
        std::condition_variable* cv;
        std::mutex* mutex;
        time_point deadline;
        time_point since; ///< the time when the wait began
    };
    // Starts well away from the clock's epoch, as a real monotonic clock does.
    std::atomic<int64_t> nanos_{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Waiter> waiters_;
};

} // namespace qw::test

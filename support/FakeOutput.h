#pragma once

#include "engine/Clock.h"
#include "ports/MidiOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qw::test {

struct Msg {
    int status, data1, data2;
    friend bool operator==(const Msg&, const Msg&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Msg& m)
    {
        return os << '{' << m.status << ',' << m.data1 << ',' << m.data2 << '}';
    }
};

/// An output that keeps what it receives, with the time of receipt when `stamp` is set.
/// It also notices two sends that overlap, which the engine must never let happen.
class FakeOutput final : public MidiOutput {
public:
    explicit FakeOutput(std::string name = "Fake", bool opens = true) : name_(std::move(name)), opens_(opens) {}

    /// Gives the time of receipt of each message; none when empty.
    std::function<Clock::time_point()> stamp;

    bool open() override
    {
        std::lock_guard g(mutex_);
        ++openCalls_;
        open_ = opens_;
        return opens_;
    }
    void send(uint8_t status, uint8_t data1, uint8_t data2) override
    {
        if (busy_.exchange(true)) {
            ++overlaps_;
        }
        const Clock::time_point at = stamp ? stamp() : Clock::time_point{};
        {
            std::lock_guard g(mutex_);
            if (!open_) {
                ++sentWhileClosed_;
            }
            messages_.push_back({status, data1, data2});
            times_.push_back(at);
        }
        // Widens the window in which an unguarded second send would overlap this one.
        std::this_thread::yield();
        busy_ = false;
        received_.notify_all();
    }
    void close() override
    {
        std::lock_guard g(mutex_);
        open_ = false;
        ++closeCalls_;
    }
    std::string name() const override { return name_; }

    /// True once `n` messages have arrived; false after `timeout`.
    bool waitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock g(mutex_);
        return received_.wait_for(g, timeout, [&] { return messages_.size() >= n; });
    }
    std::vector<Msg> messages() const
    {
        std::lock_guard g(mutex_);
        return messages_;
    }
    std::vector<Clock::time_point> times() const
    {
        std::lock_guard g(mutex_);
        return times_;
    }
    size_t count() const
    {
        std::lock_guard g(mutex_);
        return messages_.size();
    }
    bool isOpen() const
    {
        std::lock_guard g(mutex_);
        return open_;
    }
    int closeCalls() const
    {
        std::lock_guard g(mutex_);
        return closeCalls_;
    }
    int sentWhileClosed() const
    {
        std::lock_guard g(mutex_);
        return sentWhileClosed_;
    }
    int overlaps() const { return overlaps_.load(); }

private:
    std::string name_;
    bool opens_;
    mutable std::mutex mutex_;
    std::condition_variable received_;
    std::vector<Msg> messages_;
    std::vector<Clock::time_point> times_;
    bool open_ = false;
    int openCalls_ = 0;
    int closeCalls_ = 0;
    int sentWhileClosed_ = 0;
    std::atomic<bool> busy_{false};
    std::atomic<int> overlaps_{0};
};

/// An output with its own clock, which the test moves on by hand: it keeps what it is handed and
/// applies it once its time has been reached, as the built-in synthesizer does at its samples.
class FakeTimedOutput final : public MidiOutput, public OutputTimeline {
public:
    struct Timed {
        Time at;
        Msg msg;
        friend bool operator==(const Timed&, const Timed&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Timed& t)
        {
            return os << std::chrono::duration_cast<std::chrono::microseconds>(t.at).count() << "us " << t.msg;
        }
    };

    explicit FakeTimedOutput(Time lead = std::chrono::milliseconds(50)) : lead_(lead) {}

    bool open() override
    {
        std::lock_guard g(mutex_);
        open_ = true;
        return true;
    }
    void send(uint8_t status, uint8_t data1, uint8_t data2) override
    {
        std::lock_guard g(mutex_);
        atOnce_.push_back({status, data1, data2});
    }
    void close() override
    {
        std::lock_guard g(mutex_);
        open_ = false;
    }
    std::string name() const override { return "Timed"; }
    OutputTimeline* timeline() override { return open_ ? this : nullptr; }

    Time now() override
    {
        std::lock_guard g(mutex_);
        return now_;
    }
    void sendAt(Time at, uint8_t status, uint8_t data1, uint8_t data2) override
    {
        {
            std::lock_guard g(mutex_);
            handed_.push_back({at, {status, data1, data2}});
        }
        changed_.notify_all();
    }
    std::vector<Pending> dropPending() override
    {
        std::lock_guard g(mutex_);
        std::vector<Pending> out;
        std::vector<Timed> kept;
        for (const auto& t : handed_) {
            if (t.at > now_) {
                out.push_back({t.at, static_cast<uint8_t>(t.msg.status), static_cast<uint8_t>(t.msg.data1),
                               static_cast<uint8_t>(t.msg.data2)});
            } else {
                kept.push_back(t);
            }
        }
        handed_ = kept;
        return out;
    }
    Time lead() override { return lead_; }

    /// Moves the output's time to `t`: what was handed over for then or before counts as applied.
    void moveTo(Time t)
    {
        std::lock_guard g(mutex_);
        now_ = t;
    }
    /// True once `n` messages have been handed over; false after `timeout`.
    bool waitForHanded(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::unique_lock g(mutex_);
        return changed_.wait_for(g, timeout, [&] { return handed_.size() >= n; });
    }
    /// Every message handed over and not dropped, with its time.
    std::vector<Timed> handed() const
    {
        std::lock_guard g(mutex_);
        return handed_;
    }
    /// Messages sent at once.
    std::vector<Msg> atOnce() const
    {
        std::lock_guard g(mutex_);
        return atOnce_;
    }

private:
    Time lead_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Time now_{};
    bool open_ = false;
    std::vector<Timed> handed_;
    std::vector<Msg> atOnce_;
};

} // namespace qw::test

#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>

namespace qw::test {

/// Another program on the JACK server: a client with one MIDI port that either sends what the
/// test gives it, noting when each message left, or receives and keeps what arrives, with the
/// time it arrived (the real clock when the client's process cycle saw it). Its process callback
/// neither locks nor allocates.
class JackPeer {
public:
    enum class Kind { Sender, Receiver };

    /// Messages a receiver keeps, and a sender notes the times of, at most.
    static constexpr size_t kRoom = 20000;

    struct Received {
        std::array<uint8_t, 3> bytes;
        size_t size;
        std::chrono::steady_clock::time_point at;
    };

    JackPeer(const char* clientName, Kind kind) : kind_(kind)
    {
        sem_init(&arrived_, 0, 0);
        if (kind_ == Kind::Receiver) {
            received_.resize(kRoom);
        } else {
            sentAt_.resize(kRoom);
        }
        jack_status_t status{};
        client_ = jack_client_open(clientName, JackNoStartServer, &status);
        if (client_ == nullptr) {
            return;
        }
        port_ = jack_port_register(client_, kind_ == Kind::Sender ? "out" : "in", JACK_DEFAULT_MIDI_TYPE,
                                   kind_ == Kind::Sender ? JackPortIsOutput : JackPortIsInput, 0);
        ring_ = jack_ringbuffer_create(4096 * 4);
        jack_set_process_callback(client_, &JackPeer::process, this);
        ok_ = port_ != nullptr && ring_ != nullptr && jack_activate(client_) == 0;
    }

    ~JackPeer()
    {
        close();
        if (ring_ != nullptr) {
            jack_ringbuffer_free(ring_);
        }
        sem_destroy(&arrived_);
    }

    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;

    bool ok() const { return ok_; }
    /// The full name of the peer's port.
    std::string portName() const { return port_ != nullptr ? jack_port_name(port_) : std::string(); }

    /// Connects the peer's port with `other`, in the direction the MIDI flows.
    bool connect(const std::string& other)
    {
        return kind_ == Kind::Sender ? jack_connect(client_, portName().c_str(), other.c_str()) == 0
                                     : jack_connect(client_, other.c_str(), portName().c_str()) == 0;
    }

    /// Returns once the peer's process cycle has run a few more times, so that a connection made
    /// just before is in use: the server switches to a changed graph only at a cycle's start, and a
    /// message sent before then would go to the old graph. False after `timeout`.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const uint64_t until = cycles_.load() + 3;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (cycles_.load() < until) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    /// Sends one message of up to 3 bytes in the next process cycle.
    void send(std::vector<uint8_t> bytes)
    {
        char record[4] = {static_cast<char>(bytes.size()), 0, 0, 0};
        for (size_t i = 0; i < bytes.size() && i < 3; ++i) {
            record[i + 1] = static_cast<char>(bytes[i]);
        }
        jack_ringbuffer_write(ring_, record, sizeof record);
    }

    /// True once `n` messages have arrived; false after `timeout`.
    bool waitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        const auto ns = deadline.tv_nsec + std::chrono::nanoseconds(timeout).count();
        deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000);
        while (count() < n) {
            if (sem_timedwait(&arrived_, &deadline) != 0 && errno == ETIMEDOUT) {
                return count() >= n;
            }
        }
        return true;
    }

    size_t count() const { return count_.load(std::memory_order_acquire); }
    /// When the messages sent so far left, in order: the real clock in the cycle that wrote them.
    std::vector<std::chrono::steady_clock::time_point> sentTimes() const
    {
        return {sentAt_.begin(), sentAt_.begin() + static_cast<long>(sentCount_.load(std::memory_order_acquire))};
    }
    /// What arrived so far, in order.
    std::vector<Received> received() const
    {
        return {received_.begin(), received_.begin() + static_cast<long>(count())};
    }

    /// The peer leaves the server, as its program would when it ends.
    void close()
    {
        if (client_ != nullptr) {
            jack_client_close(client_);
            client_ = nullptr;
            port_ = nullptr;
        }
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackPeer*>(arg);
        self->cycles_.fetch_add(1);
        void* buffer = jack_port_get_buffer(self->port_, frames);
        if (self->kind_ == Kind::Sender) {
            jack_midi_clear_buffer(buffer);
            const auto now = std::chrono::steady_clock::now();
            size_t n = self->sentCount_.load(std::memory_order_relaxed);
            char record[4];
            while (jack_ringbuffer_read_space(self->ring_) >= sizeof record) {
                jack_ringbuffer_read(self->ring_, record, sizeof record);
                jack_midi_event_write(buffer, 0, reinterpret_cast<const jack_midi_data_t*>(record + 1),
                                      static_cast<size_t>(record[0]));
                if (n < kRoom) {
                    self->sentAt_[n++] = now;
                }
            }
            self->sentCount_.store(n, std::memory_order_release);
            return 0;
        }
        const auto now = std::chrono::steady_clock::now();
        const uint32_t events = jack_midi_get_event_count(buffer);
        size_t n = self->count_.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < events && n < kRoom; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0) {
                continue;
            }
            Received& r = self->received_[n];
            r.size = std::min<size_t>(event.size, 3);
            for (size_t b = 0; b < r.size; ++b) {
                r.bytes[b] = event.buffer[b];
            }
            r.at = now;
            ++n;
        }
        if (events > 0) {
            self->count_.store(n, std::memory_order_release);
            sem_post(&self->arrived_);
        }
        return 0;
    }

    Kind kind_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* ring_ = nullptr;
    bool ok_ = false;
    std::vector<Received> received_;
    std::atomic<size_t> count_{0};
    std::atomic<uint64_t> cycles_{0};
    std::vector<std::chrono::steady_clock::time_point> sentAt_;
    std::atomic<size_t> sentCount_{0};
    sem_t arrived_{};
};

} // namespace qw::test

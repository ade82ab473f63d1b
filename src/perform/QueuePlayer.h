#pragma once

#include "perform/Clock.h"
#include "perform/MidiEngine.h"
#include "perform/MidiOutput.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qw {

/// The MIDI engine: a queue of time-stamped messages played on its own thread against a
/// clock, and messages sent at once, both to one output chosen from a fixed list.
///
/// How it behaves where the interface leaves room:
/// - The queue holds at most the size given to beginMidi (nothing before the first
///   beginMidi); entries past that are dropped. Entries are played in time order; entries
///   with equal times keep the order in which they were added.
/// - While a queue plays, addMidi builds a new pending queue and leaves the playing one
///   alone. A second playMidi then replaces the playing queue by the pending one and restarts
///   the clock: midiPlaying stays 1 across the switch and no end is reported for the replaced
///   queue. Its messages not yet sent are dropped.
/// - When playback ends early (stopMidi, replacement) the notes and the sustain pedal that the
///   queue left on are released, so that nothing hangs; notes sent with cmdMidi stay as they are.
/// - The playback-ended handler runs once per ending: on the player thread when the queue
///   runs out, on the caller's thread when stopMidi or exitMidi ends a playing queue; never for
///   a stopMidi while nothing plays, nor for a replaced queue. It is called without the
///   engine's lock held, so it may call the engine, except exitMidi and the destructor when it
///   runs on the player thread: they wait for that thread to end.
/// - When the output cannot be opened the queue and the clock still run, without sound.
/// - exitMidi releases every note and pedal that the program left on (queued or sent at once),
///   sends All Notes Off on every channel, closes the output and stops the player thread.
/// - Data bytes are limited to 0..127, and a status byte without its top bit is dropped, so
///   that an output never receives a broken byte stream.
///
/// Every routine is called from one thread (the user-interface thread). Sends to the output are
/// serialised by one lock, so a message sent at once never splits a queued one.
class QueuePlayer final : public MidiEngine {
public:
    /// `outputs` is the list offered by outputNames(); index 0 is used until selectOutput.
    QueuePlayer(std::vector<std::unique_ptr<MidiOutput>> outputs, std::shared_ptr<Clock> clock);
    ~QueuePlayer() override;

    QueuePlayer(const QueuePlayer&) = delete;
    QueuePlayer& operator=(const QueuePlayer&) = delete;

    int16_t beginMidi(int32_t queueSize) override;
    int16_t cmdMidi(int16_t status, int16_t data1, int16_t data2) override;
    int16_t addMidi(int32_t time, int32_t msg) override;
    int16_t playMidi() override;
    int16_t midiPlaying() override;
    int32_t getMidiTimer() override;
    int16_t stopMidi() override;
    int16_t exitMidi() override;

    void setPlaybackEndedHandler(std::function<void()> handler) override;
    std::vector<std::string> outputNames() override;
    int currentOutput() override;
    bool selectOutput(int index) override;

    /// The clock time at which the last playMidi started the queue (time 0 of its entries).
    Clock::time_point playbackStart() const;
    /// Whether the player thread runs with real-time priority (known once it has started).
    bool realTimeGranted() const { return realTime_.load(); }

private:
    struct Entry {
        int32_t time;
        int32_t msg;
    };
    enum class Source : uint8_t { Queue = 1, Direct = 2 };

    void ensureThread();
    void stopThread();
    void run();
    void sendLocked(int status, int data1, int data2, Source source);
    void releaseQueueNotesLocked();
    /// Ends a playing queue; what to call once the lock is released to report
    /// the end, or an empty function when nothing played.
    std::function<void()> endPlaybackLocked();
    void silenceAllLocked();
    MidiOutput* openOutputLocked();

    std::vector<std::unique_ptr<MidiOutput>> outputs_;
    std::shared_ptr<Clock> clock_;

    // Used by the calling thread only.
    std::vector<Entry> pending_;
    bool newQueueNext_ = true;
    int32_t capacity_ = 0;
    std::thread thread_;

    // Guarded by mutex_ (shared with the player thread).
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> queue_;
    size_t next_ = 0;
    Clock::time_point start_;
    bool quit_ = false;
    int current_ = 0;
    bool outputOpen_ = false;
    std::function<void()> endedHandler_;
    // Per channel, per note (index 128: the sustain pedal) which sources left it on (Source bits).
    std::array<std::array<uint8_t, 129>, 16> sounding_{};

    std::atomic<bool> playing_{false};
    std::atomic<bool> realTime_{false};
};

} // namespace qw

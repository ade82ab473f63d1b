#pragma once

#include "engine/Clock.h"
#include "engine/JobThread.h"
#include "engine/MidiEngine.h"
#include "engine/SoundfontHost.h"
#include "ports/MidiOutput.h"
#include "threads/Mutex.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qw {

/// The MIDI engine: a queue of time-stamped messages played on its own thread against a
/// clock, and messages sent at once, both to one output chosen from a fixed list.
///
/// How it behaves where the interface leaves room:
/// - The queue holds at most the size given to beginMidi (nothing before the first
///   beginMidi) and as many entries as memory allows; entries past that are dropped.
///   Entries are played in time order; entries with equal times keep the order in which
///   they were added.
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
/// - An output with its own sample clock (the built-in synthesizer) gets each queued message
///   ahead of its time, to be applied at its exact sample; the queue's time 0 is that clock's
///   reading at playMidi, getMidiTimer reads that clock, and playback ends once the output has
///   applied the last message. Other outputs get each message when the player's clock reaches
///   its time.
/// - A looped queue (playMidiLooped) plays pass after pass with no gap: the walk goes on from the
///   last entry of one pass to the loop point, where the notes the pass left on are released,
///   and on to the first entry of the next, all against the same time 0.
/// - Switching the output while the queue plays goes on with the song at the same place on the
///   new output; messages the old output held for later are dropped, not played on the new one.
/// - When the output cannot be opened the queue and the clock still run, without sound.
/// - exitMidi releases every note and pedal that the program left on (queued or sent at once),
///   sends All Notes Off on every channel, closes the output and stops the player thread.
/// - loadSoundfont goes to the first output that uses a soundfont, open or not; its loads run
///   one after another on a thread of their own, which the destructor waits for.
/// - A silent channel (setSilentChannels) gets none of the queue's note messages; when it falls
///   silent, what the output holds for later on it is taken back and the queue's notes on it are
///   released at once.
/// - Data bytes are limited to 0..127, and a status byte without its top bit is dropped, so
///   that an output never receives a broken byte stream.
///
/// The routines are called from one thread at a time: the window thread, and before the window
/// exists the start-up thread that opens the engine (docs/threads.md). cmdMidi is the exception:
/// the MIDI input threads call it too, and it touches nothing outside the lock. Sends to the output are
/// serialised by one lock, so a message sent at once never splits a queued one.
class QueuePlayer final : public MidiEngine, public SoundfontHost {
public:
    /// `outputs` is the list offered by outputNames(); index 0 is used until selectOutput.
    QueuePlayer(std::vector<std::unique_ptr<MidiOutput>> outputs, std::shared_ptr<Clock> clock);
    ~QueuePlayer() override;

    QueuePlayer(const QueuePlayer&) = delete;
    QueuePlayer& operator=(const QueuePlayer&) = delete;

    int16_t beginMidi(int32_t queueSize) override;
    void cmdMidi(int16_t status, int16_t data1, int16_t data2) override;
    void addMidi(int32_t time, int32_t msg) override;
    int32_t playMidi() override;
    int32_t playMidiLooped(int32_t passLength) override;
    int16_t midiPlaying() override;
    int32_t getMidiTimer() override;
    void stopMidi() override;
    void exitMidi() override;
    void setSilentChannels(uint16_t channels) override;

    void setPlaybackEndedHandler(std::function<void()> handler) override;
    std::vector<std::string> outputNames() override;
    int currentOutput() override;
    bool selectOutput(int index) override;
    void setOutputLostHandler(std::function<void()> handler) override;
    /// Replaces every output but output 0 by `others`, as a fresh listing of the system's ports
    /// gives them: the output in use stays in use when `others` holds one of its name and it is
    /// not lost; else output 0 takes over from the same place. The outputs are not opened.
    void replaceOutputs(std::vector<std::unique_ptr<MidiOutput>> others);
    /// When the output in use is lost, closes it and goes on with output 0 from the same place;
    /// whether it did. (A MIDI server's library may not survive a lost client that stays open
    /// while another client tries to open, so the lost one is closed before the ports are listed.)
    bool leaveLostOutput();
    /// The soundfont of the first output that uses one.
    SoundfontHost* soundfontHost() override;
    std::string soundfont() override;
    RefusedSoundfont refusedSoundfont() override;
    void loadSoundfont(const std::string& path, std::function<void(const std::string& error)> done) override;

    /// The clock time at which the last playMidi started the queue (time 0 of its entries).
    Clock::time_point playbackStart() const;
    /// Whether the player thread runs with real-time priority (known once it has started).
    bool realTimeGranted() const { return realTime_.load(); }

private:
    /// The first output that uses a soundfont, null for none.
    MidiOutput* soundfontOutput() const;

    struct Entry {
        int32_t time;
        int32_t msg;
    };
    enum class Source : uint8_t { Queue = 1, Direct = 2 };
    /// What the walk through the queue does next.
    enum class Step : uint8_t { Entry, LoopPoint, End, Nothing };
    using Time = OutputTimeline::Time;

    void ensureThread();
    void stopThread();
    void run();
    int32_t startPlayback(int32_t passLength);
    /// The next step of the walk and, for Entry and LoopPoint, its time in ms from time 0.
    Step nextStepLocked(int64_t& dueMs) const QW_REQUIRES(mutex_);
    /// Takes the step: plays the entry or releases the pass's notes, at once or, with `at`,
    /// handed to the output's timeline for that time.
    void takeStepLocked(Step step, const Time* at) QW_REQUIRES(mutex_);
    /// Hands every step due within the output's lead to its timeline.
    void handOverLocked() QW_REQUIRES(mutex_);
    /// Where playback is now, from time 0.
    Time positionLocked() const QW_REQUIRES(mutex_);
    /// Puts time 0 where it must be for playback to be at `position` now.
    void rebaseLocked(Time position) QW_REQUIRES(mutex_);
    void sendLocked(int status, int data1, int data2, Source source, const Time* at = nullptr) QW_REQUIRES(mutex_);
    /// Releases the notes and pedals that the queue left on, on the channels of `channels`.
    void releaseQueueNotesLocked(const Time* at = nullptr, uint16_t channels = 0xFFFF) QW_REQUIRES(mutex_);
    /// Takes back what the output's timeline holds for later and releases the notes those
    /// messages would have ended. With `noteChannels` other than all sixteen, only the note
    /// messages of those channels are taken back; everything else is handed over again.
    void dropScheduledLocked(uint16_t noteChannels = 0xFFFF) QW_REQUIRES(mutex_);
    /// Ends a playing queue; what to call once the lock is released to report
    /// the end, or an empty function when nothing played.
    std::function<void()> endPlaybackLocked() QW_REQUIRES(mutex_);
    void silenceAllLocked() QW_REQUIRES(mutex_);
    /// Output 0 takes over from the output in use, at the same place.
    void fallBackToFirstOutput();
    /// Output `index`, open when `opened`, takes over from the one in use at the same place, which
    /// is silenced and closed.
    void takeOver(int index, bool opened);
    /// Tells the output's loss to the lost handler; from the output's own thread.
    void watchOutput(MidiOutput& output);

    // The calling thread is the only one that writes these (under the lock, for the player
    // thread's sake), so it reads them without the lock.
    int currentOnCaller() const QW_NO_THREAD_SAFETY_ANALYSIS { return current_; }
    bool outputOpenOnCaller() const QW_NO_THREAD_SAFETY_ANALYSIS { return outputOpen_; }
    Clock::time_point startOnCaller() const QW_NO_THREAD_SAFETY_ANALYSIS { return start_; }
    Time positionOnCaller() const QW_NO_THREAD_SAFETY_ANALYSIS { return positionLocked(); }

    std::vector<std::unique_ptr<MidiOutput>> outputs_;
    std::shared_ptr<Clock> clock_;

    // Used by the calling thread only.
    std::vector<Entry> pending_;
    bool newQueueNext_ = true;
    int32_t capacity_ = 0;
    std::thread thread_;

    // Shared with the player thread and the input threads.
    mutable Mutex mutex_;
    std::condition_variable wake_;
    std::vector<Entry> queue_ QW_GUARDED_BY(mutex_);
    size_t next_ QW_GUARDED_BY(mutex_) = 0;
    int64_t pass_ QW_GUARDED_BY(mutex_) = 0;
    int32_t passLength_ QW_GUARDED_BY(mutex_) = 0; // 0: the queue plays once
    // Written by the calling thread under the lock, so that it also reads them without it.
    Clock::time_point start_ QW_GUARDED_BY(mutex_);
    // Set while the current output is open and has its own clock; time 0 on that clock.
    OutputTimeline* timeline_ QW_GUARDED_BY(mutex_) = nullptr;
    Time outputStart_ QW_GUARDED_BY(mutex_){};
    bool quit_ QW_GUARDED_BY(mutex_) = false;
    int current_ QW_GUARDED_BY(mutex_) = 0;
    bool outputOpen_ QW_GUARDED_BY(mutex_) = false;
    std::function<void()> endedHandler_ QW_GUARDED_BY(mutex_);
    // Per channel, per note (index 128: the sustain pedal) which sources left it on (Source bits).
    std::array<std::array<uint8_t, 129>, 16> sounding_ QW_GUARDED_BY(mutex_){};
    // Channels whose queued notes are not sent (one bit per channel).
    uint16_t silent_ QW_GUARDED_BY(mutex_) = 0;

    Mutex lostMutex_;
    std::shared_ptr<const std::function<void()>> lostHandler_ QW_GUARDED_BY(lostMutex_);

    std::atomic<bool> playing_{false};
    std::atomic<bool> realTime_{false};

    // Loads soundfonts into the output that uses one; declared after outputs_, so that it has
    // finished before they go.
    JobThread soundfontLoader_{"qw-soundfont"};
};

} // namespace qw

#pragma once

#include "engine/Clock.h"
#include "engine/InputHost.h"
#include "threads/Mutex.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qw {

/// Plays what a MIDI input delivers and keeps it for the take.
///
/// Note on, note off, control change and pitch bend are moved to the input channel and sent
/// at once on the thread they arrive on; everything else is dropped. A note on with velocity 0
/// counts as a note off, and every note off goes out as a note on with velocity 0 on the
/// channel its note went to, so that a change of channel never leaves a note hanging. A note
/// off for a note that did not come in through the input is dropped.
///
/// Each message sent is also put into an inbox with the clock time of its arrival, for the
/// window thread to take; the arrived handler tells it when the inbox fills. The
/// notes and sustain pedals the input holds are released on request, when the source is
/// switched and when the source is lost; those releases go into the inbox too.
///
/// Thread-safety: receive() and sourceLost() run on an input's thread, the rest on the window
/// thread (docs/threads.md). One mutex guards the held notes, the inbox and the handler, and the
/// sends are made under it, so a release never overtakes the note it ends; the handler is
/// called without it. The inbox's room is made beforehand, so the input thread never allocates.
class InputRouter {
public:
    /// Sends one message to the output at once; called from any of the router's threads.
    using Send = std::function<void(int status, int data1, int data2)>;

    /// Messages the inbox holds at most; later ones are sent but not kept until it is taken. The
    /// release of a note (or sustain pedal) whose note on was kept is kept all the same, in room
    /// of its own, so that the window never hears of a note without its end.
    static constexpr size_t kInboxRoom = 8192;
    /// Releases the inbox keeps beyond kInboxRoom at most: one per note and pedal that can be held.
    static constexpr size_t kReleaseRoom = 16 * 128 + 16;

    InputRouter(Send send, std::shared_ptr<Clock> clock);

    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    /// From now on only `source` is listened to (0: none). Releases what the input held.
    void switchSource(int source);
    /// One message from `source`, as it arrived.
    void receive(int source, const uint8_t* bytes, size_t size);
    /// The sender behind `source` went away: the notes the input held are released.
    void sourceLost(int source);
    /// Releases every note and sustain pedal the input holds, on the channel each sounds on.
    void releaseHeld();

    /// The channel (0..15) that messages are moved to.
    void setChannel(int channel);
    void setArrivedHandler(std::function<void()> handler);
    /// Empties the inbox: its messages with their arrival times on a millisecond timer that reads
    /// `timerNow` at the clock's time `now`. Called from one thread only.
    std::vector<InputMessage> take(Clock::time_point now, int32_t timerNow);

private:
    struct Arrival {
        Clock::time_point at;
        uint8_t status;
        uint8_t data1;
        uint8_t data2;
    };

    /// Sends one message and keeps it while the inbox has room; true when it went into an empty
    /// inbox. `kept`, when given, says whether it was kept.
    bool forwardLocked(Clock::time_point at, uint8_t status, uint8_t data1, uint8_t data2, bool* kept = nullptr)
        QW_REQUIRES(mutex_);
    /// Sends and keeps the release of a note or pedal whose note on was kept (`owed`), in the
    /// room kept for releases; else as forwardLocked, which keeps it only with room.
    bool releaseLocked(Clock::time_point at, uint8_t status, uint8_t data1, bool owed) QW_REQUIRES(mutex_);
    /// Releases what is held; true when a release went into an empty inbox.
    bool releaseHeldLocked(Clock::time_point at) QW_REQUIRES(mutex_);
    void wake();

    Send send_;
    std::shared_ptr<Clock> clock_;
    std::atomic<int> channel_{0};

    Mutex mutex_;
    int source_ QW_GUARDED_BY(mutex_) = 0;
    // Per incoming channel and note: 1 + the channel its note on went to, 0 when not held, with
    // kOwed set when its note on was kept, so that its release must be kept too.
    std::array<std::array<uint8_t, 128>, 16> held_ QW_GUARDED_BY(mutex_){};
    static constexpr uint8_t kOwed = 0x80;
    // Per output channel: whether the input holds its sustain pedal down, and whether the pressing
    // was kept.
    std::array<bool, 16> pedal_ QW_GUARDED_BY(mutex_){};
    std::array<bool, 16> pedalOwed_ QW_GUARDED_BY(mutex_){};
    std::vector<Arrival> inbox_ QW_GUARDED_BY(mutex_);
    // Shared so that the input thread takes it without copying the function.
    std::shared_ptr<const std::function<void()>> arrived_ QW_GUARDED_BY(mutex_);

    // Used by take() only.
    std::vector<Arrival> taken_;
};

} // namespace qw

/*
 * Moves channel messages from one chosen input to the output channel, sends them on at once and
 * stores them with their arrival time until take() collects them. Sending, storing and the record
 * of held notes and pedals happen under one hold of mutex_, so the three keep the same order. The
 * steps that store a message report when the inbox stops being empty, and the caller passes that
 * to wake() only after letting go of the mutex, which wake() locks itself.
 */
#include "engine/InputRouter.h"

#include "model/Midi.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace qw {

namespace {


/// The timer's reading when a message arrived that is `age` old now, at `timerNow`. The age is
/// rounded down: a message that came in just after the timer started must not read as before it.
int32_t timerAt(int32_t timerNow, Clock::time_point::duration age)
{
    // With the timer at 0 and an age of 0.4 ms this gives 0, where rounding up would give -1; at
    // 1000 and 2.7 ms it gives 998.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(age).count();
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{timerNow} - ms, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

InputRouter::InputRouter(Send send, std::shared_ptr<Clock> clock) : send_(std::move(send)), clock_(std::move(clock))
{
    // take() swaps the two vectors, so both need the full room of 8192 + 2064 entries for
    // push_back never to reallocate.
    inbox_.reserve(kInboxRoom + kReleaseRoom);
    taken_.reserve(kInboxRoom + kReleaseRoom);
}

void InputRouter::switchSource(int source)
{
    bool filled = false;
    {
        MutexLock lock(mutex_);
        // Released under the same lock that changes source_, so no message of the old source can
        // start a note in between.
        filled = releaseHeldLocked(clock_->now());
        source_ = source;
    }
    if (filled) {
        wake();
    }
}

void InputRouter::receive(int source, const uint8_t* bytes, size_t size)
{
    // Read before waiting for the mutex, so that a wait does not make the message look later than
    // it was.
    const Clock::time_point at = clock_->now();
    if (size < 2 || bytes[0] < kNoteOff || bytes[0] >= kSystemMessage) {
        return; // channel messages only
    }
    const auto command = static_cast<uint8_t>(messageKind(bytes[0]));
    const size_t length = hasOneDataByte(command) ? 2 : 3;
    if (size != length || bytes[1] > kMaxDataByte || (length == 3 && bytes[2] > kMaxDataByte)) {
        return;
    }
    const int from = bytes[0] & 0x0F;
    const uint8_t note = bytes[1];
    const uint8_t value = length == 3 ? bytes[2] : 0;
    bool filled = false;
    {
        MutexLock lock(mutex_);
        // Tested under the lock: a message that waited while switchSource ran is dropped here.
        if (source != source_ || source == 0) {
            return;
        }
        const auto to = static_cast<uint8_t>(channel_.load() & 0x0F);
        uint8_t& held = held_[static_cast<size_t>(from)][note];
        // A cell of 0x83 means owed and channel 2. An empty cell wraps to 255, so heldOn counts
        // only where held is not 0.
        const auto heldOn = static_cast<uint8_t>((held & ~kOwed) - 1);
        if (isNoteOn(command, value)) {
            if (held != 0 && heldOn != to) {
                // Struck again on another channel before its release came: the first one ends.
                filled |= releaseLocked(at, static_cast<uint8_t>(kNoteOn | heldOn), note, (held & kOwed) != 0);
                // Clears kOwed as well, or the new stroke would inherit a release already given.
                held = 0;
            }
            bool kept = false;
            // Added with |= because the release above may have been the one that filled the inbox;
            // this call then returns false.
            filled |= forwardLocked(at, static_cast<uint8_t>(kNoteOn | to), note, value, &kept);
            // Struck again on its channel: the release owed for the first stroke ends this one too.
            held = static_cast<uint8_t>((to + 1) | (kept || (held & kOwed) != 0 ? kOwed : 0));
        } else if (command == kNoteOn || command == kNoteOff) {
            if (held == 0) {
                return;
            }
            const bool owed = (held & kOwed) != 0;
            held = 0;
            // Goes to heldOn, not `to`: a note struck on channel 2 ends there even if
            // setChannel(5) came since.
            filled = releaseLocked(at, static_cast<uint8_t>(kNoteOn | heldOn), note, owed);
        } else {
            // Controllers, pitch bend, key and channel pressure and program changes
            // play on the track's channel and go into the take.
            if (command == kControlChange && note == kSustainController && value < kPedalDown && pedal_[to]) {
                pedal_[to] = false;
                filled =
                    releaseLocked(at, static_cast<uint8_t>(command | to), note, std::exchange(pedalOwed_[to], false));
            } else {
                bool kept = false;
                filled = forwardLocked(at, static_cast<uint8_t>(command | to), note, value, &kept);
                if (command == kControlChange) {
                    if (note == kSustainController) {
                        // Uses the old pedal_, so it must come before the next line. If a press
                        // was kept and a further pedal value finds the inbox full, the release is
                        // still owed for the first.
                        pedalOwed_[to] = value >= kPedalDown && (kept || (pedal_[to] && pedalOwed_[to]));
                        pedal_[to] = value >= kPedalDown;
                    } else if (note == kResetAllControllers) {
                        pedal_[to] = false;
                        pedalOwed_[to] = false;
                    } else if (note == kAllSoundOff || note >= kAllNotesOff) {
                        // Every note on that channel is silenced: nothing there is held any more.
                        for (auto& row : held_) {
                            // Rows are incoming channels, so notes moved to `to` can lie in
                            // several of them; the stored channel decides.
                            for (uint8_t& cell : row) {
                                if (cell != 0 && ((cell & ~kOwed) - 1) == to) {
                                    cell = 0;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    if (filled) {
        wake();
    }
}

void InputRouter::sourceLost(int source)
{
    bool filled = false;
    {
        MutexLock lock(mutex_);
        // A late report from an input already switched away must not end the notes of the current
        // one.
        if (source != source_) {
            return;
        }
        filled = releaseHeldLocked(clock_->now());
    }
    if (filled) {
        wake();
    }
}

void InputRouter::releaseHeld()
{
    bool filled = false;
    {
        MutexLock lock(mutex_);
        filled = releaseHeldLocked(clock_->now());
    }
    if (filled) {
        wake();
    }
}

void InputRouter::setChannel(int channel) { channel_ = std::clamp(channel, 0, 15); }

void InputRouter::setArrivedHandler(std::function<void()> handler)
{
    // An empty handler becomes null, which wake() skips.
    auto shared = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    MutexLock lock(mutex_);
    arrived_ = std::move(shared);
}

std::vector<InputMessage> InputRouter::take(Clock::time_point now, int32_t timerNow)
{
    {
        MutexLock lock(mutex_);
        // taken_ is empty here, so the swap empties the inbox and holds the lock only briefly.
        inbox_.swap(taken_);
    }
    std::vector<InputMessage> messages;
    messages.reserve(taken_.size());
    for (const Arrival& a : taken_) {
        messages.push_back({timerAt(timerNow, now - a.at), a.status, a.data1, a.data2});
    }
    taken_.clear();
    return messages;
}

bool InputRouter::forwardLocked(Clock::time_point at, uint8_t status, uint8_t data1, uint8_t data2, bool* kept)
{
    send_(status, data1, data2);
    const bool room = inbox_.size() < kInboxRoom;
    if (kept != nullptr) {
        *kept = room;
    }
    if (!room) {
        return false;
    }
    inbox_.push_back({at, status, data1, data2});
    // True only for the first message since the last take(), so the handler is called once per
    // filling, not per message.
    return inbox_.size() == 1;
}

bool InputRouter::releaseLocked(Clock::time_point at, uint8_t status, uint8_t data1, bool owed)
{
    if (!owed) {
        return forwardLocked(at, status, data1, 0);
    }
    // At most one owed release per note and pedal: the room reserved beyond kInboxRoom holds them.
    send_(status, data1, 0);
    // With 8192 messages waiting, an owed release still goes in, as entry 8193.
    inbox_.push_back({at, status, data1, 0});
    return inbox_.size() == 1;
}

bool InputRouter::releaseHeldLocked(Clock::time_point at)
{
    bool filled = false;
    for (size_t ch = 0; ch < pedal_.size(); ++ch) {
        if (pedal_[ch]) {
            pedal_[ch] = false;
            filled |= releaseLocked(at, static_cast<uint8_t>(kControlChange | ch), kSustainController,
                                    std::exchange(pedalOwed_[ch], false));
        }
    }
    for (auto& row : held_) {
        for (size_t note = 0; note < row.size(); ++note) {
            if (row[note] != 0) {
                const auto on = static_cast<uint8_t>((row[note] & ~kOwed) - 1);
                filled |= releaseLocked(at, static_cast<uint8_t>(kNoteOn | on), static_cast<uint8_t>(note),
                                        (row[note] & kOwed) != 0);
                // Emptied so that a second call, or the key's own note off later, sends nothing
                // more.
                row[note] = 0;
            }
        }
    }
    return filled;
}

// Copies the pointer under the lock and calls without it, so the handler may itself call take().
// The copy keeps a handler alive that is replaced during the call.
void InputRouter::wake()
{
    std::shared_ptr<const std::function<void()>> handler;
    {
        MutexLock lock(mutex_);
        handler = arrived_;
    }
    if (handler) {
        (*handler)();
    }
}

} // namespace qw

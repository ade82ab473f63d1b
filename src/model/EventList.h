#pragma once

#include "model/PackedMsg.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qw {

/// One song event: milliseconds from the start of the song and a message.
struct SongEvent {
    int32_t time = 0;
    packedMsg msg = 0;

    friend bool operator==(const SongEvent&, const SongEvent&) = default;
};

/// A list of events in non-decreasing time order that holds as many events as memory
/// allows. Growing it may throw std::bad_alloc; the list is then as it was.
class EventList {
public:
    EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    int count() const { return static_cast<int>(events_.size()); }
    bool empty() const { return events_.empty(); }

    /// Sets the count of valid events: a negative count is 0; new slots hold empty events.
    void setCount(int n) { events_.resize(n < 0 ? 0 : static_cast<std::size_t>(n)); }
    /// Empties the list; its storage stays for the next use.
    void clear() { events_.clear(); }

    void push(SongEvent e) { events_.push_back(e); }
    void reserve(int n) { events_.reserve(n < 0 ? 0 : static_cast<std::size_t>(n)); }
    /// Makes sure that `n` events fit without a further allocation, growing the storage by
    /// half again at least; false (and nothing changed) when memory runs out.
    bool makeRoom(std::size_t n) noexcept;

    /// Writes an event at a slot; a slot at or past the count makes the list that long.
    /// False (and nothing changed) for a negative slot.
    bool put(int index, SongEvent e)
    {
        if (index < 0) {
            return false;
        }
        if (static_cast<std::size_t>(index) >= events_.size()) {
            events_.resize(static_cast<std::size_t>(index) + 1);
        }
        events_[static_cast<std::size_t>(index)] = e;
        return true;
    }

    /// Replaces the contents with a copy of another list's events.
    void copyFrom(const EventList& other) { events_ = other.events_; }
    /// Replaces the contents with the events built in `built`, which is left empty and without
    /// storage: a song and its work list never both hold a full copy for long.
    void takeFrom(EventList& built)
    {
        events_.swap(built.events_);
        std::vector<SongEvent>().swap(built.events_);
    }

    /// Replaces `length` events from `first` with `replacement`, which receives the events
    /// replaced. Throws std::bad_alloc, with nothing changed, when memory runs out.
    void swapRange(int first, int length, std::vector<SongEvent>& replacement);

    /// Bytes of storage the list holds.
    std::size_t storageBytes() const { return events_.capacity() * sizeof(SongEvent); }

    const std::vector<SongEvent>& events() const { return events_; }
    std::vector<SongEvent>& events() { return events_; }

    SongEvent& operator[](int i) { return events_[static_cast<std::size_t>(i)]; }
    const SongEvent& operator[](int i) const { return events_[static_cast<std::size_t>(i)]; }

    SongEvent* begin() { return events_.data(); }
    SongEvent* end() { return events_.data() + events_.size(); }
    const SongEvent* begin() const { return events_.data(); }
    const SongEvent* end() const { return events_.data() + events_.size(); }

private:
    std::vector<SongEvent> events_;
};

} // namespace qw

#pragma once

#include "model/PackedMsg.h"

#include <cstdint>
#include <memory>

namespace qw {

/// One song event: milliseconds from the start of the song and a message.
struct SongEvent {
    int32_t time = 0;
    packedMsg msg = 0;

    friend bool operator==(const SongEvent&, const SongEvent&) = default;
};

/// A fixed-capacity list of events in non-decreasing time order.
/// The storage is allocated once; nothing is ever written past the capacity.
class EventList {
public:
    explicit EventList(int capacity) : capacity_(capacity), events_(new SongEvent[capacity]) {}
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    int capacity() const { return capacity_; }
    int count() const { return count_; }
    bool empty() const { return count_ == 0; }
    int room() const { return capacity_ - count_; }

    /// Sets the count of valid events; a value outside 0..capacity is clamped.
    void setCount(int n) { count_ = n < 0 ? 0 : (n > capacity_ ? capacity_ : n); }
    void clear() { count_ = 0; }

    /// Appends an event; returns false (and changes nothing) when the list is full.
    bool push(SongEvent e)
    {
        if (count_ >= capacity_) {
            return false;
        }
        events_[count_++] = e;
        return true;
    }

    /// Writes an event at a slot below the capacity without changing the count;
    /// returns false for a slot outside the storage.
    bool put(int index, SongEvent e)
    {
        if (index < 0 || index >= capacity_) {
            return false;
        }
        events_[index] = e;
        return true;
    }

    /// Replaces the contents with a copy of another list's events (as many as fit).
    void copyFrom(const EventList& other)
    {
        const int n = other.count_ < capacity_ ? other.count_ : capacity_;
        for (int i = 0; i < n; ++i) {
            events_[i] = other.events_[i];
        }
        count_ = n;
    }

    SongEvent& operator[](int i) { return events_[i]; }
    const SongEvent& operator[](int i) const { return events_[i]; }

    SongEvent* begin() { return events_.get(); }
    SongEvent* end() { return events_.get() + count_; }
    const SongEvent* begin() const { return events_.get(); }
    const SongEvent* end() const { return events_.get() + count_; }

private:
    int capacity_;
    int count_ = 0;
    std::unique_ptr<SongEvent[]> events_;
};

} // namespace qw

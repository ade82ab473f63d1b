/*
 * Grows the event list's storage and exchanges a stretch of its events for another. Both methods
 * obtain their memory before they touch the events, so a failed allocation leaves the list as it
 * was.
 */
#include "model/EventList.h"

#include <algorithm>
#include <new>
#include <utility>

namespace qw {

bool EventList::makeRoom(std::size_t n) noexcept
{
    if (n <= events_.capacity()) {
        return true;
    }
    try {
        events_.reserve(std::max(n, events_.capacity() + events_.capacity() / 2));
        return true;
    } catch (const std::bad_alloc&) {
    }
    // Growth by half can ask for far more than `n`, so the exact size is tried before giving up.
    try {
        events_.reserve(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void EventList::swapRange(int first, int length, std::vector<SongEvent>& replacement)
{
    const auto from = static_cast<std::ptrdiff_t>(first);
    const auto taken = static_cast<std::ptrdiff_t>(length);
    // Everything that allocates comes first, so that running out of memory changes nothing.
    std::vector<SongEvent> removed(events_.begin() + from, events_.begin() + from + taken);
    const std::size_t newSize = events_.size() - removed.size() + replacement.size();
    if (newSize > events_.capacity()) {
        events_.reserve(newSize);
    }
    const auto given = static_cast<std::ptrdiff_t>(replacement.size());
    const std::ptrdiff_t overwritten = std::min(given, taken);
    std::copy_n(replacement.begin(), overwritten, events_.begin() + from);
    // With 2 events taken and 5 given, 2 are overwritten and 3 inserted, within the storage
    // reserved above; with 5 taken and 2 given, 3 are erased.
    if (given > taken) {
        events_.insert(events_.begin() + from + taken, replacement.begin() + taken, replacement.end());
    } else {
        events_.erase(events_.begin() + from + given, events_.begin() + from + taken);
    }
    replacement = std::move(removed);
}

} // namespace qw

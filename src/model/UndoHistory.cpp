#include "model/UndoHistory.h"

#include "model/ProgramState.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace qw {

UndoHistory::UndoHistory(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

bool UndoHistory::record(std::string name, SongSnapshot before, const ProgramState& now)
{
    if (matchesSnapshot(now, before)) {
        return false;
    }
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(applied_), steps_.end());
    // Only the events between what the command left alone at the front and at the back.
    const std::vector<SongEvent>& old = before.events;
    const EventList& song = now.songEvents;
    const std::size_t shorter = std::min(old.size(), static_cast<std::size_t>(song.count()));
    const std::size_t front = static_cast<std::size_t>(
        std::mismatch(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(shorter), song.begin()).first -
        old.begin());
    const std::size_t back = static_cast<std::size_t>(
        std::mismatch(old.rbegin(), old.rbegin() + static_cast<std::ptrdiff_t>(shorter - front),
                      std::make_reverse_iterator(song.end()))
            .first -
        old.rbegin());
    try {
        Step step;
        step.name = std::move(name);
        step.events.assign(old.begin() + static_cast<std::ptrdiff_t>(front),
                           old.end() - static_cast<std::ptrdiff_t>(back));
        step.first = static_cast<int>(front);
        step.length = song.count() - static_cast<int>(front + back);
        std::vector<SongEvent>().swap(before.events); // its storage too
        step.settings = std::move(before);
        step.id = nextId_++;
        steps_.push_back(std::move(step));
    } catch (const std::bad_alloc&) {
        // Without the step the earlier ones no longer lead back from this song.
        steps_.clear();
        applied_ = 0;
        baseId_ = nextId_++;
        changedOutside_ = true;
        ++version_;
        return true;
    }
    ++applied_;
    if (steps_.size() > limit_) {
        // The state before the oldest step can no longer be reached; should it
        // be the saved one, no reachable id matches the saved id any more.
        baseId_ = steps_.front().id;
        steps_.pop_front();
        --applied_;
    }
    ++version_;
    return true;
}

bool UndoHistory::extendLast(const ProgramState& now)
{
    if (!canUndo() || canRedo()) {
        return false;
    }
    Step& last = steps_.back();
    ++version_;
    if (standsOnOtherSide(now, last)) {
        // Back where the step started: the state before it is the current one again.
        steps_.pop_back();
        --applied_;
        return false;
    }
    // A state not seen before: it may differ from a saved one that the step led to.
    last.id = nextId_++;
    return true;
}

std::string UndoHistory::undoName() const { return canUndo() ? steps_[applied_ - 1].name : std::string(); }

std::string UndoHistory::redoName() const { return canRedo() ? steps_[applied_].name : std::string(); }

std::string UndoHistory::undoCaption() const { return canUndo() ? "Undo " + undoName() : "Undo"; }

std::string UndoHistory::redoCaption() const { return canRedo() ? "Redo " + redoName() : "Redo"; }

void UndoHistory::swapWith(ProgramState& state, Step& step)
{
    // What allocates comes first: should memory run out there, nothing has changed.
    SongSnapshot current = takeSettings(state);
    const int otherLength = static_cast<int>(step.events.size());
    state.songEvents.swapRange(step.first, step.length, step.events);
    step.length = otherLength;
    restoreSettings(state, step.settings);
    step.settings = std::move(current);
}

bool UndoHistory::standsOnOtherSide(const ProgramState& state, const Step& step)
{
    if (step.first + step.length > state.songEvents.count()) {
        return false;
    }
    const auto from = state.songEvents.begin() + step.first;
    return matchesSettings(state, step.settings) &&
           std::equal(from, from + step.length, step.events.begin(), step.events.end());
}

bool UndoHistory::undo(ProgramState& state)
{
    if (!canUndo()) {
        return false;
    }
    swapWith(state, steps_[applied_ - 1]);
    --applied_;
    ++version_;
    return true;
}

bool UndoHistory::redo(ProgramState& state)
{
    if (!canRedo()) {
        return false;
    }
    swapWith(state, steps_[applied_]);
    ++applied_;
    ++version_;
    return true;
}

void UndoHistory::clear()
{
    steps_.clear();
    applied_ = 0;
    baseId_ = nextId_++;
    savedId_ = baseId_;
    changedOutside_ = false;
    ++version_;
}

void UndoHistory::markSaved()
{
    savedId_ = currentId();
    changedOutside_ = false;
    ++version_;
}

void UndoHistory::markChanged()
{
    changedOutside_ = true;
    ++version_;
}

std::size_t UndoHistory::memoryBytes() const
{
    const std::size_t inlineName = std::string().capacity();
    std::size_t bytes = 0;
    for (const Step& s : steps_) {
        bytes += sizeof(Step) + (s.events.capacity() + s.settings.events.capacity()) * sizeof(SongEvent);
        if (s.name.capacity() > inlineName) {
            bytes += s.name.capacity() + 1;
        }
        for (const std::string& n : s.settings.names) {
            bytes += sizeof n + (n.capacity() > inlineName ? n.capacity() + 1 : 0);
        }
    }
    return bytes;
}

} // namespace qw

#include "model/UndoHistory.h"

#include "model/ProgramState.h"

#include <algorithm>
#include <utility>

namespace qw {

UndoHistory::UndoHistory(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

bool UndoHistory::record(std::string name, SongSnapshot before, const ProgramState& now)
{
    if (matchesSnapshot(now, before)) {
        return false;
    }
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(applied_), steps_.end());
    steps_.push_back({std::move(name), std::move(before), nextId_++});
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
    if (matchesSnapshot(now, last.other)) {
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

void UndoHistory::swapWith(ProgramState& state, SongSnapshot& snapshot)
{
    SongSnapshot current = takeSnapshot(state);
    putSong(state, snapshot.events, snapshot.patches, snapshot.quarterMs, namesOf(snapshot),
            SongMeter{snapshot.stepsPerMeasure, snapshot.stepsPerBeat}, nullptr);
    snapshot = std::move(current);
}

bool UndoHistory::undo(ProgramState& state)
{
    if (!canUndo()) {
        return false;
    }
    swapWith(state, steps_[applied_ - 1].other);
    --applied_;
    ++version_;
    return true;
}

bool UndoHistory::redo(ProgramState& state)
{
    if (!canRedo()) {
        return false;
    }
    swapWith(state, steps_[applied_].other);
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
        bytes += sizeof(Step) + s.other.events.capacity() * sizeof(SongEvent);
        if (s.name.capacity() > inlineName) {
            bytes += s.name.capacity() + 1;
        }
        for (const std::string& n : s.other.names) {
            bytes += sizeof n + (n.capacity() > inlineName ? n.capacity() + 1 : 0);
        }
    }
    return bytes;
}

} // namespace qw

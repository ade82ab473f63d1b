#pragma once

#include "model/EventList.h"
#include "model/SongSnapshot.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qw {

struct ProgramState;

/// Undo and redo of the commands that change the song, and whether the song
/// differs from its file.
///
/// Each step keeps only what the command changed: the range of events that
/// differs between the song before and after it, with the patches and the
/// meter. While the step is done it holds the state before the command, once
/// undone the state after it, so undo and redo swap it with the program's
/// state; the events the command left alone are kept once, in the song. Every state the history can reach has an id;
/// the song is unmodified while the current state's id is the one of the last
/// save and nothing outside the history changed it since.
class UndoHistory {
public:
    static constexpr std::size_t kDefaultLimit = 100;

    /// A history of at most `limit` steps (at least one); the oldest step goes first.
    explicit UndoHistory(std::size_t limit = kDefaultLimit);

    /// Adds the step of a command that has just run, `before` being the snapshot
    /// taken right before it. A command that left the song, the patches, the
    /// meter and the tempo as they were adds nothing and false is returned. The
    /// steps that could be redone are dropped. Should memory run out for the
    /// step, the history is forgotten and the song counts as modified.
    bool record(std::string name, SongSnapshot before, const ProgramState& now);
    /// The last step's command went on (one more click of a run that makes one
    /// step): the step now leads to the state as it stands. True while the step
    /// stands; a step that then changes nothing any more goes, and false is
    /// returned. False too, with nothing changed, when the last step was undone
    /// or there is none. The command may have changed the patches, the meter and
    /// the tempo since the step, not the song's events.
    bool extendLast(const ProgramState& now);

    bool canUndo() const { return applied_ > 0; }
    bool canRedo() const { return applied_ < steps_.size(); }
    /// Name of the command that Undo takes back; empty when there is none.
    std::string undoName() const;
    /// Name of the command that Redo does again; empty when there is none.
    std::string redoName() const;
    /// "Undo Paste Transposed", or "Undo" when there is nothing to undo.
    std::string undoCaption() const;
    /// "Redo Paste Transposed", or "Redo" when there is nothing to redo.
    std::string redoCaption() const;

    /// Brings back the song, patches, meter and tempo from before the last step; false
    /// (and nothing changed) when there is nothing to undo.
    bool undo(ProgramState& state);
    /// Does the last undone step again; false when there is nothing to redo.
    bool redo(ProgramState& state);

    /// Forgets every step (New, Open); the song as it stands counts as saved.
    void clear();
    /// The song as it stands is what its file holds (after a successful save).
    void markSaved();
    /// Something the history does not record changed what a save writes (a song
    /// brought back from a recovery file): the song stays modified until the next
    /// save, New or Open.
    void markChanged();
    /// True when a save would write something else than the song's file holds.
    bool isModified() const { return changedOutside_ || currentId() != savedId_; }

    /// Grows with every change of the song through the history, and with every
    /// markChanged, clear and markSaved; tells whether a copy made earlier is stale.
    uint64_t version() const { return version_; }

    std::size_t stepCount() const { return steps_.size(); }
    std::size_t limit() const { return limit_; }
    /// Bytes the steps hold, their heap storage included (not the allocator's
    /// own bookkeeping).
    std::size_t memoryBytes() const;

private:
    struct Step {
        std::string name;
        /// The events on the other side of the step that stand, on this side, where the
        /// song's events [first, first + length) are.
        std::vector<SongEvent> events;
        int first = 0;
        int length = 0;
        /// The patches, the names, the meter and the tempo on the other side; no events.
        SongSnapshot settings;
        uint64_t id = 0; ///< id of the state after the step
    };

    uint64_t currentId() const { return applied_ == 0 ? baseId_ : steps_[applied_ - 1].id; }
    static void swapWith(ProgramState& state, Step& step);
    /// True when `state` is the one on the step's other side, the events outside its range
    /// being the step's own.
    static bool standsOnOtherSide(const ProgramState& state, const Step& step);

    std::size_t limit_;
    std::deque<Step> steps_;
    std::size_t applied_ = 0; ///< steps_[0 .. applied_) are done
    uint64_t baseId_ = 0;     ///< id of the state before the first step
    uint64_t nextId_ = 1;
    uint64_t savedId_ = 0;
    bool changedOutside_ = false;
    uint64_t version_ = 0;
};

} // namespace qw

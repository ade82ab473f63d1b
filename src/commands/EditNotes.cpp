/*
 * Edits the current track as whole notes instead of single events: the notes are read from the
 * song, the list is changed, and the whole track is written back. editTrack does this once per
 * command inside an undo step, while NoteDrag holds one step open for a gesture and works out each
 * movement from the notes as they stood at its start. Between edits the selection lives in the
 * context as start and pitch keys, not as indices, so a successful write stores it anew.
 */
#include "commands/EditNotes.h"

#include "commands/Context.h"
#include "engine/MidiEngine.h"
#include "model/ProgramState.h"
#include "roll/PianoRoll.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qw {

namespace {

RollGrid rollGrid(const Context& ctx) { return RollGrid{gridOf(ctx.state)}; }

// Sorting and searching the selection must both use this order. Two notes with the same start and
// pitch count as the same key, so they are selected together.
bool keyBefore(const NoteKey& a, const NoteKey& b) { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; }

/// Writes `notes` onto the current track, redraws the roll and keeps their selection; says
/// why and returns false, changing nothing, when the song cannot hold them.
bool writeTrack(Context& ctx, std::vector<TrackNote>& notes)
{
    ProgramState& s = ctx.state;
    if (!writeNotes(s.songEvents, s.scratchEvents, s.curTrack, notes)) {
        ctx.shell.setStatus("The notes were not changed: there is not enough memory.");
        return false;
    }
    // Done only after the write has succeeded, so that after a failure the kept keys still match
    // the notes in the song.
    keepSelection(ctx, notes);
    ctx.roll.drawRoll();
    return true;
}

/// One edit of the current track's notes as the undo step `name`; `change` edits the notes
/// and returns false when there is nothing to do.
template <typename Change>
void editTrack(Context& ctx, const char* name, Change change)
{
    if (ctx.state.recording) {
        return;
    }
    std::vector<TrackNote> notes = currentNotes(ctx);
    UndoStep step(ctx, name);
    // The order matters: the song is written only if the change reports something to do. Either
    // failure drops the undo step.
    if (!change(notes) || !writeTrack(ctx, notes)) {
        step.dismiss();
    }
}

bool anySelected(const std::vector<TrackNote>& notes)
{
    return std::any_of(notes.begin(), notes.end(), [](const TrackNote& n) { return n.selected; });
}

/// The selection moved by `ms` milliseconds and `semitones`, both limited so that the
/// selection as a whole stays on the roll: not before the song's start, nor outside 0..127.
void shiftSelected(std::vector<TrackNote>& notes, int64_t ms, int semitones)
{
    int64_t earliest = std::numeric_limits<int32_t>::max();
    int lowest = 127;
    int highest = 0;
    for (const TrackNote& n : notes) {
        if (n.selected) {
            earliest = std::min<int64_t>(earliest, n.start);
            lowest = std::min<int>(lowest, n.pitch);
            highest = std::max<int>(highest, n.pitch);
        }
    }
    // The limits come from the outermost selected notes, so the selection keeps its shape. With
    // pitches 60 and 120, a move of 12 semitones becomes 127 - 120 = 7 for both; with the earliest
    // note at 300 ms, a move of -500 becomes -300.
    ms = std::max(ms, -earliest);
    semitones = std::clamp(semitones, -lowest, 127 - highest);
    for (TrackNote& n : notes) {
        if (n.selected) {
            const int64_t length = int64_t{n.end} - n.start;
            // One below the largest time, so that the end can still lie after the start. The
            // length was read before this line overwrites the start.
            n.start = static_cast<int32_t>(std::min<int64_t>(n.start + ms, std::numeric_limits<int32_t>::max() - 1));
            n.end = static_cast<int32_t>(std::min<int64_t>(n.start + length, std::numeric_limits<int32_t>::max()));
            n.pitch = static_cast<int16_t>(n.pitch + semitones);
        }
    }
}

// Ends the note sounded before, so that one note at a time is sounding and `sounding` is enough to
// release it.
void sound(Context& ctx, int16_t pitch, int16_t velocity)
{
    endNoteSound(ctx);
    const auto status = static_cast<int16_t>(kNoteOn + ctx.state.curTrack);
    ctx.engine.cmdMidi(status, pitch, velocity);
    ctx.notes.sounding = pitch;
}

// The length is the one the last resize left in the context. Velocity is at least 1, because a
// note on with velocity 0 ends a note.
TrackNote newNote(const Context& ctx, int64_t column, int row)
{
    const RollGrid grid = rollGrid(ctx);
    TrackNote n;
    n.start = static_cast<int32_t>(std::clamp<int64_t>(grid.timeOf(column), 0, std::numeric_limits<int32_t>::max() - 1));
    n.end = static_cast<int32_t>(std::min<int64_t>(n.start + grid.timeOf(ctx.notes.lengthSteps),
                                                   std::numeric_limits<int32_t>::max()));
    n.pitch = RollGrid::pitchOfRow(row);
    n.velocity = static_cast<int16_t>(std::clamp<int>(ctx.state.velocity, 1, 127));
    n.selected = true;
    return n;
}

// `chosen` goes by position in the list from currentNotes. editTrack reads that list again, so the
// song must not change between building the flags and this call.
void quantizeChosen(Context& ctx, const char* name, const std::vector<bool>& chosen)
{
    editTrack(ctx, name, [&](std::vector<TrackNote>& notes) {
        quantizeNotes(notes, chosen, ctx.notes.quantize, ctx.state.quarterMs);
        return true;
    });
}

} // namespace

// Marks the notes whose start and pitch are among the kept keys. Keys that match no note on this
// track have no effect.
std::vector<TrackNote> currentNotes(const Context& ctx)
{
    std::vector<TrackNote> notes = findNotes(ctx.state.songEvents, ctx.state.curTrack);
    if (ctx.notes.selected.empty()) {
        return notes;
    }
    // Sorted once, so that a large selection costs no more than a search per note.
    std::vector<NoteKey> keys = ctx.notes.selected;
    std::sort(keys.begin(), keys.end(), keyBefore);
    for (TrackNote& n : notes) {
        n.selected = std::binary_search(keys.begin(), keys.end(), NoteKey{n.start, n.pitch}, keyBefore);
    }
    return notes;
}

void keepSelection(Context& ctx, const std::vector<TrackNote>& notes)
{
    ctx.notes.selected.clear();
    for (const TrackNote& n : notes) {
        if (n.selected) {
            ctx.notes.selected.push_back({n.start, n.pitch});
        }
    }
}

void clickNote(Context& ctx, int index, bool toggle)
{
    std::vector<TrackNote> notes = currentNotes(ctx);
    if (index < 0 || index >= static_cast<int>(notes.size())) {
        return;
    }
    TrackNote& hit = notes[static_cast<std::size_t>(index)];
    if (toggle) {
        hit.selected = !hit.selected;
    } else if (!hit.selected) {
        // A click on a selected note keeps the selection, so that it can be dragged.
        for (TrackNote& n : notes) {
            n.selected = false;
        }
        // Set after the loop, because `hit` refers into the same list and its flag was cleared
        // there too.
        hit.selected = true;
    }
    keepSelection(ctx, notes);
    sound(ctx, hit.pitch, hit.velocity);
}

// Adds to the selection that stands; a caller wanting only these notes clears it first. Indices
// outside the list are passed over.
void selectNotes(Context& ctx, const std::vector<int>& indices)
{
    std::vector<TrackNote> notes = currentNotes(ctx);
    for (int i : indices) {
        if (i >= 0 && i < static_cast<int>(notes.size())) {
            notes[static_cast<std::size_t>(i)].selected = true;
        }
    }
    keepSelection(ctx, notes);
}

void clearNoteSelection(Context& ctx) { ctx.notes.selected.clear(); }

// A `sounding` of -1 means that no note waits for its release, so calling this again sends
// nothing. The release goes to the current track's channel, so it has to come before a change of
// track.
void endNoteSound(Context& ctx)
{
    if (ctx.notes.sounding >= 0) {
        ctx.engine.cmdMidi(static_cast<int16_t>(kNoteOff + ctx.state.curTrack), ctx.notes.sounding, 0);
        ctx.notes.sounding = -1;
    }
}

void addNote(Context& ctx, int64_t column, int row)
{
    const TrackNote added = newNote(ctx, column, row);
    editTrack(ctx, "Add Note", [&](std::vector<TrackNote>& notes) {
        for (TrackNote& n : notes) {
            n.selected = false;
        }
        notes.push_back(added);
        return true;
    });
    // editTrack adds nothing during a take, so the note isn't sounded then either.
    if (!ctx.state.recording) {
        sound(ctx, added.pitch, added.velocity);
    }
}

// An index of 0 or more deletes that one note whether or not it is selected; a negative one
// deletes the selection. An unchanged count means nothing was deleted, and no undo step is kept.
void deleteNotes(Context& ctx, int index)
{
    editTrack(ctx, "Delete Notes", [&](std::vector<TrackNote>& notes) {
        const std::size_t before = notes.size();
        if (index >= 0) {
            if (index < static_cast<int>(notes.size())) {
                notes.erase(notes.begin() + index);
            }
        } else {
            std::erase_if(notes, [](const TrackNote& n) { return n.selected; });
        }
        return notes.size() != before;
    });
}

void moveNotes(Context& ctx, int64_t steps, int semitones)
{
    editTrack(ctx, "Move Notes", [&](std::vector<TrackNote>& notes) {
        if (!anySelected(notes)) {
            return false;
        }
        shiftSelected(notes, rollGrid(ctx).timeOf(steps), semitones);
        return true;
    });
}

void setNoteVelocity(Context& ctx, int value)
{
    editTrack(ctx, "Note Velocity", [&](std::vector<TrackNote>& notes) {
        for (TrackNote& n : notes) {
            if (n.selected) {
                n.velocity = static_cast<int16_t>(std::clamp(value, 1, 127));
            }
        }
        return anySelected(notes);
    });
}

// Each note is limited on its own, so differences can shrink at the ends: velocities 100 and 120
// raised by 20 become 120 and 127.
void changeNoteVelocity(Context& ctx, int amount)
{
    editTrack(ctx, "Note Velocity", [&](std::vector<TrackNote>& notes) {
        for (TrackNote& n : notes) {
            if (n.selected) {
                n.velocity = static_cast<int16_t>(std::clamp(n.velocity + amount, 1, 127));
            }
        }
        return anySelected(notes);
    });
}

void copyNotes(Context& ctx)
{
    std::vector<TrackNote> notes = currentNotes(ctx);
    std::erase_if(notes, [](const TrackNote& n) { return !n.selected; });
    // With nothing selected, the notes copied earlier stay available.
    if (notes.empty()) {
        return;
    }
    // Times are kept relative to the first note in the list: starts of 1000 and 1500 ms become 0
    // and 500, and pasting only has to add its offset.
    const int32_t first = notes.front().start;
    for (TrackNote& n : notes) {
        n.start -= first;
        n.end -= first;
    }
    ctx.notes.copied = std::move(notes);
    ctx.shell.setStatus("Copied " + std::to_string(ctx.notes.copied.size()) + " notes.");
}

void pasteNotes(Context& ctx, int64_t column)
{
    if (ctx.notes.copied.empty()) {
        return;
    }
    const int64_t offset = rollGrid(ctx).timeOf(std::max<int64_t>(column, 0));
    editTrack(ctx, "Paste Notes", [&](std::vector<TrackNote>& notes) {
        for (TrackNote& n : notes) {
            n.selected = false;
        }
        // Taken by value, so that the copied notes keep their relative times and can be pasted
        // again.
        for (TrackNote n : ctx.notes.copied) {
            const int64_t length = int64_t{n.end} - n.start;
            n.start = static_cast<int32_t>(std::min<int64_t>(n.start + offset, std::numeric_limits<int32_t>::max() - 1));
            n.end = static_cast<int32_t>(std::min<int64_t>(n.start + length, std::numeric_limits<int32_t>::max()));
            n.selected = true;
            notes.push_back(n);
        }
        return true;
    });
}

int64_t pasteColumn(const Context& ctx, int64_t positionColumn)
{
    const RollSelection& sel = ctx.roll.selection();
    return sel.shown ? sel.start : positionColumn;
}

// Selected notes come first, then the roll's selection, then the whole track.
void quantize(Context& ctx)
{
    const std::vector<TrackNote> notes = currentNotes(ctx);
    std::vector<bool> chosen(notes.size(), false);
    const RollSelection& sel = ctx.roll.selection();
    if (anySelected(notes)) {
        for (std::size_t i = 0; i < notes.size(); ++i) {
            chosen[i] = notes[i].selected;
        }
    } else if (sel.shown) {
        const RollGrid grid = rollGrid(ctx);
        const int64_t from = grid.timeOf(sel.start);
        const int64_t to = grid.timeOf(sel.end);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            // The start alone decides: a note starting exactly at the selection's end stays out,
            // while one that starts inside and ends beyond it is taken.
            chosen[i] = notes[i].start >= from && notes[i].start < to;
        }
    } else {
        chosen.assign(notes.size(), true);
    }
    // quantizeChosen always reports a change, so an empty choice has to stop here to avoid an
    // empty undo step.
    if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) {
        return;
    }
    quantizeChosen(ctx, "Quantize", chosen);
}

// Finds the take's notes again in the song by start and pitch, so the events must carry song times
// and the take must already be merged. Note ons with velocity 0 are skipped, since they end notes.
void quantizeTake(Context& ctx, std::span<const SongEvent> take)
{
    const std::vector<TrackNote> notes = currentNotes(ctx);
    std::vector<bool> chosen(notes.size(), false);
    bool any = false;
    for (const SongEvent& e : take) {
        if (msgChannel(e.msg) != ctx.state.curTrack || msgCommand(e.msg) != kNoteOn || msgData2(e.msg) == 0) {
            continue;
        }
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (notes[i].start == e.time && notes[i].pitch == msgData1(e.msg)) {
                chosen[i] = true;
                any = true;
            }
        }
    }
    if (any) {
        quantizeChosen(ctx, "Quantize Take", chosen);
    }
}

QuantizeSettings quantizeSettingsOf(const KeptSettings& kept)
{
    QuantizeSettings q;
    // Limited before the cast, so that a kept number out of range still gives one of the named
    // grids.
    q.grid = static_cast<QuantizeGrid>(std::clamp(kept.number(Setting::QuantizeGrid), 0,
                                                  static_cast<int>(kQuantizeGridNames.size()) - 1));
    q.strength = kept.number(Setting::QuantizeStrength);
    q.swing = kept.number(Setting::QuantizeSwing);
    q.ends = kept.flag(Setting::QuantizeEnds);
    return q;
}

void keepQuantizeSettings(KeptSettings& kept, const QuantizeSettings& settings)
{
    kept.setNumber(Setting::QuantizeGrid, static_cast<int>(settings.grid));
    kept.setNumber(Setting::QuantizeStrength, settings.strength);
    kept.setNumber(Setting::QuantizeSwing, settings.swing);
    kept.setFlag(Setting::QuantizeEnds, settings.ends);
}

// Leaves `step_` empty when there is nothing to drag: during a take, for a resize index outside
// the list, or for a move without a selection. moveTo then does nothing.
NoteDrag::NoteDrag(Context& ctx, Kind kind, int index, int64_t column, int row)
    : ctx_(ctx), kind_(kind), index_(index)
{
    if (ctx.state.recording) {
        return;
    }
    original_ = currentNotes(ctx);
    if (kind == Kind::Add) {
        for (TrackNote& n : original_) {
            n.selected = false;
        }
        TrackNote added = newNote(ctx, column, row);
        original_.push_back(added);
        index_ = static_cast<int>(original_.size()) - 1;
        step_.emplace(ctx, "Add Note");
        // A copy is written, so that `original_` keeps the new note last, where `index_` points.
        std::vector<TrackNote> notes = original_;
        changed_ = writeTrack(ctx, notes);
        sound(ctx, added.pitch, added.velocity);
    } else if (kind == Kind::Resize) {
        if (index < 0 || index >= static_cast<int>(original_.size())) {
            return;
        }
        step_.emplace(ctx, "Resize Note");
    } else if (anySelected(original_)) {
        step_.emplace(ctx, "Move Notes");
    }
}

// A gesture that never wrote anything, such as a press without movement, leaves no undo step.
NoteDrag::~NoteDrag()
{
    if (step_ && !changed_) {
        step_->dismiss();
    }
}

// The distances count from the start of the drag, not from the last call, because each call begins
// again from `original_`. Rounding and limits therefore don't add up over a long drag.
void NoteDrag::moveTo(double columns, int rows, bool milliseconds)
{
    if (!step_ || (kind_ == Kind::Add && !changed_)) {
        return;
    }
    const RollGrid grid = rollGrid(ctx_);
    const int64_t ms = milliseconds ? std::llround(columns) : grid.timeOf(std::llround(columns));
    std::vector<TrackNote> notes = original_;
    if (kind_ == Kind::Move) {
        shiftSelected(notes, ms, rows);
    } else {
        TrackNote& n = notes[static_cast<std::size_t>(index_)];
        // At least one step long (a millisecond when Alt is held).
        const int64_t shortest = milliseconds ? 1 : grid.stepMs();
        // Adding a note also comes here, so dragging on sets its length. With steps of 60 ms, a
        // 240 ms note dragged by -300 would be -60 long and is held at 60.
        const int64_t length = std::max<int64_t>(int64_t{n.end} - n.start + ms, shortest);
        n.end = static_cast<int32_t>(std::min<int64_t>(n.start + length, std::numeric_limits<int32_t>::max()));
        // Rounded to the nearest step and used for the next new note: with steps of 60 ms, a
        // length of 100 gives (100 + 30) / 60 = 2 steps.
        ctx_.notes.lengthSteps =
            static_cast<int>(std::clamp<int64_t>((length + grid.stepMs() / 2) / grid.stepMs(), 1, 9600));
    }
    if (writeTrack(ctx_, notes)) {
        changed_ = true;
    }
}

} // namespace qw

#include "commands/EditCommands.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "commands/OutOfMemory.h"
#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "commands/Merge.h"
#include "roll/PianoRoll.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace qw {

namespace {

// Note off and note on are the only commands below this one.
constexpr int16_t kFirstNonNoteCommand = kKeyPressure;
constexpr int32_t kDataMax = kMaxDataByte;

/// Keeps a 64-bit song time inside the range an event's time can hold.
int32_t clampTime(int64_t t)
{
    return static_cast<int32_t>(std::clamp<int64_t>(t, 0, std::numeric_limits<int32_t>::max()));
}

/// Cut or Copy; false when refused, in which case nothing at all has changed.
bool cutCopy(Context& ctx, bool copy)
{
    ProgramState& s = ctx.state;
    const EventList& song = s.songEvents;
    // 64-bit so that no selection and tempo can overflow; every event time
    // in range then gives a relative time between 0 and its own time.
    const Grid grid = gridOf(s);
    const int64_t start = grid.timeOf(ctx.roll.selection().start);
    const int64_t end = grid.timeOf(ctx.roll.selection().end);
    const int n = song.count();

    int first = 0;
    while (first < n && song[first].time < start) {
        ++first;
    }
    int last = first;
    int taken = 0;
    while (last < n && song[last].time < end) {
        if (msgChannel(song[last].msg) == s.curTrack) {
            ++taken;
        }
        ++last;
    }
    // The room is made before anything is touched: the clipboard may be a take's capture
    // buffer, and a Cut that memory has no room for must not lose it.
    EventList& work = s.scratchEvents;
    EventList& clip = s.clipEvents;
    work.clear();
    try {
        work.reserve(copy ? n : n - taken);
        clip.reserve(taken);
    } catch (const std::bad_alloc&) {
        ctx.questions.message(notEnoughMemory(std::string(copy ? "copy" : "cut") + " these " + std::to_string(taken) +
                                                  " events",
                                              copy ? "copied" : "cut"));
        return false;
    }
    clip.clear();
    s.captureCount = 0;
    // What a running take captured so far is gone, and so are the notes it owed releases for.
    s.takeNotes.clear();
    for (int i = 0; i < first; ++i) {
        work.push(song[i]);
    }
    for (int i = first; i < last; ++i) {
        const SongEvent& e = song[i];
        if (msgChannel(e.msg) != s.curTrack) {
            work.push(e);
            continue;
        }
        clip.push({static_cast<int32_t>(e.time - start), e.msg});
        ++s.captureCount;
        if (copy) {
            work.push(e);
        }
    }
    for (int i = last; i < n; ++i) {
        work.push(song[i]);
    }
    s.songEvents.takeFrom(work);
    clip.setCount(s.captureCount);

    ctx.roll.clearSelection();
    ctx.shell.setEnabled(Control::EditPaste, true);
    return true;
}

/// The paste proper; memory running out leaves the song as it was, with a message.
void paste(Context& ctx)
{
    ProgramState& s = ctx.state;
    const int64_t offset = gridOf(s).timeOf(ctx.roll.selection().start);
    for (SongEvent& e : s.clipEvents) {
        e.time = clampTime(e.time + offset);
        // Keep the command and both data bytes; the channel becomes the current track.
        e.msg = (e.msg & 0xFFFFF0) + s.curTrack;
    }
    ctx.shell.setEnabled(Control::EditPaste, false);
    if (!mergeClipboardOrSay(s, ctx.questions)) {
        return; // the merge has said why
    }
    ctx.roll.drawRoll();
    ctx.shell.setStatus("Pasted clipboard contents.");
}

/// Adds `amount` to one data byte of a message, limited to 0..127 so that the
/// byte never spills into its neighbour. `weight` is 256 for the first data
/// byte, 65536 for the second.
packedMsg changeDataByte(packedMsg msg, int16_t current, int64_t amount, int64_t weight)
{
    const int64_t wanted = std::clamp<int64_t>(current + amount, 0, kDataMax);
    return static_cast<packedMsg>(msg + (wanted - current) * weight);
}

/// Removes the current track's events: all of them for command 0, else those of that command.
void deleteTrackEvents(Context& ctx, int16_t command)
{
    ProgramState& s = ctx.state;
    if (!s.songEvents.empty()) {
        EventList& work = s.scratchEvents;
        work.clear();
        for (const SongEvent& e : s.songEvents) {
            const bool otherTrack = msgChannel(e.msg) != s.curTrack;
            const bool otherCommand = command != 0 && msgCommand(e.msg) != command;
            if (otherTrack || otherCommand) {
                work.push(e);
            }
        }
        s.songEvents.takeFrom(work);
    }
    ctx.shell.setStatus("Deleted items from current track only.");
}

} // namespace

void pasteClipboard(Context& ctx)
{
    const UndoStep step(ctx, "Paste");
    paste(ctx);
}

void pasteTransposed(Context& ctx)
{
    const UndoStep step(ctx, "Paste Transposed");
    const std::string answer = ctx.questions.inputBox("Enter semitones to transpose selection:");
    if (!answer.empty()) {
        const int64_t n = answerToNumber(answer);
        for (SongEvent& e : ctx.state.clipEvents) {
            if (msgCommand(e.msg) < kFirstNonNoteCommand) {
                e.msg = changeDataByte(e.msg, msgData1(e.msg), n, 256);
            }
        }
    }
    paste(ctx);
}

void pasteChangedVelocity(Context& ctx)
{
    const UndoStep step(ctx, "Paste Changed Volume");
    const std::string answer = ctx.questions.inputBox("Enter value to change selection:");
    if (!answer.empty()) {
        const int64_t n = answerToNumber(answer);
        for (SongEvent& e : ctx.state.clipEvents) {
            // Above 65536: a note message with a velocity of at least 1. Note ons
            // with velocity 0 end notes and stay as they are.
            if (msgCommand(e.msg) < kFirstNonNoteCommand && e.msg > 65536) {
                e.msg = changeDataByte(e.msg, msgData2(e.msg), n, 65536);
            }
        }
    }
    paste(ctx);
}

void cutSelection(Context& ctx)
{
    UndoStep step(ctx, "Cut");
    if (!cutCopy(ctx, false)) {
        step.dismiss();
        return;
    }
    ctx.roll.drawRoll();
}

void copySelection(Context& ctx) { cutCopy(ctx, true); }

void deletePitchWheel(Context& ctx)
{
    const UndoStep step(ctx, "Delete Pitch Wheel");
    deleteTrackEvents(ctx, kPitchWheel);
    ctx.roll.drawRoll();
}

void deletePatchChanges(Context& ctx)
{
    // The program changes the track holds after its patch: those of a MIDI
    // keyboard's take and those in mid-song of an opened file. The track's
    // patch itself stays, and so do its controllers.
    const UndoStep step(ctx, "Delete Patch Changes");
    deleteTrackEvents(ctx, kProgramChange);
    ctx.roll.drawRoll();
}

void deleteTrack(Context& ctx)
{
    const UndoStep step(ctx, "Delete Whole Track");
    deleteTrackEvents(ctx, 0);
    ctx.roll.drawRoll();
}

} // namespace qw

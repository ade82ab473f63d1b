/*
 * Puts what was played outside a take into the song. Waiting input is taken in first, then the
 * last phrase is looked up at the engine's timer, placed in song time and merged into the current
 * track as one undo step. The phrase is marked as taken only after that merge succeeds.
 */
#include "commands/CapturePhrase.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "commands/Merge.h"
#include "engine/MidiEngine.h"
#include "live/Capture.h"
#include "model/Numbers.h"
#include "model/PhrasePlacement.h"
#include "model/ProgramState.h"
#include "model/RecentPlaying.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace qw {

namespace {

/// Where a phrase played while nothing played begins: the first selected measure, else the song's
/// end rounded up to a whole measure.
int32_t restStartOf(const ProgramState& state, const RollSelection& selection)
{
    const Grid grid = gridOf(state);
    const int64_t perMeasure = grid.measureSteps();
    if (selection.shown) {
        // Integer division cuts the step back to its measure's start: with 32 steps to a measure,
        // a selection from step 40 gives 40 / 32 * 32 = 32.
        return static_cast<int32_t>(grid.timeOf(selection.start / perMeasure * perMeasure));
    }
    // Takes the last event for the latest one, so the events must be in time order; an empty song
    // counts as ending at 0.
    const int64_t end = state.songEvents.empty() ? 0 : state.songEvents[state.songEvents.count() - 1].time;
    return static_cast<int32_t>(grid.timeOf(grid.firstOfEveryFrom(perMeasure, end)));
}

std::string cutNote(const PlayedPhrase& phrase)
{
    if (!phrase.cut) {
        return "";
    }
    return phrase.cutForRoom ? " The phrase was longer than the program keeps: only its last " +
                                   std::to_string(kKeptMessages) + " messages were kept."
                             : " The phrase was longer than ten minutes: only its last ten minutes were kept.";
}

} // namespace

void captureLastPhrase(Context& ctx)
{
    ProgramState& state = ctx.state;
    if (state.ending || state.recording) {
        return;
    }
    // What the MIDI input played may still wait to be taken.
    captureMidiInput(ctx);
    // Read once and used again below, so that the phrase marked as taken is the one looked up
    // here.
    const int32_t now = ctx.engine.getMidiTimer();
    const PlayedPhrase phrase = state.recentPlaying.lastPhrase(now);
    const PlacedPhrase placed = placePhrase(phrase, state.curTrack, restStartOf(state, ctx.roll.selection()));
    if (placed.events.empty()) {
        ctx.shell.setStatus("Nothing to capture.");
        return;
    }
    UndoStep step(ctx, "Capture");
    if (!mergeOrSay(state, ctx.questions, placed.events.data(), placed.events.data() + placed.events.size())) {
        // A failed merge must not leave a Capture step that changed nothing.
        step.dismiss();
        ctx.shell.setStatus("Nothing was captured: there is not enough memory.");
        return;
    }
    state.recentPlaying.phraseTaken(now);
    ctx.shell.setStatus("Captured" + formatNumber(placed.notes) + (placed.notes == 1 ? " note" : " notes") +
                        " to track" + formatNumber(state.curTrack + 1) + "." + cutNote(phrase));
    ctx.roll.drawRoll();
}

} // namespace qw

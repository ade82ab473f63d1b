#include "commands/EditDrums.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "commands/Merge.h"
#include "drums/DrumPattern.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"

#include <utility>

namespace qw {

void editDrums(Context& ctx)
{
    ProgramState& state = ctx.state;
    // The drum window's grid holds a measure of 3/4 or 4/4; a song read in another meter
    // keeps its drums as they are.
    if (!drumWindowHoldsMeter(state)) {
        ctx.questions.message("The drum window edits measures of 3/4 and 4/4 only, and this song is in " +
                              meterText(state.stepsPerMeasure, state.stepsPerBeat) + ".");
        return;
    }
    // The measure's drums leave the song before the window opens; kept here so
    // that a pattern memory has no room for does not lose them, and so that
    // Undo brings back the song and the meter the window may change.
    const UndoStep step(ctx, "Edit Drums");
    extractDrumPattern(state, ctx.roll.selection().start);
    ctx.shell.showDrumWindow();
    drumPatternToClipboard(state, ctx.roll.selection().start);
    ctx.shell.setStatus("Inserted new drum pattern.");
    if (!mergeClipboardOrSay(state, ctx.questions)) {
        ctx.shell.setStatus("The drum pattern was not inserted: there is not enough memory.");
        state.songEvents.events() = step.before().events;
    }
    ctx.roll.drawRoll();
}

} // namespace qw

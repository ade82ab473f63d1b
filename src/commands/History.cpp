/*
 * Records each command as a before-and-after step and walks back and forth through those steps. An
 * UndoStep snapshots the state when constructed and hands it to the session's history when
 * destroyed, so a command must create it before its first change. Undo and redo share one routine,
 * which tells the shell only about what differs. Both paths end in showSongState, which brings
 * menus, caption and tracks in line with the history.
 */
#include "commands/History.h"

#include "commands/Context.h"
#include "commands/Recovery.h"
#include "commands/Tracks.h"
#include "model/ProgramState.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"

#include <utility>

namespace qw {

namespace {

/// Undo (back) or Redo, with the windows brought up to date.
void moveThroughHistory(Context& ctx, bool back)
{
    ProgramState& state = ctx.state;
    // The engine plays the song queued at the start of the take; the take's
    // merge must find the song it started from.
    if (state.recording) {
        return;
    }
    // Read before the move: afterwards the history stands at another step, and the status line
    // would name the wrong one.
    const std::string name = back ? ctx.session.history.undoName() : ctx.session.history.redoName();
    const int16_t meter = state.stepsPerMeasure;
    const int16_t beat = state.stepsPerBeat;
    const int32_t quarter = state.quarterMs;
    const int16_t patch = state.patches[state.curTrack];
    if (!(back ? ctx.session.history.undo(state) : ctx.session.history.redo(state))) {
        return;
    }
    if (state.stepsPerMeasure != meter || state.stepsPerBeat != beat) {
        ctx.shell.meterChanged();
    }
    if (state.quarterMs != quarter) {
        ctx.shell.tempoChanged();
    }
    // Only the current track's patch is compared; another track's change does not trigger this
    // call.
    if (state.patches[state.curTrack] != patch) {
        ctx.shell.patchChanged();
    }
    ctx.roll.drawRoll();
    ctx.shell.setStatus(name + (back ? " undone." : " redone."));
    showSongState(ctx);
}

} // namespace

UndoStep::UndoStep(Context& ctx, std::string name)
    : ctx_(ctx), name_(std::move(name)), before_(takeSnapshot(ctx.state))
{
}

UndoStep::~UndoStep()
{
    if (dismissed_) {
        return;
    }
    // Name and snapshot can be moved out because the step is ending; the state passed along is the
    // one the command left behind.
    ctx_.session.history.record(std::move(name_), std::move(before_), ctx_.state);
    showSongState(ctx_);
}

void showSongState(Context& ctx)
{
    const UndoHistory& h = ctx.session.history;
    const bool idle = !ctx.state.recording;
    ctx.shell.showUndoRedo(h.undoCaption(), idle && h.canUndo(), h.redoCaption(), idle && h.canRedo());
    if (!h.isModified()) {
        dropRecoveryCopy(ctx);
    }
    ctx.shell.showModified(h.isModified());
    showTracks(ctx);
}

void undoStep(Context& ctx) { moveThroughHistory(ctx, true); }

void redoStep(Context& ctx) { moveThroughHistory(ctx, false); }

} // namespace qw

/*
 * Changes the current track's patch and the song's tempo as undo steps, folding quick tempo clicks
 * into the step that the first of them opened.
 */
#include "commands/Controls.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "model/ProgramState.h"
#include "live/Keyboard.h"

namespace qw {

void changePatch(Context& ctx, int16_t p)
{
    const UndoStep step(ctx, "Patch Change");
    choosePatch(ctx, p);
}

void changeTempo(Context& ctx, int16_t tempo, std::chrono::steady_clock::time_point now)
{
    const int32_t quarter = kStepsPerQuarter * int32_t{tempo};
    if (ctx.state.quarterMs == quarter) {
        return;
    }
    using namespace std::chrono_literals;
    // An arrow held down, or clicked again and again, makes one step.
    TempoClicks& clicks = ctx.tempoClicks;
    // The kept version must still match, so a history that has moved on since the last click
    // starts a new step.
    const bool goOn = clicks.stepOpen && clicks.historyVersion == ctx.session.history.version() && now - clicks.at < 1s;
    // Taken before the tempo is written, since record needs the state to return to.
    SongSnapshot before = takeSnapshot(ctx.state);
    ctx.state.quarterMs = quarter;
    const bool stands = goOn ? ctx.session.history.extendLast(ctx.state)
                             : ctx.session.history.record("Tempo Change", std::move(before), ctx.state);
    clicks = stands ? TempoClicks{true, ctx.session.history.version(), now} : TempoClicks{};
    showSongState(ctx);
}

} // namespace qw

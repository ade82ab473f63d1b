#include "commands/Controls.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "model/ProgramState.h"
#include "perform/Keyboard.h"

namespace qw {

void changePatch(Context& ctx, int16_t p)
{
    SongSnapshot before = takeSnapshot(ctx.state);
    choosePatch(ctx, p);
    recordStep(ctx, "Patch Change", std::move(before));
}

void changeTempo(Context& ctx, int16_t tempo)
{
    if (ctx.state.tempo == tempo) {
        return;
    }
    ctx.state.tempo = tempo;
    ctx.history.markChanged();
    showSongState(ctx);
}

} // namespace qw

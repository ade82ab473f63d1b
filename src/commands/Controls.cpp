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

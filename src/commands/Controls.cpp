#include "commands/Controls.h"

#include "commands/Context.h"
#include "commands/History.h"
#include "model/ProgramState.h"
#include "perform/Keyboard.h"

namespace qw {

void changePatch(Context& ctx, int16_t p)
{
    const UndoStep step(ctx, "Patch Change");
    choosePatch(ctx, p);
}

void changeTempo(Context& ctx, int16_t tempo)
{
    const int32_t quarter = kStepsPerQuarter * int32_t{tempo};
    if (ctx.state.quarterMs == quarter) {
        return;
    }
    ctx.state.quarterMs = quarter;
    ctx.history.markChanged();
    showSongState(ctx);
}

} // namespace qw

#include "commands/Program.h"

#include "commands/Context.h"
#include "commands/FileCommands.h"
#include "commands/History.h"
#include "commands/Recovery.h"
#include "model/ProgramState.h"
#include "model/Song.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "live/Keyboard.h"
#include "engine/InputHost.h"
#include "engine/MidiEngine.h"
#include "roll/PianoRoll.h"

namespace qw {

void applyStartupDefaults(ProgramState& state)
{
    applySongDefaults(state);
    // What the synthesizer starts with on every channel.
    state.volumeSent.fill(kDefaultTrackVolume);
    state.panSent.fill(kDefaultTrackPan);
    fillKeyMap(state);
}

void startUp(Context& ctx)
{
    applyStartupDefaults(ctx.state);
    // The song is empty: only the grid is drawn.
    ctx.roll.drawRoll();
    setFileName(ctx, ctx.state.songFileName);
    // Shown before the window: the program starts normally after it.
    if (ctx.engine.beginMidi(kEngineQueueSize) == 0) {
        ctx.questions.message("Unable to open the midimapper.");
    }
    // A MIDI keyboard plays on the current track, as the computer keys do.
    if (InputHost* input = ctx.engine.inputHost()) {
        input->setInputChannel(ctx.state.curTrack);
    }
    showSongState(ctx);
}

void exitProgram(Context& ctx)
{
    // Also during a take: Cancel goes back to it, and it records on.
    if (!saveChangesFirst(ctx)) {
        return;
    }
    // A clean exit: the song was saved or its changes given up.
    dropRecoveryCopy(ctx);
    ctx.engine.stopMidi();
    ctx.engine.exitMidi();
    ctx.state.ending = true;
    ctx.shell.exitProgram();
}

void endWithoutQuestions(Context& ctx, std::chrono::system_clock::time_point now)
{
    // Nothing is lost: what changed since the last copy goes into it (a take wrote one at its start).
    keepRecoveryCopy(ctx, now);
    ctx.engine.stopMidi();
    ctx.engine.exitMidi();
    ctx.state.ending = true;
    ctx.shell.exitProgram();
}

} // namespace qw

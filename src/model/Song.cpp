#include "model/Song.h"

#include "drums/DrumPattern.h"
#include "model/Context.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "perform/MidiEngine.h"
#include "ui/roll/PianoRoll.h"

#include <string>

namespace qw {

bool mergeClipboard(ProgramState& state, Questions& questions)
{
    const EventList& song = state.songEvents;
    const EventList& clip = state.clipEvents;
    EventList& work = state.scratchEvents;
    const int n = song.count();
    const int m = clip.count();
    if (n + m > work.capacity()) {
        questions.message("The song can hold at most " + std::to_string(work.capacity()) + " events. Adding these " +
                          std::to_string(m) + " events to its " + std::to_string(n) +
                          " would pass that limit, so nothing was added.");
        return false;
    }
    work.clear();
    int i = 0;
    int j = 0;
    while (i < n && j < m) {
        // Strictly less: on equal times the clipboard event goes first.
        if (song[i].time < clip[j].time) {
            work.push(song[i++]);
        } else {
            work.push(clip[j++]);
        }
    }
    while (i < n) {
        work.push(song[i++]);
    }
    while (j < m) {
        work.push(clip[j++]);
    }
    state.songEvents.copyFrom(work);
    return true;
}

void setFileName(Context& ctx, const std::string& name)
{
    ctx.shell.setCaption("qwertone: " + name);
    ctx.state.songFileName = name;
    ctx.shell.setStatus("Filename: " + name);
}

void newSong(Context& ctx)
{
    for (int track = 0; track < 16; ++track) {
        ctx.state.patches[track] = 0;
    }
    clearDrumGrid(ctx.state);
    ctx.shell.tempoChanged();
    setFileName(ctx, "noname.mid");
    ctx.state.songEvents.clear();
    ctx.roll.drawRoll();
}

void shutdown(Context& ctx)
{
    ctx.engine.stopMidi();
    ctx.engine.exitMidi();
    ctx.state.ending = true;
    ctx.shell.exitProgram();
}

} // namespace qw

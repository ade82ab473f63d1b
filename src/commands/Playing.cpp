#include "commands/Playing.h"

#include "commands/Context.h"
#include "commands/Takes.h"
#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/Shell.h"
#include "engine/MidiEngine.h"
#include "live/Capture.h"
#include "live/PlaybackPlan.h"
#include "live/StartPlayback.h"
#include "roll/PianoRoll.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace qw {

namespace {

std::string measureNumber(int32_t column, int32_t stepsPerMeasure)
{
    return formatNumber(column / stepsPerMeasure + 1);
}

/// How many notes the song strikes from `from` up to before `to` (ms), as the status line counts them.
std::string notesIn(const EventList& song, int64_t from, int64_t to)
{
    int count = 0;
    for (const SongEvent& e : song) {
        count += e.time >= from && e.time < to && msgCommand(e.msg) == kNoteOn && msgData2(e.msg) > 0 ? 1 : 0;
    }
    return formatNumber(count) + (count == 1 ? " note" : " notes");
}

void finishPlay(Context& ctx, const std::string& status)
{
    ctx.state.listening = false;
    ctx.shell.followPlayback(false);
    ctx.shell.setEnabled(Control::StopButton, false);
    ctx.shell.setEnabled(Control::PlayButton, true);
    ctx.shell.setStatus(status);
}

} // namespace

void playSong(Context& ctx)
{
    ProgramState& state = ctx.state;
    if (state.ending || state.recording || state.listening) {
        return;
    }
    const Grid grid = gridOf(state);
    const int32_t perMeasure = std::max<int32_t>(state.stepsPerMeasure, 1);
    Playback plan;
    // The status line names the part of the song: "Nothing to play" + span, or what plays.
    std::string span;
    std::string playing;
    const RollSelection& selection = ctx.roll.selection();
    if (selection.shown && state.loopSelection) {
        // The box covers the clicked measure up to its last column, or a drag's measures up to the
        // first column of the next one: either way whole measures from its start.
        const int32_t measures = std::max<int32_t>(1, (selection.end - selection.start + perMeasure - 1) / perMeasure);
        const int32_t end = selection.start + measures * perMeasure;
        plan = planLoop(state.songEvents, state.patches, grid, selection.start, end, state.metronome, kEngineQueueSize);
        const std::string first = measureNumber(selection.start, perMeasure);
        const std::string part =
            measures == 1 ? " measure" + first : " measures" + first + " to" + measureNumber(end - 1, perMeasure);
        span = " in" + part;
        playing = "Looping" + notesIn(state.songEvents, plan.songStart, plan.songStart + plan.passLength) + " of" +
                  part + " until Stop.";
    } else {
        const int32_t start = selection.shown ? selection.start : 0;
        plan = planPlay(state.songEvents, state.patches, grid, start, state.metronome, kEngineQueueSize);
        const std::string from = start > 0 ? " from measure" + measureNumber(start, perMeasure) : "";
        span = start > 0 ? from + " on" : "";
        playing =
            "Playing" + notesIn(state.songEvents, plan.songStart, std::numeric_limits<int64_t>::max()) + from + ".";
    }
    if (plan.queue.empty()) {
        ctx.shell.setStatus("Nothing to play" + span + ".");
        return;
    }

    endPlayedStretch(ctx);
    queuePlayback(ctx.engine, plan);
    state.playClock = songClockOf(plan);
    state.listening = true;
    startPlayback(ctx.engine, plan);
    ctx.shell.setEnabled(Control::PlayButton, false);
    ctx.shell.setEnabled(Control::StopButton, true);
    std::string status =
        plan.songMessages == 0 ? "Nothing to play" + span + ": the metronome alone until Stop." : playing;
    if (plan.clicksCut) {
        status += " The metronome stops early: the queue is full.";
    }
    ctx.shell.setStatus(status);
    // Space on the keyboard picture stops it again.
    ctx.shell.focusKeyboard();
    ctx.shell.followPlayback(true);
}

void stopPlay(Context& ctx)
{
    if (!ctx.state.listening) {
        return;
    }
    endPlayedStretch(ctx);
    ctx.engine.stopMidi();
    finishPlay(ctx, "Playback stopped.");
}

void stopPlayback(Context& ctx)
{
    if (ctx.state.listening) {
        stopPlay(ctx);
    } else {
        stopTake(ctx);
    }
}

void togglePlay(Context& ctx)
{
    if (ctx.state.listening || ctx.state.recording) {
        stopPlayback(ctx);
    } else {
        playSong(ctx);
    }
}

void finishEndedPlay(Context& ctx)
{
    // A report may come late, after another playback started: only a quiet engine ends Play.
    if (ctx.state.ending || !ctx.state.listening || ctx.engine.midiPlaying() == 1) {
        return;
    }
    endPlayedStretch(ctx);
    finishPlay(ctx, "Playback finished.");
}

int32_t playbackPosition(const ProgramState& state, MidiEngine& engine)
{
    return songTimeAt(state.playClock, engine.getMidiTimer());
}

} // namespace qw

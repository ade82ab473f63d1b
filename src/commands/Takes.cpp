#include "commands/Takes.h"

#include "commands/Context.h"
#include "commands/EditNotes.h"
#include "commands/History.h"
#include "commands/Playing.h"
#include "commands/Recovery.h"
#include "commands/Tracks.h"
#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "commands/Merge.h"
#include "live/Capture.h"
#include "live/Keyboard.h"
#include "engine/MidiEngine.h"
#include "live/PlaybackPlan.h"
#include "live/StartPlayback.h"
#include "roll/PianoRoll.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace qw {

namespace {

const std::string kNoDrumTrack =
    "You must create a drum track first!  Switch to track 10, highlight a measure on the piano roll, "
    "and select Edit Drums from the Midi Menu.";

} // namespace

void recordTake(Context& ctx)
{
    ProgramState& state = ctx.state;
    if (state.ending) {
        return;
    }
    if (state.songEvents.empty()) {
        ctx.questions.message(kNoDrumTrack);
        return;
    }
    // Record while Play runs: Play ends and the take starts from the song's start.
    stopPlay(ctx);
    // What was played before the take stays for Capture; the take records what comes now.
    endPlayedStretch(ctx);
    ctx.shell.setEnabled(Control::StopButton, true);
    ctx.shell.setEnabled(Control::RecordButton, false);
    ctx.shell.setEnabled(Control::PlayButton, false);
    ctx.shell.setEnabled(Control::CaptureItem, false);
    if (ctx.roll.selection().shown) {
        ctx.roll.clearSelection();
    }
    ctx.shell.setStatus("Setting up for recording.");
    // The song's events in order (after a measure of clicks with the count-in, among the
    // metronome's clicks when it is on), then each track's patch, sent at once.
    const Grid grid = gridOf(state);
    const Playback take =
        planTake(state.songEvents, state.patches, grid, state.metronome, state.countIn, kEngineQueueSize);
    queuePlayback(ctx.engine, take);
    ctx.shell.setEnabled(Control::EditPaste, false);
    startCapture(state);
    ctx.shell.focusKeyboard();
    // The last chance to keep the changed song before the take, which writes no copy.
    keepRecoveryCopy(ctx, std::chrono::system_clock::now());
    state.playClock = songClockOf(take);
    state.recording = true;
    showSongState(ctx);
    startPlayback(ctx.engine, take);
    const std::string silent = silentTakeNote(state);
    const std::string playing = "Now playing " + formatNumber(take.songMessages / 2) + " notes as well as recording." +
                                (silent.empty() ? "" : " " + silent);
    if (take.countIn > 0) {
        // The song starts after the count-in: until then the line says what is heard.
        const auto measures = static_cast<int32_t>(take.countIn / grid.timeOf(grid.measureSteps()));
        ctx.shell.setStatus("Count-in:" + formatNumber(measures) + (measures == 1 ? " measure" : " measures"));
        state.afterCountIn = playing;
    } else {
        ctx.shell.setStatus(playing);
    }
    ctx.shell.followPlayback(true);

    // Every handler, Stop and a nested Record among them, runs inside this wait.
    while (ctx.engine.midiPlaying() == 1) {
        ctx.shell.waitForPlayback();
        if (state.ending) {
            return; // the window was closed: the engine is already stopped and closed
        }
    }
    ctx.shell.followPlayback(false);
    // A take that Stop (or Open, New, a nested take) ended has said how it ended: that stays.
    if (state.recording) {
        ctx.shell.setStatus("Playback finished.");
        stopTake(ctx);
    }
}

void stopTake(Context& ctx)
{
    ProgramState& state = ctx.state;
    if (state.ending) {
        return;
    }
    // What the MIDI input played before Stop may still wait to be taken: it belongs to the take.
    captureMidiInput(ctx);
    if (state.recording) {
        // A key or input note still down ends with the take, not after it.
        endCapture(ctx);
    }
    state.recording = false;
    state.afterCountIn.clear();
    showSongState(ctx);
    ctx.engine.stopMidi();
    ctx.shell.followPlayback(false);
    ctx.shell.processEvents();
    if (state.ending) {
        return;
    }
    if (state.captureCount <= 0) {
        ctx.shell.setStatus("Recording aborted.");
    } else {
        const bool keep = ctx.questions.askYesNo("Do you wish to keep the recording?");
        if (state.ending) {
            return;
        }
        if (keep) {
            EventList& clip = state.clipEvents;
            clip.setCount(state.captureCount);
            // The take's times rise with the engine's clock, but events a cut or
            // copy left at the front during the take carry times relative to
            // their selection; the merge needs one ordered list.
            std::stable_sort(clip.begin(), clip.end(),
                             [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
            bool kept = false;
            {
                UndoStep step(ctx, "Recording");
                kept = mergeClipboardOrSay(state, ctx.questions);
                if (kept) {
                    ctx.shell.setStatus(formatNumber(state.captureCount - 1) + " note recorded in track " +
                                        formatNumber(state.curTrack + 1) + ".");
                    ctx.roll.drawRoll();
                } else {
                    step.dismiss();
                    ctx.shell.setStatus("The recording was not added: there is not enough memory.");
                }
            }
            // A step of its own, so that Undo brings back the take as it was played.
            if (kept && ctx.notes.quantizeTakes) {
                quantizeTake(ctx, {clip.begin(), clip.end()});
            }
        } else {
            ctx.shell.setStatus("The old information was saved.");
        }
    }
    ctx.shell.setEnabled(Control::StopButton, false);
    ctx.shell.setEnabled(Control::RecordButton, true);
    ctx.shell.setEnabled(Control::PlayButton, true);
    ctx.shell.setEnabled(Control::CaptureItem, true);
    allNotesOff(ctx);
}

void showTakeProgress(Context& ctx)
{
    ProgramState& state = ctx.state;
    if (!state.recording || state.afterCountIn.empty() || ctx.engine.getMidiTimer() < state.playClock.countIn) {
        return;
    }
    ctx.shell.setStatus(state.afterCountIn);
    state.afterCountIn.clear();
}

} // namespace qw

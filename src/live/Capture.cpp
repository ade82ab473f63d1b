#include "live/Capture.h"

#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/StatusLine.h"
#include "model/SongClock.h"
#include "live/Instrument.h"
#include "engine/InputHost.h"
#include "engine/MidiEngine.h"

#include <string>

namespace qw {

void captureMessage(const Instrument& player, int16_t cmd, int16_t data1, int16_t data2)
{
    captureMessageAt(player, player.engine.getMidiTimer(), cmd, data1, data2);
}

namespace {

/// Writes the releases of everything the take left on at song time `t`, as captured messages.
void endTakeNotesAt(ProgramState& state, int32_t t)
{
    for (const packedMsg release : state.takeNotes.releases()) {
        if (state.clipEvents.put(state.captureCount, {t, release})) {
            ++state.captureCount;
        }
    }
    state.takeNotes.clear();
}

} // namespace

void captureMessageAt(const Instrument& player, int32_t time, int16_t cmd, int16_t data1, int16_t data2)
{
    ProgramState& state = player.state;
    // Song time, not the engine's: a take's count-in is left out, and a key during it lands at 0.
    const int32_t t = songTimeAt(state.playClock, time);
    const packedMsg msg = packMessage(cmd, data1, data2);
    // Room stays for the release of every note the take holds, grown here on the window thread.
    // Only when memory runs out does the capture end: those notes end at that moment, what was
    // played so far stays, and the song plays on with the keys still sounding.
    const auto needed = static_cast<std::size_t>(state.captureCount) + 1 + state.takeNotes.openAfter(msg);
    if (!state.captureEnded && !state.clipEvents.makeRoom(needed)) {
        endTakeNotesAt(state, t);
        state.captureEnded = true;
    }
    if (state.captureEnded) {
        player.status.setStatus("Recording is full: there is not enough memory; " +
                                std::to_string(state.captureCount) + " events kept; playing on without recording.");
        return;
    }
    state.clipEvents.put(state.captureCount, {t, msg});
    ++state.captureCount;
    state.takeNotes.note(msg);
    player.status.setStatus(formatNumber(cmd) + " " + formatNumber(data1) + " " + formatNumber(data2));
}

void startCapture(ProgramState& state)
{
    state.captureCount = 0;
    state.clipEvents.setCount(0);
    state.takeNotes.clear();
    state.captureEnded = false;
}

void endCapture(const Instrument& player)
{
    ProgramState& state = player.state;
    if (!state.captureEnded) {
        endTakeNotesAt(state, songTimeAt(state.playClock, player.engine.getMidiTimer()));
    }
    state.takeNotes.clear();
}

void captureMidiInput(const Instrument& player)
{
    InputHost* input = player.engine.inputHost();
    if (input == nullptr) {
        return;
    }
    for (const InputMessage& m : input->takeInput()) {
        // A message that arrived before this playback started belongs to no take of it, as a
        // key pressed before Record is not captured either.
        if (player.state.recording) {
            if (m.time >= 0) {
                captureMessageAt(player, m.time, m.status, m.data1, m.data2);
            }
        } else if (m.time >= 0 || !player.state.listening) {
            // What came in before Play started was taken when it started; one from just before
            // that moment stood in no stretch of its own.
            keepPlayed(player, m.time, m.status, m.data1, m.data2);
        }
    }
}

void keepPlayed(const Instrument& player, int32_t time, int16_t cmd, int16_t data1, int16_t data2)
{
    ProgramState& state = player.state;
    state.recentPlaying.keep(time, packMessage(cmd, data1, data2), state.listening ? &state.playClock : nullptr);
}

void endPlayedStretch(const Instrument& player)
{
    if (!player.state.recording) {
        captureMidiInput(player);
    }
    player.state.recentPlaying.endStretch(player.engine.getMidiTimer());
}

} // namespace qw

#include "perform/Capture.h"

#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/StatusLine.h"
#include "model/SongClock.h"
#include "perform/Instrument.h"
#include "perform/MidiEngine.h"

#include <string>

namespace qw {

void captureMessage(const Instrument& player, int16_t cmd, int16_t data1, int16_t data2)
{
    captureMessageAt(player, player.engine.getMidiTimer(), cmd, data1, data2);
}

void captureMessageAt(const Instrument& player, int32_t time, int16_t cmd, int16_t data1, int16_t data2)
{
    ProgramState& state = player.state;
    // Song time, not the engine's: a take's count-in is left out, and a key during it lands at 0.
    const int32_t t = songTimeAt(state.playClock, time);
    // A full capture buffer ends the capture but not the take: what was played
    // so far stays, the song plays on and the keys still sound.
    if (state.captureCount >= state.clipEvents.capacity()) {
        player.status.setStatus("Recording is full: " + std::to_string(state.clipEvents.capacity()) +
                               " events kept; playing on without recording.");
        return;
    }
    state.clipEvents.put(state.captureCount, {t, packMessage(cmd, data1, data2)});
    ++state.captureCount;
    player.status.setStatus(formatNumber(cmd) + " " + formatNumber(data1) + " " + formatNumber(data2));
}

void captureMidiInput(const Instrument& player)
{
    for (const InputMessage& m : player.engine.takeInput()) {
        // A message that arrived before this playback started belongs to no take of it, as a
        // key pressed before Record is not captured either.
        if (player.state.recording && m.time >= 0) {
            captureMessageAt(player, m.time, m.status, m.data1, m.data2);
        }
    }
}

} // namespace qw

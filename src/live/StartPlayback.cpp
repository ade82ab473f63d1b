/*
 * Hands a planned playback to the engine in two steps: queuePlayback loads the messages, then
 * startPlayback sets them going, so the queue has to be filled first.
 */
#include "live/StartPlayback.h"

#include "engine/MidiEngine.h"
#include "live/PlaybackPlan.h"
#include "model/PackedMsg.h"

namespace qw {

void queuePlayback(MidiEngine& engine, const Playback& playback)
{
    for (const SongEvent& e : playback.queue) {
        engine.addMidi(e.time, e.msg);
    }
    for (const SongEvent& e : playback.setup) {
        // The low byte of the packed message is its status.
        engine.cmdMidi(static_cast<int16_t>(e.msg & 0xFF), msgData1(e.msg), msgData2(e.msg));
    }
}

int32_t startPlayback(MidiEngine& engine, const Playback& playback)
{
    return playback.passLength > 0 ? engine.playMidiLooped(playback.passLength) : engine.playMidi();
}

} // namespace qw

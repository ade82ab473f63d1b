/*
 * Splits a message's status into kind and channel and makes the matching FluidSynth call on the
 * caller's synthesizer.
 */
#include "ports/FluidSynthMessage.h"

#include "model/Midi.h"

namespace qw {

void applyToSynth(fluid_synth_t* synth, int status, int data1, int data2)
{
    const int ch = status & 0x0F;
    switch (messageKind(status)) {
    case kNoteOff: fluid_synth_noteoff(synth, ch, data1); break;
    // A velocity of 0 is a note off; FluidSynth treats it so.
    case kNoteOn: fluid_synth_noteon(synth, ch, data1, data2); break;
    case kKeyPressure: fluid_synth_key_pressure(synth, ch, data1, data2); break;
    case kControlChange: fluid_synth_cc(synth, ch, data1, data2); break;
    case kProgramChange: fluid_synth_program_change(synth, ch, data1); break;
    case kChannelPressure: fluid_synth_channel_pressure(synth, ch, data1); break;
    // data1 holds the low seven bits, data2 the high seven: 0 and 64 give 8192, the centre.
    case kPitchWheel: fluid_synth_pitch_bend(synth, ch, data1 | (data2 << 7)); break;
    default:
        // Compares the whole status, since a system message has no channel in its low bits.
        if (status == kSystemReset) {
            fluid_synth_system_reset(synth);
        }
        break;
    }
}

} // namespace qw

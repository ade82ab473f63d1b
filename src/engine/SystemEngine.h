#pragma once

#include "engine/MidiEngine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qw {

/// The program's MIDI engine, played on the real monotonic clock.
/// - Outputs: the built-in synthesizer as output 0, then every MIDI output port of the ALSA
///   sequencer, then, while a JACK server runs, every JACK port that receives MIDI.
/// - Inputs: "None", every ALSA sequencer port that sends MIDI, every such JACK port, and last
///   the program's own port "Qwertone" (on the ALSA sequencer when there is one, else on the
///   JACK server), which is the input until another is chosen. Without either, only "None", and
///   midiSystemFound() says so.
/// - No JACK server is ever started, also not by the synthesizer's JACK audio driver: the
///   environment says so before any JACK client opens.
/// Also keeps FluidSynth, the ALSA library and libjack from printing their errors: a failed
/// output shows in beginMidi's result and in selectOutput's, and the program logs nothing.
/// The ports are those the system lists when the engine is made.
/// `soundfont`: what the built-in synthesizer loads first; when it does not load, or when empty,
/// the system's General MIDI soundfont.
std::unique_ptr<MidiEngine> makeSystemEngine(const std::string& soundfont = {});

/// makeSystemEngine(`soundfont`), made and opened with beginMidi(`queueSize`) on a thread of its
/// own from now on, while the caller goes on (see StartingEngine). Call it before other threads
/// run: it sets the environment as makeSystemEngine needs, on the calling thread.
std::unique_ptr<MidiEngine> startSystemEngine(const std::string& soundfont, int32_t queueSize);

} // namespace qw

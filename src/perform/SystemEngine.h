#pragma once

#include "perform/MidiEngine.h"

#include <memory>

namespace qw {

/// The program's MIDI engine: the built-in synthesizer as output 0, then every MIDI output
/// port the system lists now, played on the real monotonic clock. Also keeps FluidSynth and
/// the ALSA library from printing their errors: a failed output shows in beginMidi's result
/// and in selectOutput's, and the program logs nothing.
std::unique_ptr<MidiEngine> makeSystemEngine();

} // namespace qw

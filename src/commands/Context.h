#pragma once

#include "perform/Instrument.h"

namespace qw {

struct ProgramState;
class MidiEngine;
class Shell;
class Questions;
class PianoRoll;

/// What every command works with: the state, the engine, the windows, the
/// modal questions and the roll. The layers below take only their part of it.
struct Context {
    ProgramState& state;
    MidiEngine& engine;
    Shell& shell;
    Questions& questions;
    PianoRoll& roll;

    /// The part that live playing uses.
    operator Instrument() const { return {state, engine, shell}; }
};

} // namespace qw

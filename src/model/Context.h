#pragma once

namespace qw {

struct ProgramState;
class MidiEngine;
class Shell;
class Questions;
class PianoRoll;

/// What every command works with: the state, the engine, the windows, the
/// modal questions and the roll.
struct Context {
    ProgramState& state;
    MidiEngine& engine;
    Shell& shell;
    Questions& questions;
    PianoRoll& roll;
};

} // namespace qw

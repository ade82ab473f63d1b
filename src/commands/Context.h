#pragma once

#include "commands/Controls.h"
#include "commands/NoteEditing.h"
#include "commands/Session.h"
#include "live/Instrument.h"
#include "model/Shell.h"

namespace qw {

struct ProgramState;
class MidiEngine;
class Questions;
class PianoRoll;

/// What every command works with: the state, the engine, the windows, the
/// modal questions and the roll, and the session that keeps the song's changes
/// (its undo history and its recovery copy). The layers below take only their
/// part of it.
struct Context {
    ProgramState& state;
    MidiEngine& engine;
    Shell& shell;
    Questions& questions;
    PianoRoll& roll;
    /// The song's undo history and recovery copy, which outlive the window.
    Session& session;
    /// The tempo bar's last clicks, which make one undo step.
    TempoClicks tempoClicks{};
    /// The selected notes and what editing single notes keeps between gestures.
    NoteEditing notes{};

    /// The part that live playing uses.
    operator Instrument() const { return {state, engine, shell}; }
};

} // namespace qw

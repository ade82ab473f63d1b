#pragma once

#include "commands/Controls.h"
#include "commands/NoteEditing.h"
#include "commands/Recovery.h"
#include "model/Shell.h"
#include "model/UndoHistory.h"
#include "live/Instrument.h"

namespace qw {

struct ProgramState;
class MidiEngine;
class Questions;
class PianoRoll;

/// What every command works with: the state, the engine, the windows, the
/// modal questions and the roll, and what keeps the song's changes: the undo
/// history and the recovery copy. The layers below take only their part of it.
struct Context {
    ProgramState& state;
    MidiEngine& engine;
    Shell& shell;
    Questions& questions;
    PianoRoll& roll;
    /// Edit > Undo and Edit > Redo, and whether the song differs from its file.
    UndoHistory history{};
    /// The copy of a changed song that outlives a crash; it keeps nothing until
    /// the program gives it a folder.
    RecoveryCopy recovery{};
    /// The tempo bar's last clicks, which make one undo step.
    TempoClicks tempoClicks{};
    /// The selected notes and what editing single notes keeps between gestures.
    NoteEditing notes{};

    /// The part that live playing uses.
    operator Instrument() const { return {state, engine, shell}; }
};

} // namespace qw

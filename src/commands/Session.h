#pragma once

#include "commands/Recovery.h"
#include "model/UndoHistory.h"

namespace qw {

/// One song's life in the program, apart from any window that shows it: what keeps its
/// changes. The program holds it for as long as it works on the song, and every command
/// reaches it through the Context.
struct Session {
    /// Edit > Undo and Edit > Redo, and whether the song differs from its file.
    UndoHistory history{};
    /// The copy of a changed song that outlives a crash; it keeps nothing until
    /// the program gives it a folder.
    RecoveryCopy recovery{};
};

} // namespace qw

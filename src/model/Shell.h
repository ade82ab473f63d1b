#pragma once

#include "model/RollView.h"
#include "model/StatusLine.h"

#include <string>

namespace qw {

/// What the program's logic asks of its windows, the roll's part (RollView) and the status line
/// included. The Qt windows implement it; tests use a recording fake.
class Shell : public RollView, public StatusLine {
public:
    ~Shell() override = default;

    /// Caption of the main window.
    virtual void setCaption(const std::string& text) = 0;
    /// Keyboard focus to the keyboard picture.
    virtual void focusKeyboard() = 0;
    /// Play or a take started (true) or ended (false): while one runs, the roll shows where the
    /// song is and follows it.
    virtual void followPlayback(bool running) = 0;
    /// Dispatches the pending window events once.
    virtual void processEvents() = 0;
    /// Runs a nested event loop until the engine reports that playback ended
    /// (or the program is ending). Handlers run inside it.
    virtual void waitForPlayback() = 0;
    /// Paints the drum window from the grid, shows it modally and returns when it is hidden.
    virtual void showDrumWindow() = 0;
    /// The meter (stepsPerMeasure) was set from outside the drum window; its options follow.
    virtual void meterChanged() = 0;
    /// Edit > Undo and Edit > Redo: their captions ("Undo Cut", or "Undo" when there
    /// is nothing to undo) and whether they can be chosen.
    virtual void showUndoRedo(const std::string& undoCaption, bool canUndo, const std::string& redoCaption,
                              bool canRedo) = 0;
    /// Whether the song differs from its file: the caption marks it, and a recovery
    /// copy of the song is kept while it does.
    virtual void showModified(bool modified) = 0;
    /// The current track's patch was set from outside the patch list (Undo, Redo); the list follows.
    virtual void patchChanged() = 0;
    /// The song's tempo was set from outside the tempo bar (a song read, a new song); the bar
    /// and its label follow without that counting as the user's change.
    virtual void tempoChanged() = 0;
    /// The tracks' names, Mute, Solo, volume or pan may have changed: the tracks window follows.
    virtual void tracksChanged() {}
    /// Ends the program: leaves every event loop.
    virtual void exitProgram() = 0;
    /// A song file was opened or saved at `path` (absolute): it becomes the newest recent song.
    virtual void songFileUsed(const std::string& path) = 0;
};

} // namespace qw

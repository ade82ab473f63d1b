#include "commands/FileCommands.h"

#include "commands/Context.h"
#include "files/FileBrowsing.h"
#include "commands/History.h"
#include "commands/Playing.h"
#include "commands/Takes.h"
#include "drums/DrumPattern.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"
#include "smf/SongFile.h"

#include <string>

namespace qw {

namespace {

/// The name of a song that was never saved or opened.
const std::string kUntitled = "noname.mid";

/// Open and Save as browse for songs, suggesting the song's own file once it has one.
BrowseRequest songBrowsing(const Context& ctx, const std::string& caption)
{
    const std::string& song = ctx.state.songFileName;
    return {caption, {"*.mid"}, BrowsePurpose::Song, song == kUntitled ? std::string() : cleanAbsolutePath(song)};
}

/// Saves and says "File saved."; a failure is explained and changes nothing else.
bool saveAndReport(Context& ctx, const std::string& path)
{
    std::string error;
    if (!writeSongFile(ctx.state, path, &error)) {
        ctx.questions.message("The song could not be saved as " + path + ": " + error + ".", kTitle, Icon::Error);
        return false;
    }
    // The song is in the program's own form now, wherever it went.
    ctx.state.foreignFile.clear();
    ctx.state.foreignFileDrops.clear();
    ctx.shell.setStatus("File saved.");
    ctx.shell.songFileUsed(cleanAbsolutePath(path));
    return true;
}

/// The file now holds the song.
void markSaved(Context& ctx)
{
    ctx.session.history.markSaved();
    showSongState(ctx);
}

/// A song from another file, or none: nothing to undo, nothing changed.
void startFreshHistory(Context& ctx)
{
    ctx.session.history.clear();
    showSongState(ctx);
}

/// Before a save onto `path`: a file that another program wrote, and that the
/// song was opened from, asks first, naming what the program's form drops.
SaveOntoChoice askBeforeSavingOnto(Context& ctx, const std::string& path)
{
    const ProgramState& state = ctx.state;
    if (state.foreignFile.empty() || cleanAbsolutePath(path) != cleanAbsolutePath(state.foreignFile)) {
        return SaveOntoChoice::Save;
    }
    return ctx.questions.askSaveOnto(path + " was written by another program. Saving it here keeps every note and "
                                            "controller but " +
                                     state.foreignFileDrops + ".");
}

bool saveAs(Context& ctx);

bool save(Context& ctx)
{
    switch (askBeforeSavingOnto(ctx, ctx.state.songFileName)) {
    case SaveOntoChoice::Save: break;
    case SaveOntoChoice::SaveAs: return saveAs(ctx);
    case SaveOntoChoice::Cancel: return false;
    }
    if (!saveAndReport(ctx, ctx.state.songFileName)) {
        return false;
    }
    markSaved(ctx);
    return true;
}

/// False when the browser was cancelled or the save failed.
bool saveAs(Context& ctx)
{
    std::string path;
    for (;;) {
        path = ctx.questions.browseFile(songBrowsing(ctx, "Save as"));
        if (path.empty()) {
            return false;
        }
        const SaveOntoChoice choice = askBeforeSavingOnto(ctx, path);
        if (choice == SaveOntoChoice::Cancel) {
            return false;
        }
        if (choice == SaveOntoChoice::Save) {
            break;
        }
        // Save As… again: the browser asks for another name.
    }
    if (!saveAndReport(ctx, path)) {
        return false;
    }
    setFileName(ctx, path);
    markSaved(ctx);
    return true;
}

/// Reads the file into the program; a refused file is reported and changes nothing.
bool readIntoProgram(Context& ctx, const std::string& path)
{
    const SongFileRead read = readSongFile(path, currentSongSettings(ctx.state));
    if (!read.song) {
        ctx.questions.message(read.refusal, kTitle, Icon::None);
        return false;
    }
    // What the song does not keep of a file from another program is named
    // before the first save onto that file.
    const bool foreign = read.song->foreign.any();
    ctx.state.foreignFile = foreign ? path : std::string();
    ctx.state.foreignFileDrops = foreign ? whatSavingDrops(read.song->foreign) : std::string();
    const bool meterRead = applySongFile(ctx.state, *read.song);
    ctx.shell.tempoChanged();
    if (meterRead) {
        ctx.shell.meterChanged();
    }
    return true;
}

} // namespace

void setFileName(Context& ctx, const std::string& name)
{
    ctx.shell.setCaption("qwertone: " + name);
    ctx.state.songFileName = name;
    ctx.shell.setStatus("Filename: " + name);
}

bool saveChangesFirst(Context& ctx)
{
    if (!ctx.session.history.isModified()) {
        return true;
    }
    const std::string& name = ctx.state.songFileName;
    switch (ctx.questions.askSaveChanges("Do you want to save the changes to " + name + " first?")) {
    case SaveChoice::Save: return name == kUntitled ? saveAs(ctx) : save(ctx);
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: break;
    }
    return false;
}

bool readyToReplaceSong(Context& ctx)
{
    stopPlay(ctx);
    if (ctx.state.recording) {
        stopTake(ctx);
        if (ctx.state.ending) {
            return false;
        }
    }
    return saveChangesFirst(ctx);
}

void newSong(Context& ctx)
{
    if (!readyToReplaceSong(ctx)) {
        return;
    }
    for (int track = 0; track < 16; ++track) {
        ctx.state.patches[track] = 0;
    }
    ctx.state.trackNames = {};
    ctx.state.trackSwitches = {};
    clearDrumGrid(ctx.state);
    ctx.shell.tempoChanged();
    // A new song keeps the meter, unless a file left one the drum window cannot edit: a
    // new song starts with its drum track, so it goes back to 4/4 then.
    if (!drumWindowHoldsMeter(ctx.state)) {
        ctx.state.stepsPerMeasure = kDrumSteps;
        ctx.state.stepsPerBeat = kStepsPerQuarter;
        ctx.shell.meterChanged();
    }
    setFileName(ctx, kUntitled);
    ctx.state.foreignFile.clear();
    ctx.state.foreignFileDrops.clear();
    ctx.state.songEvents.clear();
    ctx.roll.drawRoll();
    startFreshHistory(ctx);
}

bool openSongFile(Context& ctx, const std::string& path)
{
    // After a failed read the old name stays, so that Save cannot write the old
    // song over the file that could not be read.
    const bool opened = readIntoProgram(ctx, path);
    if (opened) {
        setFileName(ctx, path);
        startFreshHistory(ctx);
        ctx.shell.songFileUsed(cleanAbsolutePath(path));
    }
    ctx.roll.drawRoll();
    return opened;
}

void openNamedSong(Context& ctx, const std::string& path)
{
    if (readyToReplaceSong(ctx)) {
        openSongFile(ctx, path);
    }
}

void openSong(Context& ctx)
{
    if (!readyToReplaceSong(ctx)) {
        return;
    }
    const std::string path = ctx.questions.browseFile(songBrowsing(ctx, "Open"));
    if (path.empty()) {
        ctx.roll.drawRoll();
        return;
    }
    openSongFile(ctx, path);
}

void saveSong(Context& ctx) { save(ctx); }

void saveSongAs(Context& ctx) { saveAs(ctx); }

} // namespace qw

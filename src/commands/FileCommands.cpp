#include "commands/FileCommands.h"

#include "commands/Context.h"
#include "commands/FileBrowsing.h"
#include "drums/DrumPattern.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "roll/PianoRoll.h"
#include "smf/SongFile.h"

#include <string>

namespace qw {

namespace {

/// Saves and says "File saved."; a failure is explained and changes nothing else.
bool saveAndReport(Context& ctx, const std::string& path)
{
    std::string error;
    if (!writeSongFile(ctx.state, path, &error)) {
        ctx.questions.message("The song could not be saved as " + path + ": " + error + ".", kTitle, Icon::Error);
        return false;
    }
    ctx.shell.setStatus("File saved.");
    ctx.shell.songFileUsed(cleanAbsolutePath(path));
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
    if (applySongFile(ctx.state, *read.song)) {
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

void newSong(Context& ctx)
{
    for (int track = 0; track < 16; ++track) {
        ctx.state.patches[track] = 0;
    }
    clearDrumGrid(ctx.state);
    setFileName(ctx, "noname.mid");
    ctx.state.songEvents.clear();
    ctx.roll.drawRoll();
}

bool openSongFile(Context& ctx, const std::string& path)
{
    // After a failed read the old name stays, so that Save cannot write the old
    // song over the file that could not be read.
    const bool opened = readIntoProgram(ctx, path);
    if (opened) {
        setFileName(ctx, path);
        ctx.shell.songFileUsed(cleanAbsolutePath(path));
    }
    ctx.roll.drawRoll();
    return opened;
}

void openSong(Context& ctx)
{
    const std::string path = ctx.questions.browseFile("Open", "*.mid");
    if (path.empty()) {
        ctx.roll.drawRoll();
        return;
    }
    openSongFile(ctx, path);
}

void saveSong(Context& ctx) { saveAndReport(ctx, ctx.state.songFileName); }

void saveSongAs(Context& ctx)
{
    const std::string path = ctx.questions.browseFile("Save as", "*.mid");
    if (!path.empty() && saveAndReport(ctx, path)) {
        setFileName(ctx, path);
    }
}

} // namespace qw

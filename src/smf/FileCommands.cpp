#include "smf/FileCommands.h"

#include "model/Context.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "model/Song.h"
#include "smf/SongFile.h"
#include "ui/roll/PianoRoll.h"

#include <string>

namespace qw {

namespace {

/// Saves and says "File saved."; a failure is explained and changes nothing else.
bool saveAndReport(Context& ctx, const std::string& path)
{
    std::string error;
    if (!saveSong(ctx, path, &error)) {
        ctx.questions.message("The song could not be saved as " + path + ": " + error + ".", kTitle, Icon::Error);
        return false;
    }
    ctx.shell.setStatus("File saved.");
    return true;
}

} // namespace

void mnufileopen_Click(Context& ctx)
{
    const std::string path = ctx.questions.browseFile("Open", "*.mid");
    // After a failed read the old name stays, so that Save cannot write the old
    // song over the file that could not be read.
    if (!path.empty() && loadSong(ctx, path)) {
        setFileName(ctx, path);
    }
    ctx.roll.drawRoll();
}

void mnufilesave_Click(Context& ctx) { saveAndReport(ctx, ctx.state.songFileName); }

void mnufilesaveas_Click(Context& ctx)
{
    const std::string path = ctx.questions.browseFile("Save as", "*.mid");
    if (!path.empty() && saveAndReport(ctx, path)) {
        setFileName(ctx, path);
    }
}

} // namespace qw

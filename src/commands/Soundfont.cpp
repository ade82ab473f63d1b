#include "commands/Soundfont.h"

#include "commands/Context.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "perform/MidiEngine.h"

#include <filesystem>

namespace qw {

namespace {

/// The file's name without its folder, as the narrow status line has room for.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

std::string chooseSoundfont(Context& ctx)
{
    std::string path = ctx.questions.browseFile("Soundfont", "*.sf2;*.sf3");
    if (!path.empty()) {
        ctx.shell.setStatus("Loading soundfont " + fileName(path) + "…");
    }
    return path;
}

void reportSoundfontLoad(Context& ctx, const std::string& path, const std::string& error)
{
    if (error.empty()) {
        ctx.shell.setStatus("Soundfont " + fileName(path) + " loaded.");
        return;
    }
    std::string text = "The soundfont \"" + path + "\" could not be loaded: " + error + ".";
    if (const std::string current = ctx.engine.soundfont(); !current.empty()) {
        text += " The program goes on with \"" + current + "\".";
    }
    ctx.questions.message(text, kTitle, Icon::Error);
    ctx.shell.setStatus("Soundfont " + fileName(path) + " not loaded.");
}

} // namespace qw

#include "commands/Soundfont.h"

#include "commands/Context.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "engine/MidiEngine.h"
#include "engine/SoundfontHost.h"

#include <cstdlib>
#include <filesystem>

namespace qw {

namespace {

/// The file's name without its folder, as the narrow status line has room for; the last name
/// of a path that ends in "/", and the path itself when it has no name at all ("/").
std::string fileName(const std::string& path)
{
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    if (!p.has_filename()) {
        p = p.parent_path();
    }
    const std::string name = p.filename().string();
    return name.empty() ? path : name;
}

/// The soundfont the engine's built-in synthesizer plays with; "" without a synthesizer.
std::string soundfontPlaying(MidiEngine& engine)
{
    SoundfontHost* host = engine.soundfontHost();
    return host != nullptr ? host->soundfont() : std::string();
}

} // namespace

std::string soundfontOfEnvironment()
{
    const char* chosen = std::getenv("QWERTONE_SOUNDFONT");
    return chosen != nullptr ? std::string(chosen) : std::string();
}

std::string chooseSoundfont(Context& ctx)
{
    BrowseRequest request{"Soundfont", {"*.sf2;*.sf3"}, BrowsePurpose::Soundfont, soundfontPlaying(ctx.engine)};
    std::string path = ctx.questions.browseFile(request);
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
    if (const std::string current = soundfontPlaying(ctx.engine); !current.empty()) {
        text += " The program goes on with \"" + current + "\".";
    }
    ctx.questions.message(text, kTitle, Icon::Error);
    ctx.shell.setStatus("Soundfont " + fileName(path) + " not loaded.");
}

void reportRefusedSoundfont(Context& ctx)
{
    SoundfontHost* host = ctx.engine.soundfontHost();
    const RefusedSoundfont refused = host != nullptr ? host->refusedSoundfont() : RefusedSoundfont{};
    if (refused.path.empty()) {
        return;
    }
    std::string text = "Soundfont " + fileName(refused.path) + " not loaded: " + refused.reason + ".";
    if (const std::string playing = host->soundfont(); !playing.empty()) {
        text += " Playing " + fileName(playing) + " instead.";
    }
    ctx.shell.setStatus(text);
}

} // namespace qw

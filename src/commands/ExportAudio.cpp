#include "commands/ExportAudio.h"

#include "commands/Context.h"
#include "model/ProgramState.h"
#include "model/Questions.h"
#include "model/Shell.h"
#include "render/AudioExport.h"

#include <filesystem>
#include <system_error>

namespace qw {

namespace {

/// Whether both names lead to one file: the same file on disk, through links too, or for a
/// file that is not there yet the same place (the song may not have been saved yet).
bool samePlace(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) {
        return true;
    }
    std::error_code eca;
    std::error_code ecb;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, eca), eca);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ecb), ecb);
    return !eca && !ecb && pa == pb;
}

/// A regular file is at `path` already: a folder, a FIFO or a device is no file to replace.
bool fileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

/// Why the sound cannot go into `path`, or "" when it can.
std::string refusedTarget(const std::string& path, const std::string& songFile, const std::string& soundfont)
{
    // The sound would take the place of the song's own file, or be written over by the next Save.
    if (samePlace(path, songFile)) {
        return "that is the song file itself";
    }
    // Nothing could be exported any more, nor played after the next start.
    for (const std::string& used : renderSoundfonts(soundfont)) {
        if (samePlace(path, used)) {
            return "that is the soundfont in use";
        }
    }
    return {};
}

} // namespace

std::string suggestedAudioFile(const std::string& songFile)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(songFile, ec);
    if (ec) {
        path = songFile;
    }
    return path.lexically_normal().replace_extension(".wav").string();
}

std::optional<AudioExportRequest> chooseAudioExport(Context& ctx, const std::string& soundfont)
{
    if (ctx.state.songEvents.count() == 0) {
        ctx.questions.message(kNothingToExport, kTitle, Icon::None);
        return std::nullopt;
    }
    const std::string path = ctx.questions.browseFile(
        {"Export Audio", {"*.wav", "*.flac"}, BrowsePurpose::AudioExport, suggestedAudioFile(ctx.state.songFileName)});
    if (path.empty()) {
        return std::nullopt;
    }
    if (const std::string why = refusedTarget(path, ctx.state.songFileName, soundfont); !why.empty()) {
        ctx.questions.message("The song could not be exported as " + path + ": " + why + ".", kTitle, Icon::Error);
        return std::nullopt;
    }
    if (fileExists(path) &&
        !ctx.questions.askYesNo(path + " already exists. Do you want to replace it?", kTitle, Icon::Warning)) {
        return std::nullopt;
    }
    // Taken now: a take, Open or an edit while the sound renders does not change what is rendered.
    return AudioExportRequest{takeSnapshot(ctx.state), path, ctx.state.trackSwitches.silentChannels()};
}

void reportAudioExport(Context& ctx, const std::string& path, const ExportResult& result)
{
    switch (result.outcome) {
    case ExportOutcome::Done: ctx.shell.setStatus("Exported " + path + "."); break;
    case ExportOutcome::Cancelled: ctx.shell.setStatus("Export cancelled; nothing was written."); break;
    case ExportOutcome::NothingToExport: ctx.questions.message(result.message, kTitle, Icon::None); break;
    case ExportOutcome::Failed: ctx.questions.message(result.message, kTitle, Icon::Error); break;
    }
}

} // namespace qw

#pragma once

#include "model/SongSnapshot.h"

#include <optional>
#include <string>

namespace qw {

struct Context;
struct ExportResult;

/// What File > Export Audio… goes on to render off the window's thread: the song as it stood
/// once the file was chosen, and the file the sound goes into.
struct AudioExportRequest {
    SongSnapshot song;
    std::string path;
    uint16_t silentChannels = 0; ///< the tracks that Mute and Solo keep from being heard
};

/// The file that File > Export Audio… suggests for the song saved as `songFile`: the song's
/// name with ".wav" in the song's folder (the current folder for a bare name).
std::string suggestedAudioFile(const std::string& songFile);

/// File > Export Audio…: an empty song is refused with "There is nothing to export." before the
/// browser opens; then the browser asks for the file ("*.wav" or "*.flac"; a name ending in
/// ".flac" gives FLAC), suggesting suggestedAudioFile(). The song's own file and the soundfont
/// that the sound is made with (`soundfont`, "" for the system's) are refused, and a file that
/// exists already is replaced only when the user agrees. Nothing comes back when there is
/// nothing to render.
std::optional<AudioExportRequest> chooseAudioExport(Context& ctx, const std::string& soundfont);

/// Tells how an export into `path` ended: "Exported PATH." or the cancel in the status line, a
/// failure with its reason in an error message box.
void reportAudioExport(Context& ctx, const std::string& path, const ExportResult& result);

} // namespace qw

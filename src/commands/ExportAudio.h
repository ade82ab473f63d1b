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

/// File > Export Audio…: an empty song is refused with "There is nothing to export." before the
/// browser opens; then the browser asks for the file ("*.wav"; a name ending in ".flac" gives
/// FLAC). The song's own file is refused, and a file that exists already is replaced only when
/// the user agrees. Nothing comes back when there is nothing to render.
std::optional<AudioExportRequest> chooseAudioExport(Context& ctx);

/// Tells how an export into `path` ended: "Exported PATH." or the cancel in the status line, a
/// failure with its reason in an error message box.
void reportAudioExport(Context& ctx, const std::string& path, const ExportResult& result);

} // namespace qw

#pragma once

#include "render/SongRenderer.h"

#include <string>

namespace qw {

inline const std::string kNothingToExport = "There is nothing to export.";

enum class AudioFormat { Wav, Flac };

/// FLAC for a name ending in ".flac" (in any case), WAV for every other name.
AudioFormat audioFormatFor(const std::string& path);

enum class ExportOutcome { Done, NothingToExport, Cancelled, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    /// What to tell the user: kNothingToExport, or why the export failed; empty after Done
    /// and Cancelled.
    std::string message;
    /// Length of the written sound.
    double seconds = 0.0;
};

/// Renders the song as renderSong does into a 16-bit stereo file at options.sampleRate (44.1 kHz
/// unless told otherwise), in the format audioFormatFor(path) names. The file takes its place only
/// when it is complete; after Cancel or a failure nothing is left at `path` or beside it, and an
/// old file there stays as it was. An empty song is refused before anything is done. The
/// temporary files that killed exports left in the folder are removed first (see
/// removeAbandonedTemporaries).
/// Runs on any thread; see RenderOptions for progress and Cancel.
ExportResult exportAudio(const SongSnapshot& song, const std::string& path, const RenderOptions& options = {});

} // namespace qw

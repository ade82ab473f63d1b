#pragma once

#include "smf/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qw {

struct Context;

/// Writes the song as a Standard MIDI File. The old file is replaced only once
/// the new one is complete; on failure it stays as it was, `error` says why and
/// false is returned.
bool saveSong(Context& ctx, const std::string& path, std::string* error = nullptr);

/// Reads a Standard MIDI File into the song, `fillSize` bytes at a time. On a
/// read failure the song, the patches, the tempo and the meter stay as they
/// were, the failure message is shown and false is returned.
bool loadSong(Context& ctx, const std::string& path, std::size_t fillSize = kFileFillSize);

/// loadSong for a song file already in memory.
bool loadSongBytes(Context& ctx, const uint8_t* data, std::size_t size);

} // namespace qw

#pragma once

#include "smf/ByteSource.h"
#include "smf/SmfReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qw {

struct ProgramState;

/// The message with which every song file that cannot be read is refused; a
/// line with the reason follows it.
extern const std::string kNotCompatibleMessage;

/// Writes the song, its patches, tempo and meter as a Standard MIDI File. The old
/// file is replaced only once the new one is complete; on failure it stays as it
/// was, `error` says why and false is returned.
bool writeSongFile(const ProgramState& state, const std::string& path, std::string* error = nullptr);

/// What reading a song file gives: the song, or the reason it was refused.
struct SongFileRead {
    std::optional<SongFileContents> song;
    std::string refusal; ///< empty when the song was read; else the fixed message, a line break and the reason
};

/// The values a file starts from: what it does not set keeps these.
SongFileContents currentSongSettings(const ProgramState& state);

/// Reads a Standard MIDI File, starting from `start`, `fillSize` bytes at a time.
SongFileRead readSongFile(const std::string& path, const SongFileContents& start, std::size_t fillSize = kFileFillSize);
/// readSongFile for a song file already in memory.
SongFileRead readSongBytes(const uint8_t* data, std::size_t size, const SongFileContents& start);

/// Puts a song that was read into the program: its events, patches and tempo,
/// and its meter when the file held one (returns true then).
bool applySongFile(ProgramState& state, const SongFileContents& song);

} // namespace qw

#pragma once

#include "smf/SmfReader.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qw {

struct ProgramState;

/// The reader passes over text events of up to 32767 bytes; a longer name would make a copy
/// that cannot be read back.
constexpr std::size_t kMaxRecoveryNameBytes = 16384;
/// The song's track counts its bytes in 32 bits; with the header, the file name and the time,
/// anything larger is no recovery copy.
constexpr std::size_t kMaxRecoveryBytes = (std::size_t{1} << 32) + 2 * kMaxRecoveryNameBytes + 64;

/// A song read back from a recovery file.
struct RecoveredSong {
    SongFileContents contents; ///< events, patches, tempo and meter, which it always gives
    std::string songFileName;  ///< the file the song belongs to
    std::chrono::sys_seconds time{};
};

/// The song of a recovery file: a Standard MIDI File as a save writes it, whose
/// track begins with a text event naming the file the song belongs to and the
/// time it was written. Any program that reads song files opens it by hand.
std::vector<uint8_t> encodeRecovery(const ProgramState& state, std::chrono::sys_seconds time);

/// Reads the bytes of a recovery file; on failure `problem` says why and
/// nothing is returned.
std::optional<RecoveredSong> decodeRecovery(const std::vector<uint8_t>& bytes, std::string& problem);

} // namespace qw

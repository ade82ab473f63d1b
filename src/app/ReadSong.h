#pragma once

#include <string>

namespace qw {

struct ProgramState;

/// Reads a song file into `state` as File > Open does, without any window: false when the reader
/// refuses it, with the message Open would show in `refusal`.
bool readSongWithoutWindows(const std::string& path, ProgramState& state, std::string& refusal);

} // namespace qw

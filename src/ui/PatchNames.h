#pragma once

#include <array>

namespace qw {

/// The 128 entries of the patch list in General MIDI program order; index = program number.
extern const std::array<const char*, 128> kPatchNames;

} // namespace qw

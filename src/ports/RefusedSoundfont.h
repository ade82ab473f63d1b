#pragma once

#include <string>

namespace qw {

/// A soundfont that the built-in synthesizer was set to open with but could not use, so that
/// another one plays: which, and why. Both empty when the soundfont it was set to open with
/// plays, or when it was set to none.
struct RefusedSoundfont {
    std::string path;
    std::string reason;
    friend bool operator==(const RefusedSoundfont&, const RefusedSoundfont&) = default;
};

} // namespace qw

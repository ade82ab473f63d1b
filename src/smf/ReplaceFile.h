#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qw {

/// Puts `bytes` at `path` by writing a temporary file beside it and renaming it
/// into place, so that an old file at `path` stays whole until the new one is
/// complete. The old file's permission bits carry over; an old file that the
/// user may not write is not replaced. On failure the temporary file is removed,
/// the old file is untouched, `error` (when given) gets a short reason and false
/// is returned. A successful save removes the temporary files older than a
/// minute that earlier saves of `path` left when they were killed part way.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

} // namespace qw

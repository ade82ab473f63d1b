#pragma once

#include <string>

namespace qw {

/// Creates every missing folder of `path`, private to the user (0700) as state folders are.
/// False, with the reason in `error` when given, when one cannot be made or `path` is no
/// folder.
bool makeFolders(const std::string& path, std::string* error = nullptr);

} // namespace qw

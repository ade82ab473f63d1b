#pragma once

#include <string>

namespace qw {

/// The reason given for a FIFO, a device or a socket where a file is read or written.
inline const std::string kNotRegularFile = "it is not a regular file";

/// Opens `path` (links followed) for reading, without ever waiting: a FIFO with no writer or a
/// device would hold a plain open forever, so the file is opened without blocking and kept only
/// when it turns out to be a regular file. Returns the descriptor, close-on-exec and with
/// blocking reads; or -1 with the reason in `why`: the system's when it cannot be opened, "Is a
/// directory" for a folder and kNotRegularFile for anything else.
int openRegularFile(const std::string& path, std::string& why);

} // namespace qw

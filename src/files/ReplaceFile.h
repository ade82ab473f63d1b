#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

/// Puts `bytes` at `path` by writing a temporary file beside it and renaming it
/// into place, so that an old file at `path` stays whole until the new one is
/// complete. The old file's permission bits carry over; an old file that the
/// user may not write is not replaced, nor is anything that is not a regular
/// file (a folder, a FIFO, a device; links followed). On failure the temporary
/// file is removed, also from a folder that was renamed meanwhile (the write
/// then fails), the old file is untouched, `error` (when given) gets a short
/// reason and false is returned.
///
/// The temporary file is named ".<file name>.<eight letters or digits>.tmp" and
/// is locked (flock) while it is written. A successful save removes the
/// temporary files of `path` that writes which ended part way (killed, or the
/// power cut) left: see removeAbandonedTemporaries.
bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

/// Writes the new contents of a file through the open descriptor of the
/// temporary file; false (with a short reason in `error`) abandons it.
using FileContentsWriter = std::function<bool(int fd, std::string& error)>;

/// replaceFile for contents made while they are written: the same temporary
/// file, link handling and permission bits, and nothing left behind when
/// `write` fails. The temporary file is open for reading too, as some
/// encoders read back what they wrote.
bool replaceFileWith(const std::string& path, const FileContentsWriter& write, std::string* error);

/// Removes in `folder` the temporary files, of any file's name, that writes which
/// ended part way left: those older than a minute whose lock no running program
/// holds. Nothing else is touched, nor is anything reported.
void removeAbandonedTemporaries(const std::string& folder);

/// The name of the file whose write a temporary file of that name belongs to
/// (".song.mid.k3j5h2a9.tmp" gives "song.mid"); empty for any other name.
std::string fileOfTemporary(std::string_view name);

/// Removes every temporary file of `path` beside it, whatever its age or lock: for a file
/// whose writers have all ended, as the holder of a lock of its own on that file knows.
void removeTemporariesOf(const std::string& path);

/// From now on every write notes its temporary file in `folder` too (made when
/// missing; empty: no notes): a small file there names it and stays locked
/// until the write ends, so that a later start of the program finds what a
/// killed write left wherever it lies. Writes go on when no note can be made.
void noteTemporaryFilesIn(const std::string& folder);

/// At the start of the program: removes the abandoned temporary files (see
/// removeAbandonedTemporaries) that the notes name, and the notes of writes
/// that have ended.
void removeNotedAbandonedTemporaries();

/// Removes the temporary file of the write of `path` (as it was given, or the
/// file a link leads to) that runs now in this program, from any thread. That
/// write then fails and leaves nothing behind; true when there was a file to
/// remove. For a program that ends while an export still writes.
bool removeTemporaryFileOf(const std::string& path);

} // namespace qw

#include "files/ReplaceFile.h"

#include "files/Folders.h"
#include "files/RegularFile.h"
#include "threads/Mutex.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qw {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

/// Writes all of `bytes`, going on after partial writes and interruptions.
bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A temporary file is named "." + the file's name + "." + eight of these + ".tmp". The program
// that writes it holds a lock (flock) on it until it is complete: a leftover whose lock is free
// belongs to a program that ended part way.
constexpr std::string_view kTempDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTempSuffixLength = 8;
constexpr std::string_view kTempEnding = ".tmp";
// A temporary file this old belongs to a write that was killed, not to one still writing; on a
// file system without locks this alone decides.
constexpr std::time_t kLeftoverSeconds = 60;

/// The directory part of `path` (with its slash, or empty) and the file name.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {std::string(), path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

/// Opens a folder to work in by descriptor, so that a rename of the folder meanwhile does not
/// lose what is in it.
int openFolder(const std::string& dir)
{
    return ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

/// Creates a new file with a name no other file has in `folder`, for the file `base`, and locks
/// it. The mode 0666 lets the umask decide a new file's permissions, as for any new file.
int createTemporary(int folder, const std::string& base, std::string& tempName)
{
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kTempSuffixLength, '0');
        for (char& c : suffix) {
            c = kTempDigits[pick() % kTempDigits.size()];
        }
        tempName = "." + base + "." + suffix + std::string(kTempEnding);
        const int fd = ::openat(folder, tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // A new file: nobody else holds it. A file system without locks leaves the age alone
            // to tell a leftover.
            static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

/// Whether `name` is one that createTemporary gives, for the file name `base` (any name when
/// `base` is empty).
bool isTemporaryName(std::string_view name, const std::string& base)
{
    const std::size_t tail = 1 + kTempSuffixLength + kTempEnding.size();
    if (name.size() < 1 + 1 + tail || name[0] != '.' || name.substr(name.size() - kTempEnding.size()) != kTempEnding ||
        name[name.size() - tail] != '.') {
        return false;
    }
    const std::string_view own = name.substr(1, name.size() - 1 - tail);
    if (!base.empty() && own != base) {
        return false;
    }
    return name.substr(name.size() - tail + 1, kTempSuffixLength).find_first_not_of(kTempDigits) ==
           std::string_view::npos;
}

/// Opens the file `name` in `folder` to look at it (never through a link, never waiting) and
/// keeps it open when it is a regular file; -1 otherwise.
int openLeftover(int folder, const char* name, struct stat& st)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Calls `act` with the name of every temporary file of `base` (of any file when `base` is
/// empty) in `folder`.
template <typename Act> void forEachTemporary(int folder, const std::string& base, Act act)
{
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name, base)) {
            act(entry->d_name);
        }
    }
    ::closedir(listing);
}

/// Removes the temporary file `name` in `folder` when it was abandoned: a regular file older
/// than a minute whose lock nobody holds (a write still running holds it).
void removeIfAbandoned(int folder, const char* name, std::time_t now)
{
    struct stat st {};
    const Descriptor held{openLeftover(folder, name, st)};
    if (held.fd < 0 || now - st.st_mtime <= kLeftoverSeconds) {
        return;
    }
    if (::flock(held.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return;
    }
    // Removed while the lock is held here, so that no writer can be between its look and this.
    ::unlinkat(folder, name, 0);
}

/// Removes the abandoned temporary files in `folder` that belong to `base` (to any file when
/// `base` is empty). Nothing else is touched, nor is anything reported.
void removeLeftovers(int folder, const std::string& base)
{
    const std::time_t now = std::time(nullptr);
    forEachTemporary(folder, base, [&](const char* name) { removeIfAbandoned(folder, name, now); });
}

/// The temporary files that replaceFileWith writes in this program now, so that one can be
/// removed while its write runs.
struct Writing {
    std::string asked; ///< the path the caller gave
    std::string path;  ///< the path that is replaced (links followed)
    int folder;
    std::string tempName;
};
Mutex writingMutex;
std::list<Writing> writing QW_GUARDED_BY(writingMutex);

/// Keeps an entry in `writing` for as long as a write runs.
class WritingEntry {
public:
    WritingEntry(Writing w)
    {
        const MutexLock lock(writingMutex);
        entry_ = writing.insert(writing.end(), std::move(w));
    }
    ~WritingEntry()
    {
        const MutexLock lock(writingMutex);
        writing.erase(entry_);
    }
    WritingEntry(const WritingEntry&) = delete;
    WritingEntry& operator=(const WritingEntry&) = delete;

private:
    std::list<Writing>::iterator entry_;
};

/// Why the folder at `dir` is no longer the one open as `folder`, or "" while it is.
std::string folderChange(const std::string& dir, int folder)
{
    struct stat now {};
    struct stat open {};
    if (::fstat(folder, &open) != 0) {
        return reason(errno);
    }
    const bool there = ::stat(dir.empty() ? "." : dir.c_str(), &now) == 0;
    if (there && now.st_dev == open.st_dev && now.st_ino == open.st_ino) {
        return {};
    }
    // A folder that was removed has no name left at all.
    return open.st_nlink == 0 ? reason(ENOENT) : "its folder was moved or renamed meanwhile";
}

// Where the writes note their temporary files, when a folder is given for it.
Mutex notesMutex;
std::string notesFolder QW_GUARDED_BY(notesMutex);

/// The name that notes are given in the notes folder: ".write.<letters>.tmp".
const std::string kNoteBase = "write";

/// A note naming the temporary file of one write, locked while the write runs, so that a later
/// start finds the leftover of a write that was killed wherever it lies. Best effort: a write
/// whose note cannot be made goes on without one.
class WriteNote {
public:
    WriteNote(int folder, const std::string& tempName)
    {
        std::string notes;
        {
            const MutexLock lock(notesMutex);
            notes = notesFolder;
        }
        char* where = ::realpath(("/proc/self/fd/" + std::to_string(folder)).c_str(), nullptr);
        if (notes.empty() || where == nullptr || !makeFolders(notes)) {
            std::free(where);
            return;
        }
        const std::string named = std::string(where) + "/" + tempName;
        std::free(where);
        notes_ = openFolder(notes);
        if (notes_ < 0) {
            return;
        }
        const int fd = createTemporary(notes_, kNoteBase, name_);
        if (fd < 0) {
            return;
        }
        fd_ = fd;
        if (::write(fd_, named.data(), named.size()) != static_cast<ssize_t>(named.size())) {
            ::unlinkat(notes_, name_.c_str(), 0);
        }
    }
    ~WriteNote()
    {
        if (fd_ >= 0) {
            ::unlinkat(notes_, name_.c_str(), 0);
            ::close(fd_);
        }
        if (notes_ >= 0) {
            ::close(notes_);
        }
    }
    WriteNote(const WriteNote&) = delete;
    WriteNote& operator=(const WriteNote&) = delete;

private:
    int notes_ = -1;
    int fd_ = -1;
    std::string name_;
};

/// For a note in `notes` whose writer has gone: removes the temporary file it names once that is
/// abandoned, then the note when the file is gone.
void settleNote(int notes, const char* name, std::time_t now)
{
    struct stat st {};
    const Descriptor note{openLeftover(notes, name, st)};
    if (note.fd < 0 || ::flock(note.fd, LOCK_EX | LOCK_NB) != 0) {
        return; // its write runs, or nobody can tell
    }
    char text[4096];
    const ssize_t got = ::read(note.fd, text, sizeof text);
    if (got > 0 && static_cast<std::size_t>(got) < sizeof text) {
        const auto [dir, temp] = splitPath(std::string(text, static_cast<std::size_t>(got)));
        const Descriptor folder{openFolder(dir)};
        if (folder.fd >= 0 && isTemporaryName(temp, {})) {
            removeIfAbandoned(folder.fd, temp.c_str(), now);
            struct stat left {};
            if (::fstatat(folder.fd, temp.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) {
                return; // younger than a minute: for a later start
            }
        }
    }
    ::unlinkat(notes, name, 0);
}

} // namespace

bool replaceFileWith(const std::string& linkOrPath, const FileContentsWriter& write, std::string* error)
{
    const auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    // A file reached through a symbolic link is replaced where it lies, so
    // that the link stays a link.
    std::string path = linkOrPath;
    struct stat link {};
    if (::lstat(linkOrPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(linkOrPath.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // Said at once, also for a path ending in a slash, which the rename
        // would report less clearly. A FIFO or a device (/dev/null, say) is
        // never replaced by a file, nor is anything created beside it.
        return fail(S_ISDIR(old.st_mode) ? reason(EISDIR) : kNotRegularFile);
    }
    const auto [dir, base] = splitPath(path);
    const Descriptor folder{openFolder(dir)};
    if (folder.fd < 0) {
        return fail(reason(errno));
    }
    std::string tempName;
    const Descriptor temp{createTemporary(folder.fd, base, tempName)};
    if (temp.fd < 0) {
        return fail(reason(errno));
    }
    const WritingEntry entry({linkOrPath, path, folder.fd, tempName});
    const WriteNote note(folder.fd, tempName);
    const auto abandon = [&](std::string why) {
        ::unlinkat(folder.fd, tempName.c_str(), 0);
        return fail(std::move(why));
    };
    if (exists) {
        // Best effort: some file systems have no permission bits to set, and
        // the file is worth more than its mode.
        static_cast<void>(::fchmod(temp.fd, old.st_mode & 07777));
    }
    std::string why;
    if (!write(temp.fd, why)) {
        return abandon(why);
    }
    if (::fsync(temp.fd) != 0) {
        return abandon(reason(errno));
    }
    // A file the user may not write stays safe from a save, although the
    // folder would let the rename replace it.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        return abandon(reason(errno));
    }
    // The file goes where it was asked for or nowhere: into a folder renamed meanwhile it would
    // land under a name nobody asked for.
    if (std::string change = folderChange(dir, folder.fd); !change.empty()) {
        return abandon(std::move(change));
    }
    // The lock ends with the rename: the descriptor is closed right after it.
    if (::renameat(folder.fd, tempName.c_str(), folder.fd, base.c_str()) != 0) {
        return abandon(reason(errno));
    }
    removeLeftovers(folder.fd, base);
    return true;
}

bool replaceFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    return replaceFileWith(
        path,
        [&bytes](int fd, std::string& why) {
            if (!writeAll(fd, bytes)) {
                why = reason(errno);
                return false;
            }
            return true;
        },
        error);
}

void removeAbandonedTemporaries(const std::string& folder)
{
    const Descriptor open{openFolder(folder)};
    if (open.fd >= 0) {
        removeLeftovers(open.fd, {});
    }
}

void noteTemporaryFilesIn(const std::string& folder)
{
    const MutexLock lock(notesMutex);
    notesFolder = folder;
}

void removeNotedAbandonedTemporaries()
{
    std::string notes;
    {
        const MutexLock lock(notesMutex);
        notes = notesFolder;
    }
    const Descriptor folder{notes.empty() ? -1 : openFolder(notes)};
    if (folder.fd >= 0) {
        const std::time_t now = std::time(nullptr);
        forEachTemporary(folder.fd, kNoteBase, [&](const char* name) { settleNote(folder.fd, name, now); });
    }
}

std::string fileOfTemporary(std::string_view name)
{
    if (!isTemporaryName(name, {})) {
        return {};
    }
    return std::string(name.substr(1, name.size() - 2 - kTempSuffixLength - kTempEnding.size()));
}

void removeTemporariesOf(const std::string& path)
{
    const auto [dir, base] = splitPath(path);
    const Descriptor folder{base.empty() ? -1 : openFolder(dir)};
    if (folder.fd >= 0) {
        forEachTemporary(folder.fd, base, [&](const char* name) { ::unlinkat(folder.fd, name, 0); });
    }
}

bool removeTemporaryFileOf(const std::string& path)
{
    bool removed = false;
    const MutexLock lock(writingMutex);
    for (const Writing& w : writing) {
        if (w.asked == path || w.path == path) {
            removed = ::unlinkat(w.folder, w.tempName.c_str(), 0) == 0 || removed;
        }
    }
    return removed;
}

} // namespace qw

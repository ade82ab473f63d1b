#include "files/RecoveryFile.h"

#include "files/Folders.h"
#include "files/RegularFile.h"
#include "files/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <random>
#include <set>
#include <sys/file.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace qw {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

/// Makes a rename inside the folder last through a power cut; a failure here
/// leaves a complete file, so it is not reported.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

/// The whole file, of at most `maxBytes`.
RecoveryFile::Contents readWholeFile(const std::string& path, std::size_t maxBytes)
{
    using Found = RecoveryFile::Contents::Found;
    RecoveryFile::Contents out;
    const auto unreadable = [&out](std::string problem) {
        out.found = Found::Unreadable;
        out.problem = std::move(problem);
        out.bytes.clear();
        return out;
    };
    // A FIFO or a device in the copy's place would hold the start of the program forever.
    std::string why;
    const int fd = openRegularFile(path, why);
    if (fd < 0) {
        return unreadable(why == kNotRegularFile ? why : "it cannot be read (" + why + ")");
    }
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return unreadable("it cannot be read (" + reason(errno) + ")");
        }
        if (got == 0) {
            out.found = Found::Bytes;
            return out;
        }
        out.bytes.insert(out.bytes.end(), buffer, buffer + got);
        if (out.bytes.size() > maxBytes) {
            out.found = Found::TooLarge;
            out.bytes.clear();
            return out;
        }
    }
}

/// Renames the file at `path` to the first free name of path.damaged,
/// path.damaged-2, ... without ever replacing a file; returns the new name, or
/// an empty text with the reason in `error`.
std::string renameAside(const std::string& path, std::string& error)
{
    for (int n = 1; n <= 1000; ++n) {
        const std::string target = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            error = reason(errno);
            return {};
        }
        // A file system that cannot refuse to replace: look first.
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            continue;
        }
        if (::rename(path.c_str(), target.c_str()) == 0) {
            return target;
        }
        error = reason(errno);
        return {};
    }
    error = reason(EEXIST);
    return {};
}

constexpr std::string_view kCopyBase = "recovery";
constexpr std::string_view kCopyEnd = ".mid";
constexpr std::string_view kLockEnd = ".lock";

/// The lock file of the copy at `copyPath`: its name with ".lock" for ".mid".
std::string lockPathOf(const std::string& copyPath)
{
    return copyPath.substr(0, copyPath.size() - kCopyEnd.size()) + std::string(kLockEnd);
}

/// A copy's name no other program uses: the process id, which no running program shares,
/// and random letters, which set it apart from the copies of ended programs with that id.
std::string newCopyName()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string letters;
    for (int i = 0; i < 8; ++i) {
        letters += kLetters[random() % (sizeof kLetters - 1)];
    }
    return std::string(kCopyBase) + "-" + std::to_string(::getpid()) + "-" + letters + std::string(kCopyEnd);
}

/// The name of the copy that a name in the recovery folder belongs to ("recovery.mid" or
/// "recovery-ID.mid", for the copy itself, its lock file and its temporary files), or empty.
std::string copyNameOf(std::string_view name)
{
    // The temporary files of a copy's writes are named after it, as replaceFile names them.
    const std::string written = fileOfTemporary(name);
    if (!written.empty()) {
        if (!std::string_view(written).ends_with(kCopyEnd)) {
            return {};
        }
        name = written;
        name.remove_suffix(kCopyEnd.size());
    } else if (name.ends_with(kLockEnd)) {
        name.remove_suffix(kLockEnd.size());
    } else if (name.ends_with(kCopyEnd)) {
        name.remove_suffix(kCopyEnd.size());
    } else {
        return {};
    }
    if (name.ends_with(kCopyEnd)) {
        name.remove_suffix(kCopyEnd.size());
    }
    const bool own = name.size() > kCopyBase.size() + 1 && name.starts_with(kCopyBase) &&
                     name[kCopyBase.size()] == '-' && name.find('/') == std::string_view::npos;
    if (name != kCopyBase && !own) {
        return {};
    }
    return std::string(name) + std::string(kCopyEnd);
}

} // namespace

std::string recoveryFolder()
{
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir = home != nullptr ? home : "";
        if (homeDir.empty()) {
            struct passwd pw {};
            struct passwd* found = nullptr;
            char buf[4096];
            if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
                found->pw_dir != nullptr) {
                homeDir = found->pw_dir;
            }
        }
        if (homeDir.empty()) {
            return {};
        }
        base = homeDir + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base + "/qwertone";
}

RecoveryLock::~RecoveryLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

RecoveryLock::RecoveryLock(RecoveryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_))
{
}

RecoveryLock& RecoveryLock::operator=(RecoveryLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

RecoveryLock RecoveryLock::tryLock(const std::string& path, bool createNew, std::string* error)
{
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (createNew ? O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        if (error != nullptr) {
            *error = reason(errno);
        }
        return {};
    }
    RecoveryLock lock(fd, path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error != nullptr) {
            *error = reason(errno);
        }
        return {};
    }
    // The program that held it may have removed the file before it let go: the lock is then on a
    // file nobody finds any more.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
        if (error != nullptr) {
            *error = reason(ENOENT);
        }
        return {};
    }
    return lock;
}

void RecoveryLock::removeAndRelease()
{
    if (fd_ >= 0) {
        // Removed while still held: whoever takes the lock next sees that the file is gone.
        ::unlink(path_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

RecoveryFile::RecoveryFile(std::string folder)
    : folder_(std::move(folder)), path_(folder_.empty() ? std::string() : folder_ + "/" + newCopyName())
{
}

RecoveryFile::RecoveryFile(std::string folder, std::string path, RecoveryLock lock)
    : folder_(std::move(folder)), path_(std::move(path)), lock_(std::move(lock))
{
}

RecoveryFile::~RecoveryFile() { release(); }

RecoveryFile& RecoveryFile::operator=(RecoveryFile&& other) noexcept
{
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        path_ = std::move(other.path_);
        lock_ = std::move(other.lock_);
    }
    return *this;
}

void RecoveryFile::release()
{
    if (!lock_.held()) {
        return;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) {
        lock_.removeAndRelease();
    } else {
        // The copy stays for the next start, which finds its lock free.
        lock_ = RecoveryLock();
    }
}

bool RecoveryFile::write(const std::vector<uint8_t>& bytes, std::string* error)
{
    const auto fail = [error](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (folder_.empty()) {
        return fail("no home folder is known to keep it in");
    }
    if (!makeFolders(folder_, error)) {
        return false;
    }
    // The lock comes before the copy, so that no start ever finds the copy of a running program
    // without its lock.
    if (!lock_.held()) {
        std::string lockError;
        lock_ = RecoveryLock::tryLock(lockPathOf(path_), true, &lockError);
        if (!lock_.held()) {
            return fail("its lock file " + lockPathOf(path_) + " could not be made (" + lockError + ")");
        }
    }
    if (!replaceFile(path_, bytes, error)) {
        return false;
    }
    syncFolder(folder_);
    return true;
}

RecoveryFile::Contents RecoveryFile::read(std::size_t maxBytes)
{
    if (folder_.empty()) {
        return {};
    }
    removeTemporariesOf(path_);
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // No recovery file, or no folder: nothing to offer. Any other failure
        // is reported by the read below.
        return {};
    }
    return readWholeFile(path_, maxBytes);
}

std::string RecoveryFile::moveAside(std::string& error) { return renameAside(path_, error); }

bool RecoveryFile::remove(std::string* error)
{
    if (path_.empty() || ::unlink(path_.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    if (error != nullptr) {
        *error = reason(errno);
    }
    return false;
}

std::vector<RecoveryFile> orphanedRecoveryFiles(const std::string& folder)
{
    std::vector<RecoveryFile> found;
    if (folder.empty()) {
        return found;
    }
    std::set<std::string> copies;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (std::string name = copyNameOf(entry.path().filename().string()); !name.empty()) {
            copies.insert(std::move(name));
        }
    }
    std::vector<std::pair<std::filesystem::file_time_type, RecoveryFile>> orphans;
    for (const std::string& name : copies) {
        const std::string path = folder + "/" + name;
        RecoveryLock lock = RecoveryLock::tryLock(lockPathOf(path), false);
        if (!lock.held()) {
            // Its program runs (or the lock file cannot be made, and nothing is touched).
            continue;
        }
        removeTemporariesOf(path);
        const auto time = std::filesystem::last_write_time(path, ec);
        if (ec) {
            // Nothing left to offer: the lock file goes too.
            lock.removeAndRelease();
            continue;
        }
        orphans.emplace_back(time, RecoveryFile(folder, path, std::move(lock)));
    }
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& orphan : orphans) {
        found.push_back(std::move(orphan.second));
    }
    return found;
}

} // namespace qw

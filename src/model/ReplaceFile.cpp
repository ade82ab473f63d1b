#include "model/ReplaceFile.h"

#include "model/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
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

// A temporary file is named "." + the song's file name + "." + eight of these + ".tmp".
constexpr std::string_view kTempDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kTempSuffixLength = 8;
constexpr std::string_view kTempEnding = ".tmp";
// A temporary file this old belongs to a save that was killed, not to one still writing.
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

/// Creates a new file with a name no other file has, in the directory of `path`.
/// The mode 0666 lets the umask decide a new song's permissions, as for any new file.
int createTemporary(const std::string& path, std::string& tempPath)
{
    const auto [dir, base] = splitPath(path);
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kTempSuffixLength, '0');
        for (char& c : suffix) {
            c = kTempDigits[pick() % kTempDigits.size()];
        }
        tempPath = dir + "." + base + "." + suffix + std::string(kTempEnding);
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

/// Whether `name` is one that createTemporary gives for the file name `base`.
bool isTemporaryName(std::string_view name, const std::string& base)
{
    const std::size_t prefix = 1 + base.size() + 1;
    if (name.size() != prefix + kTempSuffixLength + kTempEnding.size() || name[0] != '.' ||
        name.substr(1, base.size()) != base || name[prefix - 1] != '.' ||
        name.substr(prefix + kTempSuffixLength) != kTempEnding) {
        return false;
    }
    return name.substr(prefix, kTempSuffixLength).find_first_not_of(kTempDigits) == std::string_view::npos;
}

/// Removes the temporary files that saves of `path` killed part way left beside
/// it, once they are older than a minute; younger ones may belong to a save
/// still running. Nothing else is touched, nor is anything reported: the song
/// itself is saved already.
void removeLeftovers(const std::string& path)
{
    const auto [dir, base] = splitPath(path);
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (listing == nullptr) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        struct stat st {};
        if (isTemporaryName(entry->d_name, base) &&
            ::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtime > kLeftoverSeconds) {
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

} // namespace

bool replaceFileWith(const std::string& linkOrPath, const FileContentsWriter& write, std::string* error)
{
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
        if (error != nullptr) {
            *error = S_ISDIR(old.st_mode) ? reason(EISDIR) : kNotRegularFile;
        }
        return false;
    }
    std::string tempPath;
    const int fd = createTemporary(path, tempPath);
    if (fd < 0) {
        if (error != nullptr) {
            *error = reason(errno);
        }
        return false;
    }
    if (exists) {
        // Best effort: some file systems have no permission bits to set, and
        // the song is worth more than its mode.
        static_cast<void>(::fchmod(fd, old.st_mode & 07777));
    }
    std::string why;
    if (!write(fd, why)) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    int err = 0;
    if (::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    // A song file the user may not write stays safe from a save, although the
    // folder would let the rename replace it.
    if (err == 0 && exists && ::access(path.c_str(), W_OK) != 0) {
        err = errno;
    }
    if (err == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(tempPath.c_str());
        if (error != nullptr) {
            *error = reason(err);
        }
        return false;
    }
    removeLeftovers(path);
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

} // namespace qw

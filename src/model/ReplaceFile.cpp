#include "model/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

/// Creates a new file with a name no other file has, in the directory of `path`.
/// The mode 0666 lets the umask decide a new song's permissions, as for any new file.
int createTemporary(const std::string& path, std::string& tempPath)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string suffix(8, '0');
        for (char& c : suffix) {
            c = kDigits[pick() % 36];
        }
        tempPath = dir + "." + base + "." + suffix + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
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
    if (exists && S_ISDIR(old.st_mode)) {
        // Said at once, also for a path ending in a slash, which the rename
        // would report less clearly.
        if (error != nullptr) {
            *error = reason(EISDIR);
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
    if (exists && S_ISREG(old.st_mode)) {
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

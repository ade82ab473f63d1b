#include "files/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qw {

namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

} // namespace

int openRegularFile(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = reason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = st.st_mode == 0 ? reason(errno) : S_ISDIR(st.st_mode) ? reason(EISDIR) : kNotRegularFile;
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait on the flag, but some file systems honour it.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) {
        static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    }
    return fd;
}

} // namespace qw

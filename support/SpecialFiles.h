#pragma once

// FIFOs and devices where the program expects files, and a watch that a read of a FIFO never
// waits for a writer that does not come.

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qw::test {

/// Makes a FIFO at `path`; false when it cannot be made.
inline bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

/// A device to save onto: a null device made at `path` when this user may make one (root may,
/// and would replace /dev/null itself if a save went wrong), else /dev/null, which no other user
/// can replace.
inline std::string nullDeviceAt(const std::string& path)
{
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : "/dev/null";
}

/// Whether a character device stands at `path` (links followed).
inline bool isDevice(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

/// Whether a FIFO (and not a file put in its place) stands at `path`.
inline bool isFifo(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

/// Runs `work` on a thread of its own and gives it ten seconds. When it is still busy then, it
/// is taken to be waiting for a writer of the FIFO at `fifo`: a writer comes and goes at once,
/// as often as needed for the work to end, so that the test goes on, and false is returned.
inline bool endsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& work)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    done.get();
    return false;
}

} // namespace qw::test

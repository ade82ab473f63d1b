#pragma once

// Small song files made by hand, and a temporary directory for the file tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <iterator>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qw::test {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

/// A chunk with a four-character tag and a length that matches its data.
inline Bytes chunk(const char* tag, const Bytes& data)
{
    const auto n = static_cast<uint32_t>(data.size());
    Bytes out{uint8_t(tag[0]),  uint8_t(tag[1]),  uint8_t(tag[2]), uint8_t(tag[3]),
              uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

/// A header chunk of format `format`, `tracks` track chunks and `division`.
inline Bytes header(int format, int tracks, uint16_t division)
{
    return chunk("MThd", {0x00, uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks), uint8_t(division >> 8),
                          uint8_t(division)});
}

/// A one-track header of 500 ticks per quarter note: at the tempo a file has
/// until it sets one (half a second per quarter), one tick is one millisecond.
inline Bytes header() { return header(1, 1, 500); }

inline Bytes track(const Bytes& data) { return chunk("MTrk", data); }

inline Bytes readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Sets the modification time of `path` (a link itself, not its target) to `seconds` ago.
inline bool makeOlder(const std::filesystem::path& path, int seconds)
{
    const timespec then{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

/// Runs `work` as a user whom only the permission bits let write a file. Run
/// as that user directly; run as root, who may write any file whatever its
/// bits say, in a child process that has become "nobody" and owns `dir` and
/// everything in it. Returns what `work` returned, which is all that comes back
/// from the child: `work` must not use the test's own checks.
inline std::string asOrdinaryUser(const std::filesystem::path& dir, const std::function<std::string()>& work)
{
    if (geteuid() != 0) {
        return work();
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return "there is no user nobody";
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    if (lchown(dir.c_str(), uid, gid) != 0) {
        return "cannot give the folder to nobody";
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (lchown(entry.path().c_str(), uid, gid) != 0) {
            return "cannot give " + entry.path().string() + " to nobody";
        }
    }
    int channel[2];
    if (pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const bool becameNobody = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
        const std::string said = becameNobody ? work() : "could not become nobody";
        const char* data = said.data();
        std::size_t left = said.size();
        while (left > 0) {
            const ssize_t n = write(channel[1], data, left);
            if (n <= 0) {
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string said;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the child did not end normally";
    }
    return said;
}

/// A fresh directory that is removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "qwertone-smf-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = templ;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    /// Names of the entries in the directory, to see that nothing was left behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path dir_;
};

} // namespace qw::test

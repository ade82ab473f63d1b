// The temporary files of a replaced file: locked while they are written, removed by the program
// that writes them when it must, and by any later one once their writer has gone.

#include "files/ReplaceFile.h"

#include "smf/SmfTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qw {
namespace {

using test::TempDir;

/// The names in `dir` that start with a dot: the temporary files.
std::vector<std::string> temporaries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with(".")) {
            names.push_back(e.path().filename().string());
        }
    }
    return names;
}

/// Holds the lock of the file at `path`, as the program that writes it does.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

TEST(ReplaceFile, LeftoversGoOnlyOnceTheirWriterHasGoneAndAMinuteHasPassed)
{
    TempDir dir;
    const std::string abandoned = ".take.wav.abc12345.tmp";
    const std::string stillWritten = ".song.mid.def12345.tmp"; // by a program that still runs
    const std::string young = ".take.wav.young123.tmp";        // maybe by one that just began
    const std::string notOurs = "take.wav.abc12345.tmp";
    for (const std::string& name : {abandoned, stillWritten, young, notOurs}) {
        test::writeFileBytes(dir.path(name), {9});
        ASSERT_TRUE(test::makeOlder(dir.path(name), name == young ? 10 : 120)) << name;
    }
    auto lock = std::make_unique<HeldLock>(dir.path(stillWritten));

    // A save of the same name, and a look through the whole folder, as an export does.
    ASSERT_TRUE(replaceFile(dir.path("song.mid"), {1, 2}, nullptr));
    removeAbandonedTemporaries(dir.path(""));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{stillWritten, young, "song.mid", notOurs}));

    lock.reset();
    ASSERT_TRUE(replaceFile(dir.path("song.mid"), {1, 2}, nullptr));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{young, "song.mid", notOurs}));
}

TEST(ReplaceFile, TheTemporaryFileIsLockedWhileWrittenAndItsProgramMayRemoveItThen)
{
    TempDir dir;
    const std::string path = dir.path("take.wav");
    test::writeFileBytes(path, {7});
    std::string error;
    const bool written = replaceFileWith(
        path,
        [&](int fd, std::string&) {
            EXPECT_EQ(::write(fd, "sound", 5), 5);
            const std::vector<std::string> temp = temporaries(dir.dir());
            EXPECT_EQ(temp.size(), 1u);
            const int other = ::open(dir.path(temp.at(0)).c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
            EXPECT_EQ(errno, EWOULDBLOCK);
            ::close(other);
            EXPECT_TRUE(removeTemporaryFileOf(path));
            EXPECT_TRUE(temporaries(dir.dir()).empty());
            return true;
        },
        &error);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(removeTemporaryFileOf(path)) << "no write of it runs now";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(test::readFileBytes(path), test::Bytes{7});
}

TEST(ReplaceFile, AFolderRenamedDuringTheWriteKeepsNothingOfIt)
{
    TempDir dir;
    std::filesystem::create_directory(dir.dir() / "songs");
    std::string error;
    const bool written = replaceFileWith(
        dir.path("songs/take.wav"),
        [&](int fd, std::string&) {
            std::filesystem::rename(dir.dir() / "songs", dir.dir() / "renamed");
            return ::write(fd, "sound", 5) == 5;
        },
        &error);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "its folder was moved or renamed meanwhile");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"renamed"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir() / "renamed"));
}

TEST(ReplaceFile, AStartFindsWhatAKilledWriteLeftWhereverItWasWritten)
{
    TempDir dir;
    std::filesystem::create_directory(dir.dir() / "songs");
    const std::string notes = dir.path("state/writing");
    noteTemporaryFilesIn(notes);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        // A write that stops half way, and waits to be killed.
        replaceFileWith(
            dir.path("songs/take.wav"),
            [&ready](int fd, std::string&) {
                const bool wrote = ::write(fd, "sound", 5) == 5;
                static_cast<void>(::write(ready[1], wrote ? "w" : "-", 1));
                ::pause();
                return false;
            },
            nullptr);
        ::_exit(0);
    }
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(said, 'w');
    const std::vector<std::string> left = temporaries(dir.dir() / "songs");
    ASSERT_EQ(left.size(), 1u);
    const std::string temp = dir.path("songs/" + left[0]);
    ASSERT_TRUE(test::makeOlder(temp, 120));
    ASSERT_EQ(temporaries(notes).size(), 1u);

    // Its writer runs: nothing goes.
    removeNotedAbandonedTemporaries();
    EXPECT_TRUE(std::filesystem::exists(temp));
    EXPECT_EQ(temporaries(notes).size(), 1u);

    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    removeNotedAbandonedTemporaries();
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir() / "songs"));
    EXPECT_TRUE(std::filesystem::is_empty(notes));

    // A write that ends leaves no note.
    ASSERT_TRUE(replaceFile(dir.path("songs/song.mid"), {1}, nullptr));
    EXPECT_TRUE(std::filesystem::is_empty(notes));
    noteTemporaryFilesIn({});
}

TEST(ReplaceFile, TheNameOfATemporaryFileTellsWhoseWriteItIsAndNothingElseDoes)
{
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {".song.mid.k3j5h2a9.tmp", "song.mid"},
        {".recovery-12-ab.mid.00000000.tmp", "recovery-12-ab.mid"},
        {"..hidden.k3j5h2a9.tmp", ".hidden"},
        {".song.mid.k3j5h2a.tmp", ""},   // seven letters
        {".song.mid.K3J5H2A9.tmp", ""},  // capitals are never written
        {".song.mid.k3j5h2a9.temp", ""}, // another ending
        {"song.mid.k3j5h2a9.tmp", ""},   // no leading dot
        {"..k3j5h2a9.tmp", ""},          // no file name
        {"song.mid", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileOfTemporary(c.name), c.file) << c.name;
    }
    // What replaceFile leaves on the way is named so.
    TempDir dir;
    const std::string path = dir.path("song.mid");
    std::string named;
    ASSERT_TRUE(replaceFileWith(
        path,
        [&](int, std::string&) {
            for (const auto& e : std::filesystem::directory_iterator(dir.path(""))) {
                named = fileOfTemporary(e.path().filename().string());
            }
            return true;
        },
        nullptr));
    EXPECT_EQ(named, "song.mid");
}

} // namespace
} // namespace qw

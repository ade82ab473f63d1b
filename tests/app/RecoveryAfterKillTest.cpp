// The built program, with its windows offscreen and a stand-in user loaded into it,
// killed while a changed song is open: the saved file stays whole, and the next start
// brings the changes back.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/RecoveryFile.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qw {
namespace {

using test::Bytes;
using test::TempDir;
using namespace std::chrono_literals;

const std::vector<SongEvent> kSong{{0, packMessage(0x90, 60, 100)},
                                   {400, packMessage(0x80, 60, 0)},
                                   {1600, packMessage(0x99, 36, 100)},
                                   {1800, packMessage(0x89, 36, 0)}};

class KilledProgram : public ::testing::Test {
protected:
    TempDir dir;
    std::string program;
    std::string plugins;
    std::string stateHome = dir.path("state");
    std::string folder = stateHome + "/qwertone";

    void SetUp() override
    {
#if defined(QWERTONE_PROGRAM) && defined(QWERTONE_TEST_PLUGINS)
        program = QWERTONE_PROGRAM;
        plugins = QWERTONE_TEST_PLUGINS;
#else
        GTEST_SKIP() << "the program is not built";
#endif
    }

    /// Starts the program with the stand-in user doing `mode`; its output goes to
    /// files named after the mode.
    pid_t start(const std::string& mode, const std::vector<std::string>& args)
    {
        std::vector<std::string> env = test::environmentWithout(
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_STATE_HOME=", "QT_PLUGIN_PATH=",
             "QT_QPA_GENERIC_PLUGINS=", "QWERTONE_RECOVERY_INTERVAL_MS=", "JACK_NO_START_SERVER="});
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_STATE_HOME=" + stateHome);
        env.push_back("QT_PLUGIN_PATH=" + plugins);
        env.push_back("QT_QPA_GENERIC_PLUGINS=qwertonedriver:" + mode);
        // A copy every 50 ms instead of every 30 seconds.
        env.push_back("QWERTONE_RECOVERY_INTERVAL_MS=50");
        // The engine's outputs start no sound server of their own: the test plays nothing.
        env.push_back("JACK_NO_START_SERVER=1");
        const std::string out = dir.path(mode + ".out"), err = dir.path(mode + ".err");
        return test::startProgram(program, args, std::move(env), out, err);
    }

    /// The exit status, 128 + the signal that ended it, or -1 when it ran a minute
    /// (it is killed then).
    static int wait(pid_t pid)
    {
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }

    std::string output(const std::string& name) const
    {
        const Bytes bytes = test::readFileBytes(dir.path(name));
        return std::string(bytes.begin(), bytes.end());
    }
};

/// Waits up to 30 seconds for a file named `name` to be moved into the watched folder.
bool movedIn(int watch, const std::string& name)
{
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 1000) != 1) {
            continue;
        }
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && name == e->name) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

TEST_F(KilledProgram, KeepsTheSavedFileAndTheNextStartBringsTheChangesBack)
{
    const std::string song = dir.path("song.mid");
    {
        ProgramState state;
        state.quarterMs = 8 * 50;
        state.stepsPerMeasure = 32;
        state.patches[0] = 5;
        for (const SongEvent& e : kSong) {
            state.songEvents.push(e);
        }
        ASSERT_TRUE(writeSongFile(state, song));
    }
    const Bytes saved = test::readFileBytes(song);
    std::filesystem::create_directories(folder);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);

    // The song from the command line, a new patch for track 1, and the kill once
    // the copy is written.
    const pid_t first = start("change", {song});
    const bool written = movedIn(watch, RecoveryFile::kFileName);
    close(watch);
    kill(first, SIGKILL);
    EXPECT_EQ(wait(first), 128 + SIGKILL);
    ASSERT_TRUE(written) << output("change.out") << output("change.err");
    EXPECT_NE(output("change.out").find("changed\n"), std::string::npos);
    EXPECT_EQ(test::readFileBytes(song), saved);
    {
        RecoveryCheck copy = RecoveryFile(folder).check();
        ASSERT_EQ(copy.found, RecoveryCheck::Found::Song);
        EXPECT_EQ(copy.song.songFileName, song);
        EXPECT_EQ(copy.song.contents.patches[0], 40);
        EXPECT_EQ(copy.song.contents.events, kSong);
    }

    // The next start: Yes, then File > Save and closing the window.
    const pid_t second = start("restore", {});
    EXPECT_EQ(wait(second), 0) << output("restore.out") << output("restore.err");
    const std::string said = output("restore.out");
    EXPECT_NE(said.find("box: Changes to " + song + " were not saved when the program last ended."), std::string::npos)
        << said;
    EXPECT_NE(said.find("title qwertone: " + song + "*\nsaved\n"), std::string::npos) << said;
    const SongFileRead back = readSongFile(song, SongFileContents{});
    ASSERT_TRUE(back.song.has_value());
    EXPECT_EQ(back.song->patches[0], 40);
    EXPECT_EQ(back.song->events, kSong);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + RecoveryFile::kFileName)) << "the save removed the copy";
}

} // namespace
} // namespace qw

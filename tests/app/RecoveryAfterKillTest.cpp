// The built program, with its windows offscreen and a stand-in user loaded into it,
// killed while a changed song is open: the saved file stays whole, and the next start
// brings the changes back.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "commands/Recovery.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"
#include "support/ChildProgram.h"
#include "support/Sound.h"

#include <gtest/gtest.h>

#ifdef QWERTONE_TEST_XCB
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <optional>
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
    /// The window system the program shows its windows on.
    std::string platform = "offscreen";
    /// More of the program's environment, "NAME=value" each.
    std::vector<std::string> extraEnv;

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
    /// files named `label` (the mode when empty).
    pid_t start(const std::string& mode, const std::vector<std::string>& args, std::string label = {})
    {
        std::vector<std::string> env = test::environmentWithout(
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_STATE_HOME=", "QT_PLUGIN_PATH=", "QWERTONE_SOUNDFONT=",
             "QT_QPA_GENERIC_PLUGINS=", "QWERTONE_RECOVERY_INTERVAL_MS=", "JACK_NO_START_SERVER="});
        env.push_back("QT_QPA_PLATFORM=" + platform);
        env.push_back("XDG_STATE_HOME=" + stateHome);
        env.push_back("QT_PLUGIN_PATH=" + plugins);
        env.push_back("QT_QPA_GENERIC_PLUGINS=qwertonedriver:" + mode);
        // A copy every 50 ms instead of every 30 seconds.
        env.push_back("QWERTONE_RECOVERY_INTERVAL_MS=50");
        // The engine's outputs start no sound server of their own: the test plays nothing.
        env.push_back("JACK_NO_START_SERVER=1");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        if (label.empty()) {
            label = mode;
        }
        const std::string out = dir.path(label + ".out"), err = dir.path(label + ".err");
        return test::startProgram(program, args, std::move(env), out, err);
    }

    /// The status as waitpid gives it, or nothing when it ran a minute (it is killed then).
    static std::optional<int> waitStatus(pid_t pid)
    {
        int status = 0;
        for (int i = 0; i < 600; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return status;
            }
            std::this_thread::sleep_for(100ms);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    /// The exit status, 128 + the signal that ended it, or -1 when it ran a minute
    /// (it is killed then).
    static int wait(pid_t pid)
    {
        const std::optional<int> status = waitStatus(pid);
        if (!status) {
            return -1;
        }
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    /// Waits up to a minute for `line` in the standard output of the program started as `label`.
    bool said(const std::string& label, const std::string& line) const
    {
        for (int i = 0; i < 600; ++i) {
            if (output(label + ".out").find(line + "\n") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string output(const std::string& name) const
    {
        const Bytes bytes = test::readFileBytes(dir.path(name));
        return std::string(bytes.begin(), bytes.end());
    }
};

/// Waits up to 30 seconds for a recovery copy to be moved into the watched folder; its name,
/// or empty.
std::string copyMovedIn(int watch)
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
            const std::string name = e->len > 0 ? e->name : "";
            if ((e->mask & IN_MOVED_TO) != 0 && name.starts_with("recovery-") && name.ends_with(".mid")) {
                return name;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return {};
}

/// A song file with the test's song, saved at `path`; `longer` adds a last event ten minutes in.
void saveTestSong(const std::string& path, bool longer = false)
{
    ProgramState state;
    state.quarterMs = 8 * 50;
    state.stepsPerMeasure = 32;
    state.patches[0] = 5;
    for (const SongEvent& e : kSong) {
        state.songEvents.push(e);
    }
    if (longer) {
        state.songEvents.push({600000, packMessage(0x80, 60, 0)});
    }
    ASSERT_TRUE(writeSongFile(state, path));
}

/// Watches `folder` for copies moved in.
int watchFolder(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO) < 0) {
        close(watch);
        return -1;
    }
    return watch;
}

TEST_F(KilledProgram, KeepsTheSavedFileAndTheNextStartBringsTheChangesBack)
{
    const std::string song = dir.path("song.mid");
    saveTestSong(song);
    const Bytes saved = test::readFileBytes(song);
    const int watch = watchFolder(folder);
    ASSERT_GE(watch, 0);

    // The song from the command line, a new patch for track 1, and the kill once
    // the copy is written.
    const pid_t first = start("change", {song});
    const std::string written = copyMovedIn(watch);
    close(watch);
    kill(first, SIGKILL);
    EXPECT_EQ(wait(first), 128 + SIGKILL);
    ASSERT_FALSE(written.empty()) << output("change.out") << output("change.err");
    EXPECT_NE(output("change.out").find("changed\n"), std::string::npos);
    EXPECT_EQ(test::readFileBytes(song), saved);
    {
        std::vector<RecoveryFile> found = orphanedRecoveryFiles(folder);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].path(), folder + "/" + written);
        RecoveryCheck copy = checkRecoveryCopy(found[0]);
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
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("recovery"))
            << entry.path() << ": the save removes the copy, the end its lock";
    }
}

TEST_F(KilledProgram, TwoProgramsAtOnceKeepACopyEachAndNeitherOffersTheOthers)
{
    const std::string songs[] = {dir.path("one.mid"), dir.path("two.mid")};
    for (const std::string& song : songs) {
        saveTestSong(song);
    }
    const int watch = watchFolder(folder);
    ASSERT_GE(watch, 0);
    // The second starts once the first keeps its copy, and changes its own song.
    const pid_t first = start("change", {songs[0]});
    const std::string firstCopy = copyMovedIn(watch);
    const pid_t second = start("change", {songs[1]}, "second");
    std::string secondCopy;
    while (!firstCopy.empty() && (secondCopy = copyMovedIn(watch)) == firstCopy) {
    }
    close(watch);
    for (const pid_t pid : {first, second}) {
        kill(pid, SIGKILL);
        EXPECT_EQ(wait(pid), 128 + SIGKILL);
    }
    ASSERT_FALSE(firstCopy.empty()) << output("change.out") << output("change.err");
    ASSERT_FALSE(secondCopy.empty()) << output("second.out") << output("second.err");
    EXPECT_EQ(output("second.out").find("box: Changes to"), std::string::npos) << "the first one's copy was offered";

    std::vector<RecoveryFile> found = orphanedRecoveryFiles(folder);
    ASSERT_EQ(found.size(), 2U);
    std::vector<std::string> names;
    for (RecoveryFile& copy : found) {
        const RecoveryCheck check = checkRecoveryCopy(copy);
        ASSERT_EQ(check.found, RecoveryCheck::Found::Song) << check.problem;
        EXPECT_EQ(check.song.contents.patches[0], 40);
        names.push_back(check.song.songFileName);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>(std::begin(songs), std::end(songs)));
}

TEST_F(KilledProgram, TermOrIntDuringAnExportEndsItAsACloseWithoutQuestionsKeepingOnlyTheRecoveryCopy)
{
    if (!std::filesystem::exists(test::kSmallSoundfont)) {
        GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
    }
    extraEnv = {std::string("QWERTONE_SOUNDFONT=") + test::kSmallSoundfont};
    const std::string song = dir.path("long.mid");
    saveTestSong(song, true);
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const std::string label = "export-" + std::to_string(signalNumber);
        const std::string sound = dir.path(label);
        std::filesystem::create_directories(sound);
        // The song changed (its copy kept), then exported: ten minutes of sound take a while.
        const pid_t pid = start("export=" + sound + "/long.wav", {song}, label);
        const bool exporting = said(label, "exporting");
        if (!exporting) {
            kill(pid, SIGKILL);
        }
        ASSERT_TRUE(exporting) << output(label + ".out") << output(label + ".err");
        EXPECT_FALSE(std::filesystem::is_empty(sound)) << "the sound is being written beside its place";
        kill(pid, signalNumber);
        const std::optional<int> status = waitStatus(pid);
        ASSERT_TRUE(status.has_value()) << "it did not end";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal itself";
        EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 128 + signalNumber);
        EXPECT_TRUE(std::filesystem::is_empty(sound)) << "the export's temporary file was left";
        EXPECT_EQ(output(label + ".out").find("box: Do you want"), std::string::npos) << "nothing is asked";

        std::vector<RecoveryFile> found = orphanedRecoveryFiles(folder);
        ASSERT_EQ(found.size(), 1U) << "the recovery copy stays";
        const RecoveryCheck copy = checkRecoveryCopy(found[0]);
        ASSERT_EQ(copy.found, RecoveryCheck::Found::Song) << copy.problem;
        EXPECT_EQ(copy.song.songFileName, song);
        EXPECT_EQ(copy.song.contents.patches[0], 40);
        EXPECT_TRUE(found[0].remove());
    }
}

#ifdef QWERTONE_TEST_XCB
/// A headless X server of the test's own, and a connection to it.
struct XServer {
    pid_t pid = -1;
    std::string display;
    xcb_connection_t* connection = nullptr;

    explicit XServer(const TempDir& dir)
    {
        // It writes the number of the display it chose once it takes connections.
        const std::string said = dir.path("xvfb.out");
        pid = test::startProgram("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
                                 test::environmentWithout({}), said, dir.path("xvfb.err"));
        for (int i = 0; i < 100 && display.empty(); ++i) {
            std::this_thread::sleep_for(100ms);
            const Bytes bytes = std::filesystem::exists(said) ? test::readFileBytes(said) : Bytes{};
            const std::string text(bytes.begin(), bytes.end());
            if (text.ends_with('\n')) {
                display = ":" + text.substr(0, text.size() - 1);
            }
        }
        if (!display.empty()) {
            connection = xcb_connect(display.c_str(), nullptr);
        }
    }
    ~XServer()
    {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ready() const { return connection != nullptr && xcb_connection_has_error(connection) == 0; }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    /// What a window manager sends when the user presses a window's close button.
    void pressCloseButton(xcb_window_t window) const
    {
        xcb_client_message_event_t close{};
        close.response_type = XCB_CLIENT_MESSAGE;
        close.format = 32;
        close.window = window;
        close.type = atom("WM_PROTOCOLS");
        close.data.data32[0] = atom("WM_DELETE_WINDOW");
        close.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
        xcb_flush(connection);
    }
};
#endif

TEST_F(KilledProgram, TheCloseButtonDuringAnExportCancelsItRemovesItsFileAndEndsAsExitDoes)
{
#ifndef QWERTONE_TEST_XCB
    GTEST_SKIP() << "built without the X client library";
#else
    if (!std::filesystem::exists(test::kSmallSoundfont) || !std::filesystem::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "needs " << test::kSmallSoundfont << " and Xvfb";
    }
    XServer x(dir);
    ASSERT_TRUE(x.ready()) << output("xvfb.err");
    platform = "xcb";
    // The toolkit's X platform talks to D-Bus, whose library keeps a buffer to the end: in the
    // sanitizer build that is no leak of the program's.
    const std::string suppressions = dir.path("leaks.supp");
    const std::string rule = "leak:libdbus-1.so\n";
    test::writeFileBytes(suppressions, Bytes(rule.begin(), rule.end()));
    extraEnv = {std::string("QWERTONE_SOUNDFONT=") + test::kSmallSoundfont, "DISPLAY=" + x.display,
                "LSAN_OPTIONS=suppressions=" + suppressions};
    const std::string song = dir.path("long.mid");
    saveTestSong(song, true);
    const std::string sound = dir.path("sound");
    std::filesystem::create_directories(sound);
    const pid_t pid = start("export=" + sound + "/long.wav", {song}, "close");
    const bool exporting = said("close", "exporting");
    std::string window;
    if (exporting) {
        const std::string out = output("close.out");
        const std::size_t at = out.find("window ");
        window = at == std::string::npos ? "" : out.substr(at + 7, out.find('\n', at) - at - 7);
    }
    if (window.empty()) {
        kill(pid, SIGKILL);
    }
    ASSERT_FALSE(window.empty()) << output("close.out") << output("close.err");
    EXPECT_FALSE(std::filesystem::is_empty(sound)) << "the sound is being written beside its place";

    x.pressCloseButton(static_cast<xcb_window_t>(std::stoul(window)));
    // The changed song asks first (the stand-in answers Don't Save), and the program ends as Exit.
    EXPECT_EQ(wait(pid), 0) << output("close.out") << output("close.err");
    EXPECT_TRUE(std::filesystem::is_empty(sound)) << "the export's file was left";
    const std::string out = output("close.out");
    const std::size_t exported = out.find("exporting\n");
    const std::size_t asked = out.find("box: Do you want to save the changes to " + song);
    EXPECT_NE(asked, std::string::npos) << out;
    EXPECT_GT(asked, exported);
    EXPECT_TRUE(orphanedRecoveryFiles(folder).empty()) << "a clean exit leaves no copy";
#endif
}

} // namespace
} // namespace qw


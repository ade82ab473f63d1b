#include "app/CommandLine.h"

#include "commands/UsageNotes.h"
#include "model/ProgramState.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "support/ChildProgram.h"
#include "support/Sound.h"
#include "support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <string_view>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qw {
namespace {

using Action = CommandLine::Action;
using test::TempDir;

const std::string kNotCompatible = "This file is not compatable with qwertone. Qwertone works with single "
                                   "multichannel tracks with a metrical based time code only.";

/// Writes a song file as Save does: the short test song at tempo 50, or an empty one.
void writeSong(const std::string& path, const SongSnapshot& song, const TrackSwitches& switches = {})
{
    ProgramState state;
    state.trackSwitches = switches;
    state.tempo = 50;
    state.stepsPerMeasure = 32;
    for (const SongEvent& e : song.events) {
        state.songEvents.push(e);
    }
    std::copy(song.patches.begin(), song.patches.end(), state.patches.begin());
    test::writeFileBytes(path, encodeSong(state));
}

TEST(ParseCommandLine, TellsWhatIsAskedFor)
{
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string song, output;
    } cases[] = {
        {{}, Action::OpenWindow, "", ""},
        {{"song.mid"}, Action::OpenWindow, "song.mid", ""},
        {{"-"}, Action::OpenWindow, "-", ""},
        {{"-style", "fusion", "song.mid"}, Action::OpenWindow, "song.mid", ""},
        {{"--platform=offscreen", "-reverse", "song.mid"}, Action::OpenWindow, "song.mid", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"song.mid", "-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--export-audio", "in.mid", "out.wav"}, Action::ExportAudio, "in.mid", "out.wav"},
        {{"in.mid", "--export-audio", "out.flac"}, Action::ExportAudio, "in.mid", "out.flac"},
        {{"--bogus"}, Action::Error, "", ""},
        {{"-x", "song.mid"}, Action::Error, "", ""},
        {{"--export-audio", "in.mid"}, Action::Error, "", ""},
        {{"--export-audio", "in.mid", "out.wav", "more.wav"}, Action::Error, "", ""},
        {{"one.mid", "two.mid"}, Action::Error, "", ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        const CommandLine got = parseCommandLine(c.args);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.song, c.song);
        EXPECT_EQ(got.output, c.output);
        EXPECT_EQ(got.error.empty(), c.action != Action::Error);
    }
}

struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

Outcome runInProcess(std::vector<std::string> args)
{
    args.insert(args.begin(), "qwertone");
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out, err;
    const std::optional<int> status = runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

TEST(RunCommandLine, HelpVersionAndUsageErrors)
{
    const Outcome none = runInProcess({});
    EXPECT_FALSE(none.status.has_value()) << "the window opens";
    EXPECT_FALSE(runInProcess({"song.mid"}).status.has_value());

    const Outcome help = runInProcess({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: qwertone [SONG.mid]\n       qwertone --export-audio SONG.mid OUT.wav\n", 0), 0u)
        << help.out;
    EXPECT_EQ(help.err, "");
    // Every feature has its line, and no line is wider than a terminal.
    for (const std::string_view note : kUsageNotes) {
        EXPECT_NE(help.out.find("\n  " + std::string(note) + "\n"), std::string::npos) << note;
    }
    std::istringstream helpLines(help.out);
    for (std::string line; std::getline(helpLines, line);) {
        // Columns: UTF-8 continuation bytes take none.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(columns, 80) << line;
    }

    const Outcome version = runInProcess({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qwertone " QWERTONE_VERSION "\n");

    const struct {
        std::vector<std::string> args;
        std::string err;
    } errors[] = {
        {{"--bogus"}, "qwertone: unknown option '--bogus'\nTry 'qwertone --help' for more information.\n"},
        {{"--export-audio", "in.mid"},
         "qwertone: --export-audio needs a song file and an audio file to write\n"
         "Try 'qwertone --help' for more information.\n"},
    };
    for (const auto& e : errors) {
        const Outcome r = runInProcess(e.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, e.err);
    }
}

class ExportCommandTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string song = dir.path("song.mid");

    void SetUp() override
    {
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
        }
        writeSong(song, test::shortSong());
    }
};

TEST_F(ExportCommandTest, RendersTheSongAsOpenReadsIt)
{
    const std::string out = dir.path("song.wav");
    const Outcome r = runInProcess({"--export-audio", song, out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const test::Sound sound = test::readSoundFile(out);
    EXPECT_EQ(sound.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_GT(sound.frames(), test::msToFrames(3500));
    // The guitar patch of track 4 came from the file: the note at 2800 ms is no piano.
    EXPECT_GT(sound.peak(test::msToFrames(2800), test::msToFrames(2900)), 0.05f);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.mid", "song.wav"}));
}

TEST_F(ExportCommandTest, LeavesOutWhatMuteAndSoloKeepFromBeingHeard)
{
    // The short song: piano on track 1 at 200 ms, a snare on track 10 at 1500 ms, a guitar on
    // track 4 at 2800 ms. The guitar is muted, and the drums are soloed.
    TrackSwitches switches;
    switches.muted[3] = true;
    const std::string muted = dir.path("muted.mid");
    writeSong(muted, test::shortSong(), switches);
    ASSERT_EQ(runInProcess({"--export-audio", muted, dir.path("muted.wav")}).status, 0);
    const test::Sound sound = test::readSoundFile(dir.path("muted.wav"));
    EXPECT_GT(sound.peak(test::msToFrames(200), test::msToFrames(300)), 0.01f);
    EXPECT_LT(sound.peak(test::msToFrames(2750), sound.frames()), 1.0f / 32768) << "where only the guitar plays";

    switches = {};
    switches.soloed[9] = true;
    const std::string soloed = dir.path("soloed.mid");
    writeSong(soloed, test::shortSong(), switches);
    ASSERT_EQ(runInProcess({"--export-audio", soloed, dir.path("soloed.wav")}).status, 0);
    const test::Sound drums = test::readSoundFile(dir.path("soloed.wav"));
    EXPECT_LT(drums.peak(0, test::msToFrames(1450)), 1.0f / 32768) << "the piano is not soloed";
    EXPECT_GT(drums.peak(test::msToFrames(1500), test::msToFrames(1600)), 0.01f);
}

TEST_F(ExportCommandTest, RefusesWhatOpenRefusesAndSaysWhy)
{
    test::writeFileBytes(dir.dir() / "text.mid", {'h', 'e', 'l', 'l', 'o'});
    writeSong(dir.path("empty.mid"), SongSnapshot{});
    std::filesystem::create_directory(dir.dir() / "folder.mid");
    const std::string out = dir.path("out.wav");
    const test::Bytes songBytes = test::readFileBytes(song);
    const struct {
        std::string song, output;
        int status;
        std::string err;
    } cases[] = {
        {dir.path("text.mid"), out, 1, "qwertone: " + dir.path("text.mid") + ": " + kNotCompatible + "\n"},
        {dir.path("empty.mid"), out, 1, "qwertone: " + dir.path("empty.mid") + ": There is nothing to export.\n"},
        {dir.path("none.mid"), out, 2, "qwertone: " + dir.path("none.mid") + ": No such file or directory\n"},
        {dir.path("folder.mid"), out, 2, "qwertone: " + dir.path("folder.mid") + ": Is a directory\n"},
        {song, song, 2, "qwertone: " + song + " is the song file itself; the sound goes into another file\n"},
        {song, dir.path("missing/out.wav"), 1,
         "qwertone: The song could not be exported as " + dir.path("missing/out.wav") +
             ": No such file or directory.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        const Outcome r = runInProcess({"--export-audio", c.song, c.output});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.mid", "folder.mid", "song.mid", "text.mid"}));
    EXPECT_EQ(test::readFileBytes(song), songBytes);
}

TEST_F(ExportCommandTest, NeitherReadsNorWritesWhatIsNotARegularFile)
{
    const std::string pipe = dir.path("pipe.mid");
    ASSERT_TRUE(test::makeFifo(pipe));
    // As root /dev/null itself would be at stake: a null device of the test's own then.
    const std::string device = test::nullDeviceAt(dir.path("null.wav"));
    const std::string out = dir.path("out.wav");
    const struct {
        std::string song, output;
        int status;
        std::string err;
    } cases[] = {
        {pipe, out, 2, "qwertone: " + pipe + ": it is not a regular file\n"},
        {song, device, 1, "qwertone: The song could not be exported as " + device + ": it is not a regular file.\n"},
        {song, pipe, 1, "qwertone: The song could not be exported as " + pipe + ": it is not a regular file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song + " " + c.output);
        Outcome r;
        EXPECT_TRUE(test::endsWithoutWaitingOn(pipe, [&] { r = runInProcess({"--export-audio", c.song, c.output}); }));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_TRUE(test::isFifo(pipe));
    EXPECT_TRUE(test::isDevice(device));
}

/// The built program, run with no display at all; skipped when the program is not built.
class ProgramTest : public ExportCommandTest {
protected:
    std::string program;

    void SetUp() override
    {
        ExportCommandTest::SetUp();
#ifdef QWERTONE_PROGRAM
        program = QWERTONE_PROGRAM;
#else
        GTEST_SKIP() << "the program is not built";
#endif
    }

    /// Starts the program; its output goes into files in the test folder.
    pid_t start(const std::vector<std::string>& args)
    {
        const std::string out = dir.path("stdout"), err = dir.path("stderr");
        return test::startProgram(
            program, args, test::environmentWithout({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}), out, err);
    }

    /// The exit status, or 128 + the signal that ended it.
    static int wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string output(const char* name)
    {
        const test::Bytes bytes = test::readFileBytes(dir.dir() / name);
        std::filesystem::remove(dir.dir() / name);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(ProgramTest, RunsWithoutADisplay)
{
    EXPECT_EQ(wait(start({"--help"})), 0);
    EXPECT_NE(output("stdout").find("--export-audio SONG.mid OUT"), std::string::npos);
    EXPECT_EQ(output("stderr"), "");

    EXPECT_EQ(wait(start({"--bogus"})), 2);
    EXPECT_EQ(output("stdout"), "");
    EXPECT_EQ(output("stderr"), "qwertone: unknown option '--bogus'\nTry 'qwertone --help' for more information.\n");

    const std::string flac = dir.path("song.flac");
    EXPECT_EQ(wait(start({"--export-audio", song, flac})), 0);
    EXPECT_EQ(output("stdout"), "");
    EXPECT_EQ(output("stderr"), "");
    EXPECT_EQ(test::readSoundFile(flac).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

TEST_F(ProgramTest, AnInterruptCancelsTheExportAndLeavesNothing)
{
    // An hour of song: only the interrupt ends it this soon.
    SongSnapshot hour = test::shortSong();
    hour.events.push_back({3600 * 1000, packMessage(0x80, 60, 0)});
    writeSong(song, hour);
    const std::filesystem::path folder = dir.dir() / "out";
    std::filesystem::create_directory(folder);
    // The temporary file shows that the rendering runs.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    const pid_t pid = start({"--export-audio", song, (folder / "song.wav").string()});
    pollfd created{watch, POLLIN, 0};
    EXPECT_EQ(poll(&created, 1, 30000), 1) << "no file was made";
    close(watch);
    EXPECT_FALSE(std::filesystem::is_empty(folder));
    kill(pid, SIGINT);
    EXPECT_EQ(wait(pid), 128 + SIGINT);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(output("stderr"), "");
}

} // namespace
} // namespace qw

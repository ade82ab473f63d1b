/*
 * Checks the command line at three depths: the parser alone, runCommandLine called in this process
 * with string streams, and the built program started as a child. The export tests share a fixture
 * that writes a short song into a temporary folder and keeps the soundfont variable unset; derived
 * fixtures add a second soundfont or the child program. Results are judged by exit status, exact
 * error text, the files left in the folder and the loudness or samples of the sound read back.
 * Tests that need the soundfont or the program skip themselves when it is not there.
 */
#include "app/CommandLine.h"

#include "commands/UsageNotes.h"
#include "model/ProgramState.h"
#include "smf/SmfTestSupport.h"
#include "smf/SmfWriter.h"
#include "support/ChildProgram.h"
#include "support/Sound.h"
#include "support/Soundfonts.h"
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

// Compared letter for letter with what the program prints, so the spelling here has to match the
// program's own text.
const std::string kNotCompatible = "This file is not compatable with qwertone. Qwertone works with single "
                                   "multichannel tracks with a metrical based time code only.";

/// Writes a song file as Save does: the short test song at tempo 50, or an empty one.
void writeSong(const std::string& path, const SongSnapshot& song, const TrackSwitches& switches = {})
{
    // Times in the snapshot are milliseconds, and the state gives them their measure: 8 steps of
    // 50 ms make a quarter of 400 ms, and 32 steps make a measure of 1600 ms.
    ProgramState state;
    state.quarterMs = 8 * 50;
    state.trackSwitches = switches;
    state.stepsPerMeasure = 32;
    for (const SongEvent& e : song.events) {
        state.songEvents.push(e);
    }
    std::copy(song.patches.begin(), song.patches.end(), state.patches.begin());
    test::writeFileBytes(path, encodeSong(state));
}

TEST(ParseCommandLine, TellsWhatIsAskedFor)
{
    // `soundfont` has a default, so rows that do not name one can stop after `output` and still
    // check that the parser leaves it empty.
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string song, output, soundfont = {};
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
        {{"--export-audio", "in.mid", "out.wav", "--soundfont", "My Font.sf2"},
         Action::ExportAudio,
         "in.mid",
         "out.wav",
         "My Font.sf2"},
        {{"--soundfont=-odd.sf3", "--export-audio", "in.mid", "out.wav"},
         Action::ExportAudio,
         "in.mid",
         "out.wav",
         "-odd.sf3"},
        {{"--export-audio", "in.mid", "out.wav", "--soundfont"}, Action::Error, "", ""},
        {{"--export-audio", "in.mid", "out.wav", "--soundfont="}, Action::Error, "", ""},
        {{"--soundfont", "font.sf2", "song.mid"}, Action::Error, "", ""}, // the window has its own ways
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
        EXPECT_EQ(got.soundfont, c.soundfont);
        // Ties the two fields together in both directions: an Error has to carry a text, and every
        // other action has to leave it empty.
        EXPECT_EQ(got.error.empty(), c.action != Action::Error);
    }
}

// What one run gave back. An empty `status` means that the command line did not finish the work
// itself and the window is to open; a number is the exit status.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

// Calls runCommandLine as main would, with the program name put in front. The `argv` pointers lead
// into the strings of `args`, so `args` must not change once they are collected. `remembered`
// supplies the path of the soundfont chosen earlier; left out, it is an empty function.
Outcome runInProcess(std::vector<std::string> args, const std::function<std::string()>& remembered = {})
{
    args.insert(args.begin(), "qwertone");
    std::vector<const char*> argv;
    for (const auto& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out, err;
    const std::optional<int> status = runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, remembered);
    return {status, out.str(), err.str()};
}

TEST(RunCommandLine, HelpVersionAndUsageErrors)
{
    const Outcome none = runInProcess({});
    EXPECT_FALSE(none.status.has_value()) << "the window opens";
    EXPECT_FALSE(runInProcess({"song.mid"}).status.has_value());

    const Outcome help = runInProcess({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with start position 0 can match only at the very beginning, so this tests that the
    // help starts with the two usage lines, whatever follows them.
    EXPECT_EQ(help.out.rfind("Usage: qwertone [SONG.mid]\n"
                             "       qwertone --export-audio SONG.mid OUT.wav [--soundfont FILE]\n",
                             0),
              0u)
        << help.out;
    EXPECT_EQ(help.err, "");
    // Every feature has its line, and no line is wider than a terminal.
    for (const std::string_view note : kUsageNotes) {
        // The line breaks on both sides make the note match a whole line indented by two spaces,
        // not just a part of a longer one.
        EXPECT_NE(help.out.find("\n  " + std::string(note) + "\n"), std::string::npos) << note;
    }
    std::istringstream helpLines(help.out);
    for (std::string line; std::getline(helpLines, line);) {
        // Columns: UTF-8 continuation bytes take none.
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        // A two-byte letter such as é (C3 A9) counts once, since A9 & C0 is 80, so a line of 80
        // such letters passes although it has 160 bytes.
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
    // Usage errors exit with 2 and write only to the error stream, so a script that reads the
    // standard output gets nothing mistaken for a result.
    for (const auto& e : errors) {
        const Outcome r = runInProcess(e.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, e.err);
    }
}

/// Sets an environment variable for the life of the object ("" unsets it), then puts it back.
class ScopedVariable {
public:
    // Keeps only the pointer to the name, so the name has to outlive the object, as a literal
    // does. The old value is copied before the change because setenv and unsetenv may invalidate
    // what getenv returned. A variable that was set but empty is put back as empty, not unset.
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value.empty() ? std::nullopt : std::optional<std::string>(value));
    }
    ~ScopedVariable() { set(old_); }
    // A copy would put the old value back a second time, perhaps in the middle of another test, so
    // copying is ruled out.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Gives each test a fresh folder with the short song in it. `dir` has to be declared before
// `song`, whose initializer uses it; a derived fixture can build its own paths from `dir` in the
// same way.
class ExportCommandTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string song = dir.path("song.mid");
    // The soundfont of this process's environment must not choose for the tests.
    ScopedVariable noSoundfont{"QWERTONE_SOUNDFONT", ""};

    void SetUp() override
    {
        // GTEST_SKIP returns from this function only. A derived SetUp that calls this one goes on
        // running afterwards and has to ask IsSkipped() before it relies on the song file.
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
    // The last event is at 3000 ms, so more than 3500 ms of sound shows that the export lets the
    // last note fade instead of cutting it off there.
    EXPECT_GT(sound.frames(), test::msToFrames(3500));
    // The guitar patch of track 4 came from the file: the note at 2800 ms is no piano.
    EXPECT_GT(sound.peak(test::msToFrames(2800), test::msToFrames(2900)), 0.05f);
    // The exact list also shows that no temporary file stays behind after a successful export.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.mid", "song.wav"}));
}

TEST_F(ExportCommandTest, LeavesOutWhatMuteAndSoloKeepFromBeingHeard)
{
    // The short song: piano on track 1 at 200 ms, a snare on track 10 at 1500 ms, a guitar on
    // track 4 at 2800 ms. The guitar is muted, and the drums are soloed.
    TrackSwitches switches;
    // Tracks count from 0 here: index 3 is track 4, the guitar, and index 9 below is track 10, the
    // drums.
    switches.muted[3] = true;
    const std::string muted = dir.path("muted.mid");
    writeSong(muted, test::shortSong(), switches);
    ASSERT_EQ(runInProcess({"--export-audio", muted, dir.path("muted.wav")}).status, 0);
    const test::Sound sound = test::readSoundFile(dir.path("muted.wav"));
    EXPECT_GT(sound.peak(test::msToFrames(200), test::msToFrames(300)), 0.01f);
    // 1/32768 is the smallest step of a 16-bit sample, so a peak below it means that every sample
    // is zero. The range starts at 2750 ms, long after the snare's end at 1600 ms, so that its
    // fading sound is gone.
    EXPECT_LT(sound.peak(test::msToFrames(2750), sound.frames()), 1.0f / 32768) << "where only the guitar plays";

    // Clears the mute first, so that the second file tests solo alone and a silent guitar there
    // cannot be put down to its mute.
    switches = {};
    switches.soloed[9] = true;
    const std::string soloed = dir.path("soloed.mid");
    writeSong(soloed, test::shortSong(), switches);
    ASSERT_EQ(runInProcess({"--export-audio", soloed, dir.path("soloed.wav")}).status, 0);
    const test::Sound drums = test::readSoundFile(dir.path("soloed.wav"));
    // The range stops 50 ms before the snare at 1500 ms, so it covers the whole piano note from
    // 200 to 400 ms and none of the drums.
    EXPECT_LT(drums.peak(0, test::msToFrames(1450)), 1.0f / 32768) << "the piano is not soloed";
    EXPECT_GT(drums.peak(test::msToFrames(1500), test::msToFrames(1600)), 0.01f);
}

TEST_F(ExportCommandTest, AFileFromAnotherProgramSoundsAtItsTimes)
{
    // Format 1, 96 ticks a quarter: the tempo (a second a quarter) in the first
    // chunk, the note in the second, an empty third chunk. The note plays from
    // tick 192 to 240: from 2 s to 2.5 s.
    using test::track;
    const test::Bytes file = test::cat(
        {test::header(1, 3, 96), track({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00}),
         track({0x81, 0x40, 0x90, 0x45, 0x70, 0x30, 0x80, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00}),
         track({0x00, 0xFF, 0x2F, 0x00})});
    const std::string foreign = dir.path("foreign.mid");
    test::writeFileBytes(foreign, file);
    const std::string out = dir.path("foreign.wav");
    const Outcome r = runInProcess({"--export-audio", foreign, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const test::Sound sound = test::readSoundFile(out);
    // Tick 192 at 96 ticks a quarter is two quarters in, which is 2 s at this tempo. With MIDI's
    // default of 500 ms a quarter the note would start at 1 s and break this silence, so the check
    // proves that the tempo of one chunk governs the notes of another.
    EXPECT_LT(sound.peak(0, test::msToFrames(1950)), 0.001f);
    EXPECT_GT(sound.peak(test::msToFrames(2000), test::msToFrames(2400)), 0.05f);
}

TEST_F(ExportCommandTest, RefusesWhatOpenRefusesAndSaysWhy)
{
    test::writeFileBytes(dir.dir() / "text.mid", {'h', 'e', 'l', 'l', 'o'});
    writeSong(dir.path("empty.mid"), SongSnapshot{});
    std::filesystem::create_directory(dir.dir() / "folder.mid");
    const std::string out = dir.path("out.wav");
    // Taken before the runs, because one case names the song as its own output; the bytes are
    // compared at the end to show that the refusal came before any writing.
    const test::Bytes songBytes = test::readFileBytes(song);
    const struct {
        std::string song, output;
        int status;
        std::string err;
    } cases[] = {
        {dir.path("text.mid"), out, 1,
         "qwertone: " + dir.path("text.mid") + ": " + kNotCompatible + "\nThere is no header chunk.\n"},
        {dir.path("empty.mid"), out, 1, "qwertone: " + dir.path("empty.mid") + ": There is nothing to export.\n"},
        {dir.path("none.mid"), out, 2, "qwertone: " + dir.path("none.mid") + ": No such file or directory\n"},
        {dir.path("folder.mid"), out, 2, "qwertone: " + dir.path("folder.mid") + ": Is a directory\n"},
        {song, song, 2, "qwertone: " + song + " is the song file itself; the sound goes into another file\n"},
        {song, dir.path("missing/out.wav"), 1,
         "qwertone: The song could not be exported as " + dir.path("missing/out.wav") +
             ": No such file or directory.\n"},
    };
    // The status tells the failures apart: 2 when the song cannot be opened or the output is the
    // song itself, 1 when the song was read but refused or the output could not be written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        const Outcome r = runInProcess({"--export-audio", c.song, c.output});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Covers what the checks inside the loop do not: neither a temporary file nor the folder
    // `missing` may have been made by a failed export.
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
        // Opening a FIFO can block until the other end is opened, which would hang the whole test
        // run, so the export runs under a time limit. Reading `r` afterwards needs no lock: the
        // helper returns only when the work has ended, whether in time or not.
        EXPECT_TRUE(test::endsWithoutWaitingOn(pipe, [&] { r = runInProcess({"--export-audio", c.song, c.output}); }));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // An export that wrote a new file and renamed it over the target would leave a regular file
    // here, even if it had reported an error.
    EXPECT_TRUE(test::isFifo(pipe));
    EXPECT_TRUE(test::isDevice(device));
}

/// Exports with two soundfonts that sound unlike each other at hand: the small one, which is also
/// the system's here, and its mirror image.
class SoundfontChoiceTest : public ExportCommandTest {
protected:
    std::string mirrored = dir.path("Mirrored.sf2");
    test::Sound small, mirror; ///< the song exported with each of them

    // Makes the two reference sounds that the tests compare with. Comparing samples for equality
    // works only if the same song and soundfont give the same samples on each run.
    void SetUp() override
    {
        ExportCommandTest::SetUp();
        // A skip in the base SetUp does not stop this one, and without the installed soundfont
        // there is nothing to mirror.
        if (IsSkipped()) {
            return;
        }
        // The first entry for an empty choice is taken as the system's soundfont. If it were
        // another file, the cases that expect the system's sound could not be compared with
        // `small`.
        if (renderSoundfonts("").empty() || !sameFile(renderSoundfonts("").front(), test::kSmallSoundfont)) {
            GTEST_SKIP() << "the system's soundfont is not " << test::kSmallSoundfont;
        }
        ASSERT_TRUE(test::writeMirroredSoundfont(test::kSmallSoundfont, mirrored));
        small = exportWith({"--soundfont", test::kSmallSoundfont});
        mirror = exportWith({"--soundfont", mirrored});
        // A failed export gives an empty sound, and two empty or silent ones would make later
        // comparisons pass for no reason. These checks make sure that the references can be heard
        // and told apart.
        ASSERT_GT(small.peak(0, small.frames()), 0.05f);
        ASSERT_NE(small.samples, mirror.samples);
    }

    static bool sameFile(const std::string& a, const std::string& b)
    {
        // Compares the files themselves, so two paths joined by a link count as the same. With an
        // error code given, a missing file yields false instead of an exception.
        std::error_code ec;
        return std::filesystem::equivalent(a, b, ec);
    }

    /// The song exported with `options` added; empty when the export fails.
    test::Sound exportWith(const std::vector<std::string>& options, const std::function<std::string()>& remembered = {})
    {
        const std::string out = dir.path("out.wav");
        std::vector<std::string> args{"--export-audio", song, out};
        args.insert(args.end(), options.begin(), options.end());
        const Outcome r = runInProcess(args, remembered);
        // Stored before the status is checked, so a test can read the message of a failed export
        // as well as the warning of a successful one.
        lastErr = r.err;
        if (r.status != 0) {
            return {};
        }
        test::Sound sound = test::readSoundFile(out);
        // Removed so that the next export starts without it, and a sound read later cannot be left
        // from an earlier call.
        std::filesystem::remove(out);
        return sound;
    }
    std::string lastErr;
};

TEST_F(SoundfontChoiceTest, RendersWithTheSoundfontTheWindowWouldPlay)
{
    // Wraps a path in a function of the kind runCommandLine takes; the inner lambda holds its own
    // copy, so the function outlives the argument.
    const auto remembers = [](const std::string& path) { return [path] { return path; }; };
    const struct {
        const char* what;
        std::string variable, remembered;
        std::vector<std::string> options;
        bool mirrored;
    } cases[] = {
        {"none chosen: the system's", "", "", {}, false},
        {"the variable's", mirrored, "", {}, true},
        {"the variable before the remembered one", mirrored, test::kSmallSoundfont, {}, true},
        {"the remembered one", "", mirrored, {}, true},
        {"--soundfont before the others",
         test::kSmallSoundfont,
         test::kSmallSoundfont,
         {"--soundfont", mirrored},
         true},
        {"--soundfont=", "", mirrored, {"--soundfont=" + std::string(test::kSmallSoundfont)}, false},
    };
    // The rows give the order of choice: the option, then the variable, then the remembered path,
    // then the system's. Where two sources compete they name different soundfonts, so taking the
    // wrong one would change the samples.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round of the loop, so each case starts from the unset variable that the
        // fixture provides.
        const ScopedVariable variable("QWERTONE_SOUNDFONT", c.variable);
        const test::Sound sound = exportWith(c.options, remembers(c.remembered));
        EXPECT_EQ(lastErr, "");
        EXPECT_EQ(sound.samples, c.mirrored ? mirror.samples : small.samples);
    }
}

TEST_F(SoundfontChoiceTest, AChosenSoundfontThatCannotBeUsedFailsTheExportAndSaysWhy)
{
    test::writeFile(dir.dir() / "notes.sf2", "just some text");
    const std::string gone = dir.path("gone.sf2");
    const std::string notes = dir.path("notes.sf2");
    const std::string out = dir.path("out.wav");
    const struct {
        std::string variable;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"",
         {"--soundfont", gone},
         "qwertone: the soundfont " + gone + " could not be loaded: the file does not exist\n"},
        {mirrored,
         {"--soundfont", notes},
         "qwertone: the soundfont " + notes + " could not be loaded: it is not a SoundFont file (SF2 or SF3)\n"},
        {gone, {}, "qwertone: the soundfont " + gone + " could not be loaded: the file does not exist\n"},
        {dir.path(""), {}, "qwertone: the soundfont " + dir.path("") + " could not be loaded: it is not a file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const ScopedVariable variable("QWERTONE_SOUNDFONT", c.variable);
        std::vector<std::string> args{"--export-audio", song, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // A usable soundfont is always on offer as the remembered one, so a failure here shows
        // that an explicit choice, by option or by variable, is never quietly replaced by the next
        // in line.
        const Outcome r = runInProcess(args, [this] { return mirrored; });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    // A remembered one that has gone away gives the system's, as in the window, and says so.
    const test::Sound sound = exportWith({}, [gone] { return gone; });
    EXPECT_EQ(lastErr, "qwertone: the remembered soundfont " + gone +
                           " could not be loaded: the file does not exist; the system's soundfont is used\n");
    EXPECT_EQ(sound.samples, small.samples);
}

TEST_F(SoundfontChoiceTest, TheSoundNeverGoesIntoTheSoundfont)
{
    const test::Bytes before = test::readFileBytes(mirrored);
    std::filesystem::create_symlink(mirrored, dir.dir() / "link.sf2");
    // The second path has another name but leads to the same file, so comparing the path texts
    // would miss it; the message still names the path as it was given.
    for (const std::string& out : {mirrored, dir.path("link.sf2")}) {
        SCOPED_TRACE(out);
        const Outcome r = runInProcess({"--export-audio", song, out, "--soundfont", mirrored});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "qwertone: " + out + " is the soundfont " + mirrored + "; the sound goes into another file\n");
    }
    EXPECT_EQ(test::readFileBytes(mirrored), before);
}

TEST_F(SoundfontChoiceTest, TheProgramTakesTheVariableAndTheRememberedOne)
{
#ifndef QWERTONE_PROGRAM
    GTEST_SKIP() << "the program is not built";
#else
    // The window's settings, as it keeps them, in a configuration folder of the test's own.
    const std::filesystem::path config = dir.dir() / "config";
    std::filesystem::create_directories(config / "qwertone");
    // `mirrored` is a full path inside the test folder, so the child finds it whatever its working
    // directory is.
    test::writeFile(config / "qwertone" / "qwertone.conf", "[General]\nsoundfont=" + mirrored + "\n");
    const std::string out = dir.path("out.wav");
    const struct {
        const char* what;
        std::vector<std::string> variables;
    } cases[] = {
        {"the variable", {"QWERTONE_SOUNDFONT=" + mirrored}},
        {"the remembered one", {"XDG_CONFIG_HOME=" + config.string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both variables are taken out first and one is put back, so each case has a single source
        // for its soundfont and the developer's own settings cannot decide the result.
        std::vector<std::string> env = test::environmentWithout({"QWERTONE_SOUNDFONT=", "XDG_CONFIG_HOME="});
        env.insert(env.end(), c.variables.begin(), c.variables.end());
        const pid_t pid = test::startProgram(QWERTONE_PROGRAM, {"--export-audio", song, out}, env, dir.path("stdout"),
                                             dir.path("stderr"));
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const test::Bytes err = test::readFileBytes(dir.path("stderr"));
        EXPECT_EQ(std::string(err.begin(), err.end()), "");
        EXPECT_EQ(test::readSoundFile(out).samples, mirror.samples);
        std::filesystem::remove(out);
    }
#endif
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
        // Each start uses the same two file names, so a test should wait for the program and read
        // its output before it starts the next one.
        const std::string out = dir.path("stdout"), err = dir.path("stderr");
        return test::startProgram(
            program, args, test::environmentWithout({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}), out, err);
    }

    /// The exit status, or 128 + the signal that ended it.
    static int wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // A program ended by SIGINT, signal 2, gives 130, as a shell would report it. An ordinary
        // exit with status 130 gives the same number.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Reads what the last run wrote and deletes the file, so it can be asked once for each run,
    // after wait() has shown that the program is done writing.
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
    // The format follows from the name of the output: the same song gives WAV under .wav in the
    // earlier test and FLAC under .flac here, both with 16-bit samples.
    EXPECT_EQ(test::readSoundFile(flac).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

TEST_F(ProgramTest, AnInterruptCancelsTheExportAndLeavesNothing)
{
    // An hour of song: only the interrupt ends it this soon.
    SongSnapshot hour = test::shortSong();
    // A lone note-off at 3,600,000 ms adds no sound but moves the end of the song, which gives the
    // renderer an hour to work through.
    hour.events.push_back({3600 * 1000, packMessage(0x80, 60, 0)});
    writeSong(song, hour);
    const std::filesystem::path folder = dir.dir() / "out";
    std::filesystem::create_directory(folder);
    // The temporary file shows that the rendering runs.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to be in place before the program starts; a file created earlier would raise
    // no event and the poll would wait in vain.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    const pid_t pid = start({"--export-audio", song, (folder / "song.wav").string()});
    pollfd created{watch, POLLIN, 0};
    // Waits at most 30 seconds for the first file, so a program that fails early makes the test
    // fail instead of hang.
    EXPECT_EQ(poll(&created, 1, 30000), 1) << "no file was made";
    close(watch);
    // Checked before the signal is sent: without a file at this point, the empty folder at the end
    // would prove nothing about cleaning up.
    EXPECT_FALSE(std::filesystem::is_empty(folder));
    kill(pid, SIGINT);
    // wait() returns only after the program has ended, so the folder is looked at when no more
    // cleaning up can be under way.
    EXPECT_EQ(wait(pid), 128 + SIGINT);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(output("stderr"), "");
}

} // namespace
} // namespace qw

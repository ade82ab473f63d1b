// Song files written by three independent tools (abc2midi, csvmidi and Python's mido), exported
// by the built program and rendered by FluidSynth's own file player with the same soundfont, gain
// and rate: both sound for as long and follow the same loudness envelope. A file read with the
// wrong times, channels, tempo map or patches would show as a shifted or missing part.
// setup.sh installs the tools; without them, or without the program, the test is skipped.

#include "smf/SmfTestSupport.h"
#include "support/ChildProgram.h"
#include "support/Sound.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::TempDir;

constexpr double kWindowMs = 50;
/// Below this a window counts as silent.
constexpr double kAudibleDb = -50;
/// Windows quieter than this in both renderings are not compared: only the tail's reverb is there.
constexpr double kComparedDb = -40;

bool haveProgram(const std::string& name) { return std::system(("command -v " + name + " >/dev/null").c_str()) == 0; }

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

/// The loudness of each 50 ms window of both channels, in dB of full scale.
std::vector<double> envelope(const test::Sound& sound)
{
    const int64_t window = test::msToFrames(kWindowMs);
    std::vector<double> db;
    for (int64_t from = 0; from < sound.frames(); from += window) {
        const int64_t to = std::min(from + window, sound.frames());
        double sum = 0;
        for (int64_t f = from; f < to; ++f) {
            sum += double(sound.at(f, 0)) * sound.at(f, 0) + double(sound.at(f, 1)) * sound.at(f, 1);
        }
        db.push_back(10 * std::log10(std::max(1e-12, sum / double(2 * (to - from)))));
    }
    return db;
}

/// The last window that is not silent; -1 for none.
int lastAudible(const std::vector<double>& db)
{
    for (int i = static_cast<int>(db.size()) - 1; i >= 0; --i) {
        if (db[static_cast<std::size_t>(i)] > kAudibleDb) {
            return i;
        }
    }
    return -1;
}

/// Runs a shell command line; true when it ended with status 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

class ForeignFilesSound : public ::testing::Test {
public:
    TempDir dir;

    void SetUp() override
    {
#ifndef QWERTONE_PROGRAM
        GTEST_SKIP() << "the program is not built";
#endif
        for (const char* tool : {"abc2midi", "csvmidi", "fluidsynth"}) {
            if (!haveProgram(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        if (!run("/usr/bin/python3 -c 'import mido' 2>/dev/null")) {
            GTEST_SKIP() << "Python's mido is not installed";
        }
        if (!std::filesystem::exists(test::kSmallSoundfont)) {
            GTEST_SKIP() << test::kSmallSoundfont << " is not installed";
        }
    }

    /// The song file each tool writes, in this test's folder.
    std::string abcFile()
    {
        // Two voices on two channels in 3/4 at 96 quarters a minute, with program changes.
        writeText(dir.path("tune.abc"), "X:1\nT:Test\nM:3/4\nL:1/8\nQ:1/4=96\nK:G\n"
                                        "V:1\n%%MIDI program 0\nGABc dedB|dedB dedB|c2ec B2dB|c2A2 A4|\n"
                                        "V:2\n%%MIDI program 40\nE2G2 B2A2|G6|E2G2 B2A2|G6|\n");
        const std::string mid = dir.path("tune.mid");
        EXPECT_TRUE(run("abc2midi '" + dir.path("tune.abc") + "' -o '" + mid + "' >/dev/null"));
        return mid;
    }
    std::string csvFile()
    {
        // Division 96, a tempo change in the tempo chunk, the sustain pedal held over a note.
        writeText(dir.path("song.csv"), "0, 0, Header, 1, 2, 96\n"
                                        "1, 0, Start_track\n1, 0, Tempo, 600000\n1, 384, Tempo, 400000\n"
                                        "1, 768, End_track\n"
                                        "2, 0, Start_track\n2, 0, Program_c, 2, 56\n"
                                        "2, 0, Note_on_c, 2, 62, 100\n2, 96, Note_off_c, 2, 62, 0\n"
                                        "2, 96, Note_on_c, 2, 65, 100\n2, 192, Note_off_c, 2, 65, 0\n"
                                        "2, 192, Control_c, 2, 64, 127\n2, 192, Note_on_c, 2, 69, 100\n"
                                        "2, 384, Note_off_c, 2, 69, 0\n2, 400, Control_c, 2, 64, 0\n"
                                        "2, 480, Note_on_c, 2, 74, 110\n2, 672, Note_off_c, 2, 74, 0\n"
                                        "2, 768, End_track\n0, 0, End_of_file\n");
        const std::string mid = dir.path("csv.mid");
        EXPECT_TRUE(run("csvmidi '" + dir.path("song.csv") + "' '" + mid + "'"));
        return mid;
    }
    std::string midoFile()
    {
        // Division 480, a tempo map in its own chunk, a guitar with a volume change and drums.
        writeText(dir.path("make.py"),
                  "import sys, mido\n"
                  "mid = mido.MidiFile(type=1, ticks_per_beat=480)\n"
                  "t0 = mido.MidiTrack(); mid.tracks.append(t0)\n"
                  "t0.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(100), time=0))\n"
                  "t0.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(140), time=1920))\n"
                  "t1 = mido.MidiTrack(); mid.tracks.append(t1)\n"
                  "t1.append(mido.Message('program_change', program=24, channel=1, time=0))\n"
                  "for n in [60, 64, 67, 72, 67, 64, 60, 55]:\n"
                  "    t1.append(mido.Message('note_on', note=n, velocity=90, channel=1, time=0))\n"
                  "    t1.append(mido.Message('note_off', note=n, velocity=0, channel=1, time=480))\n"
                  "    if n == 72:\n"
                  "        t1.append(mido.Message('control_change', control=7, value=60, channel=1, time=0))\n"
                  "t2 = mido.MidiTrack(); mid.tracks.append(t2)\n"
                  "for i in range(16):\n"
                  "    note = 36 if i % 2 == 0 else 38\n"
                  "    t2.append(mido.Message('note_on', note=note, velocity=100, channel=9, time=0 if i == 0 else 200))\n"
                  "    t2.append(mido.Message('note_off', note=note, velocity=0, channel=9, time=40))\n"
                  "mid.save(sys.argv[1])\n");
        const std::string mid = dir.path("mido.mid");
        EXPECT_TRUE(run("/usr/bin/python3 '" + dir.path("make.py") + "' '" + mid + "'"));
        return mid;
    }

    /// The song as the program exports it.
    test::Sound exported(const std::string& song)
    {
#ifdef QWERTONE_PROGRAM
        const std::string out = dir.path("ours.wav");
        const pid_t pid = test::startProgram(QWERTONE_PROGRAM,
                                             {"--export-audio", song, out, "--soundfont", test::kSmallSoundfont},
                                             test::environmentWithout({"QWERTONE_SOUNDFONT="}), dir.path("stdout"),
                                             dir.path("stderr"));
        EXPECT_EQ(test::waitForExit(pid, std::chrono::seconds(60)), 0);
        return test::readSoundFile(out);
#else
        (void)song;
        return {};
#endif
    }
    /// The song as FluidSynth's own player renders it, at the program's gain and rate.
    test::Sound played(const std::string& song)
    {
        const std::string out = dir.path("fluidsynth.wav");
        EXPECT_TRUE(run("fluidsynth -n -i -q -g 0.4 -r 44100 -T wav -O s16 -F '" + out + "' '" +
                        test::kSmallSoundfont + "' '" + song + "' >/dev/null 2>&1"));
        return test::readSoundFile(out);
    }
};

TEST_F(ForeignFilesSound, SoundsAsFluidSynthsOwnPlayerPlaysIt)
{
    const struct {
        const char* tool;
        std::string (ForeignFilesSound::*make)();
    } files[] = {
        {"abc2midi", &ForeignFilesSound::abcFile},
        {"csvmidi", &ForeignFilesSound::csvFile},
        {"mido", &ForeignFilesSound::midoFile},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.tool);
        const std::string song = (this->*f.make)();
        const std::vector<double> ours = envelope(exported(song));
        const std::vector<double> theirs = envelope(played(song));
        ASSERT_FALSE(ours.empty());
        ASSERT_FALSE(theirs.empty());
        // As long: the last audible window is the same one, give or take one.
        const int lastOurs = lastAudible(ours);
        const int lastTheirs = lastAudible(theirs);
        ASSERT_GT(lastTheirs, 20) << "FluidSynth's rendering holds more than a second of sound";
        EXPECT_LE(std::abs(lastOurs - lastTheirs), 1) << "ours ends at window " << lastOurs << ", FluidSynth's at "
                                                      << lastTheirs;
        // The same loudness, window by window, wherever either sounds.
        const std::size_t n = std::min(ours.size(), theirs.size());
        int compared = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::max(ours[i], theirs[i]) > kComparedDb) {
                ++compared;
                EXPECT_NEAR(ours[i], theirs[i], 3.0) << "window " << i << " (" << i * kWindowMs << " ms)";
            }
        }
        EXPECT_GT(compared, 20);
    }
}

} // namespace
} // namespace qw

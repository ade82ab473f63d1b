// The built program, its window offscreen with a stand-in user in it who plays two keys without
// Record, chooses Midi > Capture and saves: the file holds the two notes after the song.

#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::TempDir;

TEST(CaptureInProgram, KeysPlayedThenCaptureAndSaveKeepTheNotesInTheFile)
{
#if !defined(QWERTONE_PROGRAM) || !defined(QWERTONE_TEST_PLUGINS)
    GTEST_SKIP() << "the program is not built";
#else
    TempDir dir;
    const std::string song = dir.path("song.mid");
    {
        // A drum hit in the first measure (4/4 at tempo 50: 1600 ms).
        ProgramState state;
        state.quarterMs = 8 * 50;
        state.stepsPerMeasure = 32;
        state.songEvents.push({0, packMessage(0x99, 36, 100)});
        state.songEvents.push({200, packMessage(0x99, 36, 0)});
        ASSERT_TRUE(writeSongFile(state, song));
    }
    const std::vector<std::string> env = test::drivenProgramEnvironment(
        QWERTONE_TEST_PLUGINS, "capture",
        {"XDG_CONFIG_HOME=" + dir.path("config"), "XDG_STATE_HOME=" + dir.path("state")});
    const pid_t pid = test::startProgram(QWERTONE_PROGRAM, {song}, env, dir.path("out"), dir.path("err"));
    ASSERT_EQ(test::waitForExit(pid, std::chrono::seconds(60)), 0);
    const test::Bytes bytes = test::readFileBytes(dir.path("out"));
    const std::string out(bytes.begin(), bytes.end());
    EXPECT_NE(out.find("status Captured 2 notes to track 1.\nsaved\n"), std::string::npos) << out;

    ProgramState start;
    const SongFileRead read = readSongFile(song, currentSongSettings(start));
    ASSERT_TRUE(read.song) << read.refusal;
    std::vector<SongEvent> track1;
    for (const SongEvent& e : read.song->events) {
        if (msgChannel(e.msg) == 0 && msgCommand(e.msg) == kNoteOn) {
            track1.push_back(e);
        }
    }
    // Q (60) and then W (62), each held a moment, from the first whole measure after the song.
    ASSERT_EQ(track1.size(), 4u) << out;
    EXPECT_EQ(track1[0].time, 1600);
    EXPECT_EQ(msgData1(track1[0].msg), 60);
    EXPECT_GT(msgData2(track1[0].msg), 0);
    EXPECT_EQ(track1[1].msg, packMessage(0x90, 60, 0));
    EXPECT_EQ(msgData1(track1[2].msg), 62);
    EXPECT_GT(msgData2(track1[2].msg), 0);
    EXPECT_EQ(track1[3].msg, packMessage(0x90, 62, 0));
    EXPECT_LE(track1[0].time, track1[1].time);
    EXPECT_LE(track1[1].time, track1[2].time);
    EXPECT_LT(track1[3].time, 1600 + 10000);
#endif
}

} // namespace
} // namespace qw

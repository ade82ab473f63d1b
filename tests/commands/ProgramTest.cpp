/*
 * Checks what starting a new song resets and what it leaves alone, and how the program shuts down.
 * Both commands run on a fixture whose engine and shell record what reaches them, so the tests can
 * also show that nothing was sent or asked.
 */
#include "commands/Program.h"
#include "commands/FileCommands.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

using test::Fixture;

TEST(Lifecycle, NewSongClearsSongPatchesAndDrumsButKeepsSettings)
{
    Fixture f;
    f.setSong({{0, packMessage(0x90, 60, 96)}});
    // The clipboard is filled as well, since its content has to survive so that it can be pasted
    // into the new song.
    f.setClip({{0, 1}});
    f.state.patches[3] = 40;
    f.state.drumGrid[2][5] = 1;
    f.state.accents[2] = 1;
    f.state.quarterMs = 8 * 77;
    f.state.curTrack = 4;
    f.state.songFileName = "/tmp/x.mid";
    f.state.stepsPerMeasure = 24;
    f.roll.selection().start = 48;
    f.roll.selection().end = 71;
    newSong(f.ctx);
    EXPECT_TRUE(f.state.songEvents.empty());
    EXPECT_EQ(f.state.patches[3], 0);
    EXPECT_EQ(f.state.drumGrid[2][5], 0);
    EXPECT_EQ(f.state.accents[2], 0);
    EXPECT_EQ(f.state.quarterMs, 8 * 77);
    EXPECT_EQ(f.state.curTrack, 4);
    EXPECT_EQ(f.state.clipEvents.count(), 1);
    EXPECT_EQ(f.state.stepsPerMeasure, 24);
    EXPECT_EQ(f.roll.selection().start, 48);
    EXPECT_EQ(f.roll.selection().end, 71);
    EXPECT_GE(f.shell.rollChangedCount, 1) << "the roll shows the empty song";
    EXPECT_EQ(f.shell.tempoChangedCount, 1) << "the tempo bar shows the tempo";
    EXPECT_EQ(f.state.songFileName, "noname.mid");
    EXPECT_EQ(f.shell.caption, "qwertone: noname.mid");
    EXPECT_EQ(f.shell.status, "Filename: noname.mid");
    // The patches are cleared in the state alone; no message goes to the engine for them.
    EXPECT_TRUE(f.engine.sent.empty());
    EXPECT_TRUE(f.questions.asked.empty());
}

TEST(Lifecycle, ShutdownStopsThenClosesTheEngine)
{
    Fixture f;
    exitProgram(f.ctx);
    // The whole list is compared, so the order counts: playback is stopped while the engine is
    // still open, and no other call may slip in.
    EXPECT_EQ(f.engine.calls, (std::vector<std::string>{"stopMidi", "exitMidi"}));
    EXPECT_TRUE(f.shell.exited);
    EXPECT_TRUE(f.state.ending);
    EXPECT_TRUE(f.questions.asked.empty());
}

} // namespace
} // namespace qw

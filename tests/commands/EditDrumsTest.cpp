// Edit Drums: the measure's drums into the drum window and its pattern back into the song.

#include "commands/EditDrums.h"
#include "drums/DrumPattern.h"
#include "drums/DrumTestSupport.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qw {
namespace {

using test::end;
using test::Fixture;
using test::hit;

// The measure starting at column 32 with tempo 50: steps start at 1600 + 50 j.
struct DrumFixture : Fixture {
    // Column 32 times the 50 ms step gives 1600 ms, so the measure runs to 3199 with 32 steps and
    // to 2799 with 24.
    DrumFixture() { roll.selection().start = 32; }

    // Meant for the window hook: by then the song has been read into the grid, and the pattern has
    // not yet been written back.
    void fillGrid() { test::fillDrumGrid(state); }
};

TEST(EditDrums, UnchangedPatternIsRewrittenInTheProgramsOwnForm)
{
    DrumFixture f;
    const SongEvent other{1610, packMessage(0x91, 50, 70)};
    // The hit at 1605 falls in step 0 and comes back at the step's start, 1600, with the velocity
    // hit() gives by default. Its note off at 1640 and the note on with velocity 0 at 1690, which
    // also counts as an end, give way to one end at 1600 + 50 - 1 = 1649.
    f.setSong({{1605, hit(38, 110)}, other, {1640, end(38)}, {1690, packMessage(0x99, 38, 0)}});
    std::array<std::array<int16_t, kDrumCount>, kDrumSteps> seen{};
    // The grid is copied while the window is open, which shows what was read from the song before
    // anything is written back.
    f.shell.onDrumWindow = [&] { seen = f.state.drumGrid; };
    editDrums(f.ctx);

    EXPECT_EQ(f.shell.drumWindowShown, 1);
    // Rows count up from note 35, so note 38 is row 3.
    EXPECT_EQ(seen[0][3], 1);
    const std::vector<SongEvent> drums{{1600, hit(38)}, {1649, end(38)}};
    // The clipboard receives the new pattern's events without the other channel's note.
    EXPECT_EQ(f.clip(), drums);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1600, hit(38)}, other, {1649, end(38)}}));
    EXPECT_EQ(f.shell.status, "Inserted new drum pattern.");
}

TEST(EditDrums, EmptyGridDeletesTheMeasuresDrums)
{
    DrumFixture f;
    // The clipboard starts with an event in it, so finding it empty below proves that an empty
    // pattern clears it.
    f.setClip({{0, 1}});
    f.setSong({{100, hit(36)}, {1600, hit(36)}, {1650, hit(40)}, {1700, packMessage(0x90, 60, 80)}});
    f.shell.onDrumWindow = [&] { clearDrumGrid(f.state); };
    editDrums(f.ctx);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{100, hit(36)}, {1700, packMessage(0x90, 60, 80)}}));
    EXPECT_TRUE(f.clip().empty());
    EXPECT_EQ(f.shell.status, "Inserted new drum pattern.");
}

TEST(EditDrums, MeterChangedInTheWindowDecidesWhatIsInserted)
{
    // 4/4 to 3/4: 32 steps leave, 24 come back; the hit on step 28 stays in the grid only.
    DrumFixture f;
    // Step 28 starts at 3000 ms, inside the 32 steps read and removed but past the 24 steps
    // (1600..2799) that are written back.
    f.setSong({{1600, hit(36)}, {1600 + 28 * 50, hit(36)}});
    f.shell.onDrumWindow = [&] { f.state.stepsPerMeasure = 24; };
    editDrums(f.ctx);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1600, hit(36)}, {1649, end(36)}}));
    EXPECT_EQ(f.state.drumGrid[28][1], 1);

    // 3/4 to 4/4: 24 steps leave, 32 are written, the last eight into the next measure.
    DrumFixture g;
    g.state.stepsPerMeasure = 24;
    // 2800 ms is the first step after a 3/4 measure. This hit is neither read into the grid nor
    // removed, and it must survive the longer pattern written over its time.
    g.setSong({{1600 + 24 * 50, hit(40)}});
    g.shell.onDrumWindow = [&] {
        g.state.stepsPerMeasure = 32;
        // Step 31 starts at 1600 + 31 * 50 = 3150 and row 0 is note 35, hence the hit at 3150 and
        // its end at 3199.
        g.state.drumGrid[31][0] = 1;
    };
    editDrums(g.ctx);
    EXPECT_EQ(g.song(), (std::vector<SongEvent>{{1600 + 24 * 50, hit(40)}, {3150, hit(35)}, {3199, end(35)}}));
}

TEST(EditDrums, APatternTakesTheSongPast12000Events)
{
    DrumFixture f;
    std::vector<SongEvent> song{{1600, hit(36)}, {1650, end(36)}};
    // Filling up to 11999 events, from 5000 ms on and so clear of the measure, leaves the new
    // pattern to carry the song over 12000.
    for (int i = 0; song.size() < 11999; ++i) {
        song.push_back({5000 + i, packMessage(0x90, 60, 80)});
    }
    f.setSong(song);
    f.shell.onDrumWindow = [&] { f.fillGrid(); };
    editDrums(f.ctx);
    EXPECT_GT(f.song().size(), 12000u);
    // The first two events are the measure's old drums and get replaced; the other 11997 must
    // still close the song in the same order.
    EXPECT_TRUE(std::equal(song.begin() + 2, song.end(), f.song().end() - static_cast<long>(song.size() - 2)));
    EXPECT_TRUE(f.questions.messages().empty());
    EXPECT_EQ(f.shell.status, "Inserted new drum pattern.");
}

TEST(EditDrums, EditingAMeasureAgainKeepsTheEndOfItsLastStep)
{
    // The end of a last-step hit rounds to the step after the grid; it must go
    // with its hit, or each Edit Drums would add one more end.
    for (int steps : {32, 24}) {
        DrumFixture f;
        f.state.stepsPerMeasure = static_cast<int16_t>(steps);
        // With 32 steps the hit lies at 3150 and its end at 3199, which is 31.98 steps into the
        // measure; with 24 steps they lie at 2750 and 2799.
        f.shell.onDrumWindow = [&] { f.state.drumGrid[steps - 1][3] = 1; };
        editDrums(f.ctx);
        const std::vector<SongEvent> once = f.song();
        // One hit and one end are expected. Without this check, a first round that wrote nothing
        // would pass the comparisons below.
        ASSERT_EQ(once.size(), 2U) << steps;
        // With no hook the grid goes back just as it was read from the song.
        f.shell.onDrumWindow = nullptr;
        editDrums(f.ctx);
        editDrums(f.ctx);
        EXPECT_EQ(f.song(), once) << steps;
    }
}

TEST(EditDrums, UnchangedRoundsLeaveTheSongAsTheFirstLeftIt)
{
    // The measure at column 32 (1600..3199, tempo 50 unless said); each song
    // goes through three rounds of Edit Drums and OK without a change.
    const packedMsg release36 = packMessage(0x89, 36, 64);
    const packedMsg silent36 = packMessage(0x99, 36, 0);
    // Tempo and step count come last with defaults, so a case names them only where it differs
    // from 50 ms and 32 steps.
    struct Case {
        const char* name;
        std::vector<SongEvent> song;
        std::vector<SongEvent> afterFirst;
        int16_t tempo = 50;
        int16_t steps = 32;
    };
    // Hits kept from before the measure may still need an end that lies inside it. In the case
    // with three ends at 1610, 1620 and 1630, the kept hits at 1500 and 1550 take the first two,
    // and the third gives way to the pattern's own end at 1649. An end sits at the hit's start
    // plus the tempo minus 1, so at tempo 1 a hit at 40 also ends at 40.
    const Case cases[] = {
        {"hits before the measure that nothing ends, the measure's hit ended in its step",
         {{100, hit(36)}, {200, hit(36)}, {300, hit(36)}, {1610, hit(36, 100)}, {1630, end(36)}},
         {{100, hit(36)}, {200, hit(36)}, {300, hit(36)}, {1600, hit(36)}, {1649, end(36)}}},
        {"the same in the program's own form",
         {{100, hit(36)}, {200, hit(36)}, {300, hit(36)}, {1600, hit(36)}, {1649, end(36)}},
         {{100, hit(36)}, {200, hit(36)}, {300, hit(36)}, {1600, hit(36)}, {1649, end(36)}}},
        {"a note off with a release velocity ends the hit before the measure",
         {{1000, hit(36, 100)}, {1100, release36}, {1600, hit(36, 100)}, {1640, silent36}},
         {{1000, hit(36, 100)}, {1100, release36}, {1600, hit(36)}, {1649, end(36)}}},
        {"a hit before the measure ended before the measure's own hit keeps its end",
         {{1590, hit(38)}, {1610, end(38)}, {1620, hit(38)}, {1630, end(38)}},
         {{1590, hit(38)}, {1600, hit(38)}, {1610, end(38)}, {1649, end(38)}}},
        {"kept hits take the ends of the step that the measure's hit does not need",
         {{1500, hit(40)}, {1550, hit(40)}, {1600, hit(40)}, {1610, end(40)}, {1620, end(40)}, {1630, end(40)}},
         {{1500, hit(40)}, {1550, hit(40)}, {1600, hit(40)}, {1610, end(40)}, {1620, end(40)}, {1649, end(40)}}},
        {"two ends at the last millisecond of the step, one of them the pattern's",
         {{1500, hit(36)}, {1600, hit(36)}, {1649, silent36}, {1649, end(36)}},
         {{1500, hit(36)}, {1600, hit(36)}, {1649, end(36)}, {1649, silent36}}},
        {"an end in a step without a hit of its drum ends the hit before the measure",
         {{1500, hit(36)}, {1600, hit(36)}, {1660, end(36)}},
         {{1500, hit(36)}, {1600, hit(36)}, {1649, end(36)}, {1660, end(36)}}},
        {"a hit past the last step keeps its end, also where the pattern writes one",
         {{3150, hit(36)}, {3160, end(36)}, {3180, hit(36)}, {3199, end(36)}},
         {{3150, hit(36)}, {3180, hit(36)}, {3199, end(36)}, {3199, end(36)}}},
        {"notes without a row and other tracks stay as they are",
         {{1600, hit(34)},
          {1600, packMessage(0x90, 60, 80)},
          {1650, hit(82)},
          {1660, end(82)},
          {1700, end(34)},
          {1700, hit(35)},
          {1720, packMessage(0xE9, 0, 70)},
          {1730, packMessage(0xB9, 40, 0)}},
         {{1600, hit(34)},
          {1600, packMessage(0x90, 60, 80)},
          {1650, hit(82)},
          {1660, end(82)},
          {1700, hit(35)},
          {1700, end(34)},
          {1720, packMessage(0xE9, 0, 70)},
          {1749, end(35)}}},
        {"3/4, the last step's own end and a hit before the measure that nothing ends",
         {{1500, hit(38)}, {2750, hit(38)}, {2799, end(38)}},
         {{1500, hit(38)}, {2750, hit(38)}, {2799, end(38)}},
         50,
         24},
        {"tempo 1: ends at their hit's own time",
         {{10, hit(36)}, {32, hit(36)}, {32, end(36)}, {40, hit(36)}, {45, end(36)}},
         {{10, hit(36)}, {32, hit(36)}, {32, end(36)}, {40, hit(36)}, {40, end(36)}, {45, end(36)}},
         1},
    };
    for (const Case& c : cases) {
        DrumFixture f;
        // A quarter note has eight steps, so a tempo of 50 ms a step is a quarter of 400 ms.
        f.state.quarterMs = 8 * c.tempo;
        f.state.stepsPerMeasure = c.steps;
        f.setSong(c.song);
        editDrums(f.ctx);
        EXPECT_EQ(f.song(), c.afterFirst) << c.name;
        // The first round may move hits to their step's start and rewrite ends; from then on the
        // result must be a fixed point, with no end added or lost.
        for (int round = 2; round <= 3; ++round) {
            editDrums(f.ctx);
            EXPECT_EQ(f.song(), c.afterFirst) << c.name << ", round " << round;
        }
    }
}

} // namespace
} // namespace qw

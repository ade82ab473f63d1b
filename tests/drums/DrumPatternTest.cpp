#include "drums/DrumPattern.h"
#include "commands/EditDrums.h"
#include "model/PackedMsg.h"
#include "model/Song.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qw {
namespace {

using test::Fixture;

packedMsg hit(int note, int velocity = 64) { return packMessage(0x99, note, velocity); }
packedMsg end(int note) { return packMessage(0x89, note, 0); }

// The measure starting at column 32 with tempo 50: steps start at 1600 + 50 j.
struct DrumFixture : Fixture {
    static constexpr int32_t kStart = 1600;
    DrumFixture() { state.selStart = 32; }
    int cellsSet() const
    {
        int n = 0;
        for (const auto& step : state.drumGrid) {
            for (int16_t c : step) {
                n += c;
            }
        }
        return n;
    }
    void fillGrid()
    {
        for (auto& step : state.drumGrid) {
            step.fill(1);
        }
    }
};

/// The grid written into the clipboard and merged into the song, as Edit Drums does after OK.
void insertPattern(Fixture& f)
{
    drumPatternToClipboard(f.state);
    mergeClipboard(f.state, f.questions);
}

TEST(ExtractDrums, RoundsToTheNearestStepHalfToEven)
{
    struct Case {
        int32_t offset; // ms after the measure's start
        int step;
    };
    const Case cases[] = {{0, 0}, {24, 0}, {25, 0}, {26, 1}, {75, 2}, {125, 2}, {175, 4}, {1525, 30}, {1570, 31}};
    for (const Case& c : cases) {
        DrumFixture f;
        f.setSong({{DrumFixture::kStart + c.offset, hit(38)}});
        extractDrumPattern(f.state);
        EXPECT_EQ(f.state.drumGrid[c.step][3], 1) << "offset " << c.offset;
        EXPECT_EQ(f.cellsSet(), 1) << "offset " << c.offset;
        EXPECT_TRUE(f.song().empty()) << "offset " << c.offset;
    }
}

TEST(ExtractDrums, TakesTheMeasuresDrumEventsAndLeavesTheRest)
{
    DrumFixture f;
    f.state.accents[5] = 1; // left from an earlier measure
    f.state.drumGrid[9][9] = 1;
    const std::vector<SongEvent> song{
        {1599, hit(36)},                   // before the measure
        {1600, hit(36, 96)},               // accented hit: the accent is not rebuilt
        {1600, packMessage(0x90, 60, 80)}, // another track inside the measure
        {1630, hit(36)},                   // rounds to step 1 (0.6 steps)
        {1649, end(36)},                   // note off with velocity 0: no mark, stays to end the hit at 1599
        {1650, packMessage(0x99, 40, 0)},  // note on with velocity 0: no mark, goes
        {1700, packMessage(0x89, 42, 50)}, // note off with a release velocity marks step 2
        {1700, packMessage(0xE2, 0, 64)},  // pitch wheel of track 3 stays
        {1725, hit(36)},                   // 2.5 steps rounds to step 2
        {1740, hit(36)},                   // rounds to step 3
        {1760, hit(36)},                   // also step 3: one cell
        {3200, hit(36)},                   // the next measure's first step
    };
    f.setSong(song);
    extractDrumPattern(f.state);

    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1599, hit(36)},
                                                {1600, packMessage(0x90, 60, 80)},
                                                {1649, end(36)},
                                                {1700, packMessage(0xE2, 0, 64)},
                                                {3200, hit(36)}}));
    EXPECT_EQ(f.state.drumGrid[0][1], 1);
    EXPECT_EQ(f.state.drumGrid[1][1], 1);
    EXPECT_EQ(f.state.drumGrid[2][1], 1);
    EXPECT_EQ(f.state.drumGrid[3][1], 1);
    EXPECT_EQ(f.state.drumGrid[2][7], 1);
    EXPECT_EQ(f.cellsSet(), 5);
    EXPECT_EQ(f.state.accents, (std::array<int16_t, kDrumSteps>{}));
}

TEST(ExtractDrums, EventsNoCellCanHoldStayInTheSong)
{
    DrumFixture f;
    // 4/4: 31.5 steps rounds to 32, outside the grid; 31.4 rounds to 31.
    // Notes 34 and 82 have no row; a mouse bend's first data byte is 0.
    const std::vector<SongEvent> song{
        {1700, hit(34)}, {1700, end(34)}, {1750, hit(82)}, {1800, packMessage(0xE9, 0, 70)},
        {3170, hit(35)}, {3175, hit(36)}, {3199, end(36)},
    };
    f.setSong(song);
    extractDrumPattern(f.state);
    EXPECT_EQ(f.state.drumGrid[31][0], 1);
    EXPECT_EQ(f.cellsSet(), 1);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1700, hit(34)},
                                                {1700, end(34)},
                                                {1750, hit(82)},
                                                {1800, packMessage(0xE9, 0, 70)},
                                                {3175, hit(36)},
                                                {3199, end(36)}}));

    // 3/4: the measure ends at 1600 + 24 * 50; 23.5 steps rounds to 24, which is not shown.
    DrumFixture g;
    g.state.stepsPerMeasure = 24;
    g.setSong({{2765, hit(38)}, {2775, hit(38)}, {2799, hit(40)}, {2800, hit(42)}});
    extractDrumPattern(g.state);
    EXPECT_EQ(g.state.drumGrid[23][3], 1);
    EXPECT_EQ(g.cellsSet(), 1);
    EXPECT_EQ(g.song(), (std::vector<SongEvent>{{2775, hit(38)}, {2799, hit(40)}, {2800, hit(42)}}));
}

TEST(ExtractDrums, AHitKeptInTheSongKeepsItsEnd)
{
    // Struck before the measure and ended in it: the end stays with its hit.
    // An end in the measure with no kept hit before it goes.
    DrumFixture f;
    f.setSong({{1590, hit(38)}, {1620, end(38)}, {1630, end(38)}, {1650, hit(36)}, {1660, end(36)}});
    extractDrumPattern(f.state);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1590, hit(38)}, {1620, end(38)}}));
    EXPECT_EQ(f.state.drumGrid[1][1], 1);
}

TEST(InsertDrums, WritesHitsThenEndsPerStepWithAccents)
{
    DrumFixture f;
    f.state.drumGrid[0][0] = 1;
    f.state.drumGrid[0][5] = 1;
    f.state.drumGrid[3][46] = 1;
    f.state.drumGrid[3][2] = 1;
    f.state.accents[3] = 1;
    f.state.accents[7] = 1; // accent on a step without hits adds nothing
    f.setSong({{1600, packMessage(0x90, 60, 80)}, {1749, packMessage(0x80, 60, 0)}});
    insertPattern(f);

    const std::vector<SongEvent> drums{
        {1600, hit(35)},     {1600, hit(40)},     {1649, end(35)}, {1649, end(40)},
        {1750, hit(37, 96)}, {1750, hit(81, 96)}, {1799, end(37)}, {1799, end(81)},
    };
    EXPECT_EQ(f.clip(), drums);
    EXPECT_EQ(packMessage(0x99, 35 + 5, 64), 4203417 + 256 * 5);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1600, hit(35)},
                                                {1600, hit(40)},
                                                {1600, packMessage(0x90, 60, 80)},
                                                {1649, end(35)},
                                                {1649, end(40)},
                                                {1749, packMessage(0x80, 60, 0)},
                                                {1750, hit(37, 96)},
                                                {1750, hit(81, 96)},
                                                {1799, end(37)},
                                                {1799, end(81)}}));
}

TEST(InsertDrums, TempoOneAndBelowKeepHitsBeforeTheirEnds)
{
    for (int16_t tempo : {int16_t{1}, int16_t{0}, int16_t{-5}}) {
        DrumFixture f;
        f.state.tempo = tempo;
        f.state.selStart = 10;
        f.state.drumGrid[0][1] = 1;
        f.state.drumGrid[0][4] = 1;
        f.state.drumGrid[1][1] = 1;
        insertPattern(f);
        EXPECT_EQ(f.clip(),
                  (std::vector<SongEvent>{
                      {10, hit(36)}, {10, hit(39)}, {10, end(36)}, {10, end(39)}, {11, hit(36)}, {11, end(36)}}))
            << "tempo " << tempo;
    }
    // Extraction with tempo 0 uses the same 1 ms steps: no division by zero, one cell per ms.
    DrumFixture g;
    g.state.tempo = 0;
    g.state.selStart = 10;
    g.setSong({{10, hit(36)}, {41, hit(37)}, {42, hit(38)}});
    extractDrumPattern(g.state);
    EXPECT_EQ(g.state.drumGrid[0][1], 1);
    EXPECT_EQ(g.state.drumGrid[31][2], 1);
    EXPECT_EQ(g.song(), (std::vector<SongEvent>{{42, hit(38)}}));
}

TEST(InsertDrums, FullGridIn44And34)
{
    struct Case {
        int16_t steps;
        int events;
    };
    for (const Case c : {Case{32, 3008}, Case{24, 24 * 47 * 2}}) {
        DrumFixture f;
        f.state.stepsPerMeasure = c.steps;
        f.fillGrid();
        insertPattern(f);
        ASSERT_EQ(f.state.clipEvents.count(), c.events);
        EXPECT_EQ(f.state.songEvents.count(), c.events);
        const int32_t last = DrumFixture::kStart + (c.steps - 1) * 50 + 49;
        EXPECT_EQ(f.clip().back(), (SongEvent{last, end(81)}));
        for (int i = 1; i < f.state.clipEvents.count(); ++i) {
            ASSERT_LE(f.state.clipEvents[i - 1].time, f.state.clipEvents[i].time);
        }
    }
}

TEST(EditDrums, UnchangedPatternIsRewrittenInTheProgramsOwnForm)
{
    DrumFixture f;
    const SongEvent other{1610, packMessage(0x91, 50, 70)};
    f.setSong({{1605, hit(38, 110)}, other, {1640, end(38)}, {1690, packMessage(0x99, 38, 0)}});
    std::array<std::array<int16_t, kDrumCount>, kDrumSteps> seen{};
    f.shell.onDrumWindow = [&] { seen = f.state.drumGrid; };
    editDrums(f.ctx);

    EXPECT_EQ(f.shell.drumWindowShown, 1);
    EXPECT_EQ(seen[0][3], 1);
    const std::vector<SongEvent> drums{{1600, hit(38)}, {1649, end(38)}};
    EXPECT_EQ(f.clip(), drums);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1600, hit(38)}, other, {1649, end(38)}}));
    EXPECT_EQ(f.shell.status, "Inserted new drum pattern.");
}

TEST(EditDrums, EmptyGridDeletesTheMeasuresDrums)
{
    DrumFixture f;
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
    f.setSong({{1600, hit(36)}, {1600 + 28 * 50, hit(36)}});
    f.shell.onDrumWindow = [&] { f.state.stepsPerMeasure = 24; };
    editDrums(f.ctx);
    EXPECT_EQ(f.song(), (std::vector<SongEvent>{{1600, hit(36)}, {1649, end(36)}}));
    EXPECT_EQ(f.state.drumGrid[28][1], 1);

    // 3/4 to 4/4: 24 steps leave, 32 are written, the last eight into the next measure.
    DrumFixture g;
    g.state.stepsPerMeasure = 24;
    g.setSong({{1600 + 24 * 50, hit(40)}});
    g.shell.onDrumWindow = [&] {
        g.state.stepsPerMeasure = 32;
        g.state.drumGrid[31][0] = 1;
    };
    editDrums(g.ctx);
    EXPECT_EQ(g.song(), (std::vector<SongEvent>{{1600 + 24 * 50, hit(40)}, {3150, hit(35)}, {3199, end(35)}}));
}

TEST(EditDrums, PatternWithoutRoomLeavesTheSongAsBefore)
{
    DrumFixture f;
    std::vector<SongEvent> song{{1600, hit(36)}, {1650, end(36)}};
    for (int i = 0; song.size() < 11000; ++i) {
        song.push_back({5000 + i, packMessage(0x90, 60, 80)});
    }
    f.setSong(song);
    f.shell.onDrumWindow = [&] { f.fillGrid(); };
    editDrums(f.ctx);
    EXPECT_EQ(f.song(), song);
    EXPECT_EQ(f.questions.messages().size(), 1U);
    EXPECT_EQ(f.shell.status, "The drum pattern was not inserted: the song would pass 12000 events.");
}

TEST(EditDrums, EditingAMeasureAgainKeepsTheEndOfItsLastStep)
{
    // The end of a last-step hit rounds to the step after the grid; it must go
    // with its hit, or each Edit Drums would add one more end.
    for (int steps : {32, 24}) {
        DrumFixture f;
        f.state.stepsPerMeasure = static_cast<int16_t>(steps);
        f.shell.onDrumWindow = [&] { f.state.drumGrid[steps - 1][3] = 1; };
        editDrums(f.ctx);
        const std::vector<SongEvent> once = f.song();
        ASSERT_EQ(once.size(), 2U) << steps;
        f.shell.onDrumWindow = nullptr;
        editDrums(f.ctx);
        editDrums(f.ctx);
        EXPECT_EQ(f.song(), once) << steps;
    }
}

} // namespace
} // namespace qw

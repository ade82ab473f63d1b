#include "drums/DrumPattern.h"
#include "model/PackedMsg.h"
#include "model/Song.h"
#include "drums/DrumTestSupport.h"
#include "support/StateFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qw {
namespace {


using test::end;
using test::hit;

// The measure starting at column 32 with tempo 50: steps start at 1600 + 50 j.
struct DrumFixture : test::StateFixture {
    static constexpr int32_t kStart = 1600;
    int32_t startColumn = 32; ///< where Edit Drums takes its measure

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
    void fillGrid() { test::fillDrumGrid(state); }
};

/// The grid written into the clipboard and merged into the song, as Edit Drums does after OK.
void insertPattern(DrumFixture& f)
{
    drumPatternToClipboard(f.state, f.startColumn);
    mergeClipboard(f.state);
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
        extractDrumPattern(f.state, f.startColumn);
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
        {1649, end(36)},                   // note off with velocity 0: no mark, goes with the hit of step 0
        {1650, packMessage(0x99, 40, 0)},  // note on with velocity 0: no mark, goes
        {1700, packMessage(0x89, 42, 50)}, // note off with a release velocity marks step 2
        {1700, packMessage(0xE2, 0, 64)},  // pitch wheel of track 3 stays
        {1725, hit(36)},                   // 2.5 steps rounds to step 2
        {1740, hit(36)},                   // rounds to step 3
        {1760, hit(36)},                   // also step 3: one cell
        {3200, hit(36)},                   // the next measure's first step
    };
    f.setSong(song);
    extractDrumPattern(f.state, f.startColumn);

    EXPECT_EQ(
        f.song(),
        (std::vector<SongEvent>{
            {1599, hit(36)}, {1600, packMessage(0x90, 60, 80)}, {1700, packMessage(0xE2, 0, 64)}, {3200, hit(36)}}));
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
    extractDrumPattern(f.state, f.startColumn);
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
    extractDrumPattern(g.state, g.startColumn);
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
    extractDrumPattern(f.state, f.startColumn);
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
        f.state.quarterMs = 8 * tempo;
        f.startColumn = 10;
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
    g.state.quarterMs = 8 * 0;
    g.startColumn = 10;
    g.setSong({{10, hit(36)}, {41, hit(37)}, {42, hit(38)}});
    extractDrumPattern(g.state, g.startColumn);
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

TEST(EditDrums, UnchangedRoundsAreIdempotentOnRandomDrumTracks)
{
    // Drum notes of three drums around the measure, struck and ended in every
    // way a file can hold them; the second and third round change nothing.
    // The rounds run without the window and the redraw, which add nothing here.
    std::mt19937 random(11);
    const int16_t tempos[] = {1, 2, 3, 50};
    DrumFixture f;
    for (int n = 0; n < 10000; ++n) {
        f.state.quarterMs = 8 * tempos[n % 4];
        f.state.stepsPerMeasure = (n / 4) % 2 == 0 ? 32 : 24;
        const int32_t tempo = f.state.quarterMs / 8;
        const int32_t start = 32 * tempo;
        // Times on a few places of each step, where ties with the pattern's
        // own hits and ends are likely; every other song crowds its events
        // into a few steps at an edge of the measure.
        const bool crowded = (n / 8) % 2 == 1;
        const int32_t edge = (n / 16) % 2 == 0 ? 0 : f.state.stepsPerMeasure - 2;
        std::uniform_int_distribution<int32_t> stepOf(crowded ? edge - 1 : -3, crowded ? edge + 2 : 33);
        std::uniform_int_distribution<int> place(0, 4);
        std::uniform_int_distribution<int> kind(0, 5);
        std::uniform_int_distribution<int> drum(0, 2);
        std::vector<SongEvent> song;
        const int count = std::uniform_int_distribution<int>(1, 16)(random);
        for (int i = 0; i < count; ++i) {
            const int32_t offsets[] = {0, 1, tempo / 2, tempo - 1, tempo / 3};
            const int32_t t = start + stepOf(random) * tempo + offsets[place(random)];
            const int note = 36 + drum(random);
            const packedMsg msgs[] = {
                hit(note, 100),           hit(note), end(note), packMessage(0x99, note, 0), packMessage(0x89, note, 64),
                packMessage(0x90, 60, 80)};
            song.push_back({std::max(t, 0), msgs[kind(random)]});
        }
        std::stable_sort(song.begin(), song.end(),
                         [](const SongEvent& a, const SongEvent& b) { return a.time < b.time; });
        f.setSong(song);
        const auto round = [&] {
            extractDrumPattern(f.state, f.startColumn);
            insertPattern(f);
        };
        round();
        const std::vector<SongEvent> first = f.song();
        round();
        ASSERT_EQ(f.song(), first) << "song " << n << ", round 2";
        round();
        ASSERT_EQ(f.song(), first) << "song " << n << ", round 3";
    }
}

} // namespace
} // namespace qw

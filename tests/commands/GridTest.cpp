// Songs on grids whose steps are not whole milliseconds: every range, click, loop and
// column lands where the music has it, however far into the song.

#include "commands/EditCommands.h"
#include "commands/EditDrums.h"
#include "drums/DrumPattern.h"
#include "model/PackedMsg.h"
#include "live/PlaybackPlan.h"
#include "smf/SmfTestSupport.h"
#include "smf/SongFile.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using Events = std::vector<SongEvent>;

struct GridCase {
    const char* name;
    int32_t quarterMs;
    int16_t stepsPerMeasure, stepsPerBeat;
};

// 120 beats a minute in 4/4, the program's own 50 ms steps, 100 beats in 3/4, 180 beats (a
// quarter of 1000/3 ms, kept as 333), 6/8 and 12/8 at 120, and 2/4 at 160.
const GridCase kGrids[] = {
    {"500 ms in 4/4", 500, 32, 8}, {"400 ms in 4/4", 400, 32, 8}, {"600 ms in 3/4", 600, 24, 8},
    {"333 ms in 4/4", 333, 32, 8}, {"500 ms in 6/8", 500, 24, 4}, {"500 ms in 12/8", 500, 48, 4},
    {"375 ms in 2/4", 375, 16, 8},
};

/// Where step `step` starts, from the quarter's length as a real number: step x quarter / 8
/// to the nearest millisecond (nearbyint rounds a half to even).
int32_t stepTime(const GridCase& g, int64_t step)
{
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(step) * g.quarterMs / 8.0));
}

void useGrid(Fixture& f, const GridCase& g)
{
    f.state.quarterMs = g.quarterMs;
    f.state.stepsPerMeasure = g.stepsPerMeasure;
    f.state.stepsPerBeat = g.stepsPerBeat;
}

packedMsg on(int ch, int note) { return packMessage(0x90 + ch, note, 90); }

TEST(Grid, CutCopyAndPasteTakeAndPutWholeMeasuresFarIntoTheSong)
{
    for (const GridCase& g : kGrids) {
        SCOPED_TRACE(g.name);
        // Measures 40 and 41 (after more than a minute in every grid), dragged: the range
        // is exactly their span.
        const int32_t first = 40 * g.stepsPerMeasure;
        const int32_t start = stepTime(g, first);
        const int32_t end = stepTime(g, first + 2 * g.stepsPerMeasure);
        Fixture f;
        useGrid(f, g);
        f.setSong({{start - 1, on(0, 60)}, {start, on(0, 61)}, {end - 1, on(0, 62)}, {end, on(0, 63)}});
        f.roll.selection().start = first;
        f.roll.selection().end = first + 2 * g.stepsPerMeasure;
        cutSelection(f.ctx);
        EXPECT_EQ(f.clip(), (Events{{0, on(0, 61)}, {end - 1 - start, on(0, 62)}}));
        EXPECT_EQ(f.song(), (Events{{start - 1, on(0, 60)}, {end, on(0, 63)}}));

        // Pasted at measure 75 (two and a half minutes at 120 in 4/4), on the bar.
        const int32_t at = 75 * g.stepsPerMeasure;
        f.roll.selection().start = at;
        pasteClipboard(f.ctx);
        EXPECT_EQ(f.song(), (Events{{start - 1, on(0, 60)},
                                    {end, on(0, 63)},
                                    {stepTime(g, at), on(0, 61)},
                                    {stepTime(g, at) + end - 1 - start, on(0, 62)}}));
    }
}

TEST(Grid, EditDrumsTakesAndWritesTheStepsOfTheMeasureOnTheGrid)
{
    for (const GridCase& g : kGrids) {
        if (g.stepsPerMeasure > kDrumSteps) {
            continue; // the drum grid holds 32 steps at most
        }
        SCOPED_TRACE(g.name);
        const int32_t first = 75 * g.stepsPerMeasure;
        Fixture f;
        useGrid(f, g);
        // A hit on every step, struck on its start; and one on the next measure's first step.
        Events song;
        for (int j = 0; j <= g.stepsPerMeasure; ++j) {
            song.push_back({stepTime(g, first + j), packMessage(0x99, 36 + j % 2, 100)});
        }
        f.setSong(song);
        extractDrumPattern(f.state, first);
        for (int j = 0; j < g.stepsPerMeasure; ++j) {
            EXPECT_EQ(f.state.drumGrid[j][1 + j % 2], 1) << "step " << j;
        }
        EXPECT_EQ(f.song(), (Events{song.back()})) << "the next measure's hit stays";

        drumPatternToClipboard(f.state, first);
        Events want;
        for (int j = 0; j < g.stepsPerMeasure; ++j) {
            want.push_back({stepTime(g, first + j), packMessage(0x99, 36 + j % 2, 64)});
            want.push_back({stepTime(g, first + j + 1) - 1, packMessage(0x89, 36 + j % 2, 0)});
        }
        EXPECT_EQ(f.clip(), want);
    }
}

TEST(Grid, MetronomeLoopAndCountInStayOnTheBeatsAfterTwoMinutes)
{
    const std::array<int16_t, 17> patches{};
    for (const GridCase& g : kGrids) {
        SCOPED_TRACE(g.name);
        const Grid grid{g.quarterMs, g.stepsPerMeasure, g.stepsPerBeat};
        // Every beat of the first two minutes and a little more, each on its own step.
        constexpr int32_t kTwoMinutes = 120000;
        const Events clicks = metronomeClicks(grid, 0, kTwoMinutes + 1000);
        int beats = 0;
        for (int64_t b = 0; stepTime(g, b) < kTwoMinutes + 1000; b += g.stepsPerBeat) {
            ASSERT_LT(2 * beats + 1, static_cast<int>(clicks.size()));
            EXPECT_EQ(clicks[2 * beats].time, stepTime(g, b)) << "beat " << beats;
            const bool accent = b % g.stepsPerMeasure == 0;
            EXPECT_EQ(msgData1(clicks[2 * beats].msg), accent ? kAccentClickNote : kClickNote) << "beat " << beats;
            EXPECT_EQ(clicks[2 * beats + 1].time,
                      static_cast<int32_t>(std::nearbyint((2.0 * b + g.stepsPerBeat) * g.quarterMs / 16.0)));
            ++beats;
        }
        EXPECT_EQ(static_cast<int>(clicks.size()), 2 * beats);

        // Two measures looped from past the two minutes: the pass is their exact length, and
        // the tenth pass still starts on the bar.
        const int64_t fromStep = (kTwoMinutes * 8 / g.quarterMs / g.stepsPerMeasure + 1) * g.stepsPerMeasure;
        Fixture f;
        f.setSong({{stepTime(g, fromStep), on(0, 60)}});
        const Playback loop = planLoop(f.state.songEvents, patches, grid, static_cast<int32_t>(fromStep),
                                       static_cast<int32_t>(fromStep + 2 * g.stepsPerMeasure), true, 24000);
        EXPECT_EQ(loop.songStart, stepTime(g, fromStep));
        EXPECT_EQ(loop.passLength, stepTime(g, fromStep + 2 * g.stepsPerMeasure) - stepTime(g, fromStep));
        EXPECT_EQ(loop.passLength, stepTime(g, 2 * g.stepsPerMeasure)) << "every two measures last the same";
        EXPECT_EQ(songTimeAt(loop, 9 * loop.passLength), loop.songStart);

        // The count-in is one measure of clicks, and the song follows it.
        const Playback take = planTake(f.state.songEvents, patches, grid, false, true, 24000);
        EXPECT_EQ(take.countIn, stepTime(g, g.stepsPerMeasure));
        EXPECT_EQ(take.queue.back().time, take.countIn + stepTime(g, fromStep));
    }
}

/// A file of division 480 at `micros` a quarter in `numerator`/2^`power`, with a note on
/// every bar's first tick for `bars` bars.
test::Bytes barsFile(uint32_t micros, uint8_t numerator, uint8_t power, int bars)
{
    test::Bytes data{0x00,
                     0xFF,
                     0x51,
                     0x03,
                     uint8_t(micros >> 16),
                     uint8_t(micros >> 8),
                     uint8_t(micros),
                     0x00,
                     0xFF,
                     0x58,
                     0x04,
                     numerator,
                     power,
                     0x18,
                     0x08};
    const uint32_t barTicks = 480u * 4u * numerator >> power;
    for (int k = 0; k < bars; ++k) {
        // The delta: one bar from the previous note (none before the first).
        const uint32_t delta = k == 0 ? 0 : barTicks;
        if (delta >= 128) {
            data.push_back(uint8_t(0x80 | (delta >> 7)));
        }
        data.push_back(uint8_t(delta & 0x7F));
        data.insert(data.end(), {0x90, 0x3C, 0x40});
    }
    return test::cat({test::header(1, 1, 480), test::track(data)});
}

TEST(Grid, TheRollsMeasureLinesFallOnTheBarsOfAFile)
{
    const struct {
        const char* name;
        uint32_t micros;
        uint8_t numerator, power;
        int32_t quarterMs;
        int16_t stepsPerMeasure;
    } cases[] = {
        {"3/4 at 120", 500000, 3, 2, 500, 24},   {"6/8 at 120", 500000, 6, 3, 500, 24},
        {"12/8 at 120", 500000, 12, 3, 500, 48}, {"2/4 at 100", 600000, 2, 2, 600, 16},
        {"4/4 at 120", 500000, 4, 2, 500, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bars enough for more than two minutes.
        const int bars = 100;
        const test::Bytes file = barsFile(c.micros, c.numerator, c.power, bars);
        Fixture f;
        const SongFileRead read = readSongBytes(file.data(), file.size(), currentSongSettings(f.state));
        ASSERT_TRUE(read.song) << read.refusal;
        applySongFile(f.state, *read.song);
        EXPECT_EQ(f.state.quarterMs, c.quarterMs);
        EXPECT_EQ(f.state.stepsPerMeasure, c.stepsPerMeasure);
        ASSERT_EQ(f.state.songEvents.count(), bars);
        f.roll.drawRoll();
        for (int k = 0; k < bars; ++k) {
            // The file's bar k sounds at k bars of its own time; the roll puts it on its line.
            const int64_t column = f.roll.column(f.state.songEvents[k].time);
            EXPECT_EQ(column, int64_t{k} * c.stepsPerMeasure) << "bar " << k;
            EXPECT_EQ(f.roll.image().pixel(static_cast<int>(column), 5), kBlack) << "bar " << k;
        }
    }
}

TEST(Grid, EditDrumsSaysSoWhenTheSongIsInAnotherMeter)
{
    const struct {
        int16_t steps, beat;
        const char* meter;
    } cases[] = {{24, 4, "6/8"}, {48, 4, "12/8"}, {16, 8, "2/4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter);
        Fixture f;
        f.state.stepsPerMeasure = c.steps;
        f.state.stepsPerBeat = c.beat;
        f.state.curTrack = kDrumChannel;
        const Events song{{0, packMessage(0x99, 36, 100)}, {10, packMessage(0x89, 36, 0)}};
        f.setSong(song);
        f.roll.selection().start = 0;
        editDrums(f.ctx);
        ASSERT_EQ(f.questions.asked.size(), 1u);
        EXPECT_EQ(f.questions.asked[0].text,
                  std::string("The drum window edits measures of 3/4 and 4/4 only, and this song is in ") + c.meter +
                      ".");
        EXPECT_EQ(f.song(), song) << "the drums stay as they are";
        EXPECT_EQ(f.shell.drumWindowShown, 0);
    }
}

} // namespace
} // namespace qw

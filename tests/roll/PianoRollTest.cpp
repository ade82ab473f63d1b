#include "roll/PianoRoll.h"
#include "model/PackedMsg.h"
#include "roll/RollImage.h"
#include "support/RollFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::RollFixture;

constexpr uint32_t kLightMagenta = kWhite ^ kDarkGreen; // the box over the background

SongEvent on(int32_t time, int note, int vel = 100, int ch = 0) { return {time, packMessage(0x90 + ch, note, vel)}; }
SongEvent off(int32_t time, int note, int ch = 0) { return {time, packMessage(0x80 + ch, note, 0)}; }
SongEvent wheel(int32_t time, int high, int data1 = 0, int ch = 0)
{
    return {time, packMessage(0xE0 + ch, data1, high)};
}

std::vector<uint32_t> snapshot(const RollImage& img)
{
    return {img.bits(), img.bits() + static_cast<std::size_t>(RollImage::kWidth) * RollImage::kHeight};
}

/// The colours of row `row` from column `from` to `to`, as a text like "WGGGW"
/// (W white, K black, G dark green, R red, M light magenta, ? anything else).
std::string span(const RollImage& img, int row, int from, int to)
{
    std::string s;
    for (int x = from; x <= to; ++x) {
        switch (img.pixel(x, row)) {
        case kWhite: s += 'W'; break;
        case kBlack: s += 'K'; break;
        case kDarkGreen: s += 'G'; break;
        case kRed: s += 'R'; break;
        case kLightMagenta: s += 'M'; break;
        default: s += '?'; break;
        }
    }
    return s;
}

TEST(RollImage, StoresOpaqueRgbAndReadsBackBgr)
{
    RollImage img;
    EXPECT_EQ(img.bits()[0], 0xFFFFFFFFu);
    img.setColor(0x123456); // blue 0x12, green 0x34, red 0x56
    img.line(3, 2, 5, 2);
    EXPECT_EQ(img.bits()[2 * RollImage::kWidth + 3], 0xFF563412u);
    EXPECT_EQ(img.pixel(5, 2), 0x123456u);
    EXPECT_EQ(img.pixel(6, 2), kWhite); // both end points, no further
    EXPECT_EQ(img.pixel(2, 2), kWhite);

    img.setPen(RollImage::Pen::Xor);
    img.setColor(kDarkGreen);
    img.fillBox(4, 0, 0, 3); // corners in any order, both included
    EXPECT_EQ(img.bits()[0], 0xFFFF77FFu) << "XOR keeps the alpha byte";
    EXPECT_EQ(img.pixel(3, 2), 0x123456u ^ kDarkGreen);
    EXPECT_EQ(img.pixel(5, 2), 0x123456u);
    img.fillBox(0, 0, 4, 3);
    EXPECT_EQ(img.bits()[0], 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(3, 2), 0x123456u);
}

TEST(RollImage, ClipsAtEveryEdge)
{
    RollImage img;
    img.setColor(kRed);
    img.line(-100, 0, 100000, 0);
    img.line(RollImage::kWidth - 1, -5, RollImage::kWidth - 1, 500);
    img.line(5, 128, 50, 128);  // just below the picture
    img.line(9600, 3, 9700, 3); // just right of it
    img.fillBox(-10, -10, -1, 200);
    img.line(-3, -3, 3, 3);          // slanted, entering at the corner
    img.dottedRow(4, -5, 100000, 3); // points at -5, -2, 1, 4, 7, ...
    img.dottedRow(6, 2, 8, 3);
    EXPECT_EQ(span(img, 0, 0, 2), "RRR");
    EXPECT_EQ(img.pixel(RollImage::kWidth - 1, 0), kRed);
    EXPECT_EQ(img.pixel(RollImage::kWidth - 1, 127), kRed);
    EXPECT_EQ(span(img, 127, 0, 6), "WWWWWWW");
    EXPECT_EQ(span(img, 3, 9590, 9598), "WWWWWWWWW");
    EXPECT_EQ(span(img, 1, 0, 2), "WRW");
    EXPECT_EQ(span(img, 3, 2, 4), "WRW");
    EXPECT_EQ(span(img, 4, 0, 7), "WRWWRWWR");
    EXPECT_EQ(img.pixel(9598, 4), kRed);
    EXPECT_EQ(span(img, 6, 0, 11), "WWRWWRWWRWWW");
    EXPECT_EQ(img.pixel(-1, 0), 0u);
}

TEST(PianoRoll, ColumnRoundsHalfToEvenAndTreatsTempoBelowOneAsOne)
{
    // Own songs' quarters of 8 x tempo, and quarters whose step is not whole: 500 ms (62.5 ms
    // a step), 333 ms (41.625) and 375 ms (46.875), where time x 8 / quarter is the column.
    struct Case {
        int32_t quarterMs;
        int32_t time;
        int64_t col;
    };
    const Case cases[] = {
        {400, 0, 0},
        {400, 24, 0},
        {400, 25, 0},
        {400, 26, 1},
        {400, 75, 2},
        {400, 125, 2},
        {400, 175, 4},
        {400, 274, 5},
        {400, 275, 6},
        {24, 4, 1},
        {24, 5, 2},
        {8, 2000000000, 2000000000},
        {0, 777, 777},
        {-40, 9, 9},
        {1592, INT32_MAX, 10791375},
        {500, 31, 0},
        {500, 32, 1},
        {500, 93, 1},
        {500, 94, 2},
        {500, 125, 2},
        {500, 120000, 1920},
        {333, 20812, 500},
        {333, 20813, 500},
        {333, 20792, 500},
        {333, 20791, 499},
        {375, 120000, 2560},
        {375, 46, 1},
        {375, 23, 0},
        {500, 1000000000, 16000000},
        {333, INT32_MAX, 51591199},
    };
    for (const Case& c : cases) {
        RollFixture f;
        f.state.quarterMs = c.quarterMs;
        EXPECT_EQ(f.roll.column(c.time), c.col) << c.time << " at a quarter of " << c.quarterMs;
    }
}

TEST(PianoRoll, GridHasMeasureAndOctaveLines)
{
    for (int16_t steps : {int16_t{32}, int16_t{24}}) {
        RollFixture f;
        f.state.stepsPerMeasure = steps;
        f.state.quarterMs = 8 * 0; // the first drawing at start-up comes before the tempo is set
        f.roll.drawRoll();
        const RollImage& img = f.roll.image();
        for (int x = 0; x < RollImage::kWidth; ++x) {
            const uint32_t want = x % steps == 0 ? kBlack : kWhite;
            ASSERT_EQ(img.pixel(x, 5), want) << "column " << x << ", " << steps << " steps";
            ASSERT_EQ(img.pixel(x, 127), want) << "column " << x;
        }
        for (int y = 0; y < RollImage::kHeight; ++y) {
            const uint32_t want = y % 12 == 0 ? kBlack : kWhite;
            ASSERT_EQ(img.pixel(1, y), want) << "row " << y;
            ASSERT_EQ(img.pixel(RollImage::kWidth - 1, y), want) << "row " << y;
        }
        EXPECT_EQ(img.color(), kDarkGreen);
        EXPECT_EQ(img.pen(), RollImage::Pen::Copy);
        EXPECT_EQ(f.view.rollChangedCount, 1);
    }
}

TEST(PianoRoll, DrawsNoteLinesToTheEndingEvent)
{
    struct Case {
        const char* what;
        std::vector<SongEvent> song;
        int row;
        std::string want; // columns 0..12 of the row
    };
    const Case cases[] = {
        {"note on to note off, both ends painted", {on(100, 60), off(275, 60)}, 68, "KWGGGGGWWWWWW"},
        {"end rounding to the start is one pixel", {on(100, 60), off(124, 60)}, 68, "KWGWWWWWWWWWW"},
        {"unended note is not drawn", {on(100, 60)}, 68, "KWWWWWWWWWWWW"},
        {"re-struck note: first to the second on, second unended", {on(100, 60), on(300, 60)}, 68, "KWGGGGGWWWWWW"},
        {"re-struck note, second ended by the off", {on(100, 60), on(300, 60), off(500, 60)}, 68, "KWGGGGGGGGGWW"},
        {"velocity 0 ends a line", {on(100, 60), on(200, 60, 0), off(500, 60)}, 68, "KWGGGWWWWWWWW"},
        {"velocity 0 note on is not drawn", {on(100, 61, 0), off(400, 61)}, 67, "KWWWWWWWWWWWW"},
        {"any command with that first data byte ends it", {on(100, 60), wheel(300, 30, 60)}, 68, "KWGGGGGWWWWWW"},
        {"other tracks neither draw nor end",
         {on(100, 60), on(150, 60, 90, 1), off(200, 60, 1), off(400, 60)},
         68,
         "KWGGGGGGGWWWW"},
        {"other notes do not end it", {on(100, 60), off(200, 61), off(300, 60)}, 68, "KWGGGGGWWWWWW"},
        {"pitch-wheel mark at row data2, painting over a note",
         {on(50, 70), wheel(150, 58, 9), off(400, 70)},
         58,
         "KGGRRGGGGWWWW"},
        {"a later note paints over a pitch-wheel mark",
         {wheel(100, 68), on(150, 60), off(300, 60)},
         68,
         "KWRGGGGWWWWWW"},
        {"note 127 lies on row 1", {on(0, 127), off(100, 127)}, 1, "GGGWWWWWWWWWW"},
        {"a note on an octave line", {on(100, 8), off(300, 8), on(450, 8), off(500, 8)}, 120, "KKGGGGGKKGGKK"},
    };
    for (const Case& c : cases) {
        RollFixture f;
        f.setSong(c.song);
        f.roll.drawRoll();
        EXPECT_EQ(span(f.roll.image(), c.row, 0, 12), c.want) << c.what;
        EXPECT_EQ(f.roll.image().color(), kDarkGreen) << c.what;
        EXPECT_EQ(f.view.rollChangedCount, 1) << c.what;
    }
}

// The roll drawn the plain way: clear, grid, then every event in list order,
// each note's end found by scanning forward from its note on.
std::vector<uint32_t> referenceRoll(const ProgramState& st)
{
    RollImage img;
    // time x 8 / quarter, with a quarter of at least 8 ms (a step of 1 ms).
    const int64_t quarter = std::clamp<int64_t>(st.quarterMs, 8, 16777);
    const auto col = [quarter](int64_t t) {
        const int64_t q = 8 * t / quarter;
        const int64_t r = 8 * t % quarter;
        const int64_t c = 2 * r > quarter || (2 * r == quarter && q % 2 != 0) ? q + 1 : q;
        return static_cast<int>(std::min<int64_t>(c, RollImage::kWidth));
    };
    img.clear(kWhite);
    img.setColor(kBlack);
    for (int x = 0; x <= RollImage::kWidth; x += st.stepsPerMeasure) {
        img.line(x, 0, x, RollImage::kHeight);
    }
    for (int y = 0; y <= RollImage::kHeight; y += 12) {
        img.line(0, y, RollImage::kWidth, y);
    }
    const EventList& song = st.songEvents;
    for (int i = 0; i < song.count(); ++i) {
        const packedMsg m = song[i].msg;
        const int a = col(song[i].time);
        if (msgChannel(m) != st.curTrack || a >= RollImage::kWidth) {
            continue;
        }
        if (msgCommand(m) == 144 && msgData2(m) != 0) {
            for (int j = i + 1; j < song.count(); ++j) {
                if (msgChannel(song[j].msg) == st.curTrack && msgData1(song[j].msg) == msgData1(m)) {
                    img.setColor(kDarkGreen);
                    img.line(a, 128 - msgData1(m), col(song[j].time), 128 - msgData1(m));
                    break;
                }
            }
        } else if (msgCommand(m) == 224) {
            img.setColor(kRed);
            img.line(a, msgData2(m), a + 1, msgData2(m));
        }
    }
    return snapshot(img);
}

TEST(PianoRoll, DrawsWhatThePlainAlgorithmDrawsWhateverWasThereBefore)
{
    // Dense songs with overlapping notes of a few pitches, pitch-wheel marks,
    // velocity 0, equal times, a second track, events beyond the roll and data
    // bytes out of range. Each is drawn over the picture of the one before.
    uint32_t seed = 12345;
    const auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    RollFixture f;
    for (int round = 0; round < 8; ++round) {
        // Own tempos, the bar's far end, and quarters of any length (steps not whole).
        f.state.quarterMs = round % 4 == 3   ? 0
                            : round % 4 == 1 ? static_cast<int32_t>(8 + rnd(600))
                                             : 8 * static_cast<int32_t>(1 + rnd(60));
        f.state.stepsPerMeasure = round % 2 == 0 ? 32 : 24;
        f.state.curTrack = static_cast<int16_t>(rnd(2));
        std::vector<SongEvent> song;
        int32_t t = 0;
        for (int i = 0; i < 3000; ++i) {
            t += static_cast<int32_t>(rnd(4) == 0 ? 0 : rnd(400));
            const int ch = static_cast<int>(rnd(2));
            const int pick = static_cast<int>(rnd(10));
            const int note = pick == 0 ? static_cast<int>(rnd(256)) : 54 + static_cast<int>(rnd(12));
            packedMsg m = 0;
            if (pick < 5) {
                m = packMessage(0x90 + ch, note, rnd(5) == 0 ? 0 : 1 + static_cast<int>(rnd(300)));
            } else if (pick < 8) {
                m = packMessage(0x80 + ch, note, 0);
            } else if (pick == 8) {
                m = packMessage(0xE0 + ch, note, static_cast<int>(rnd(140)));
            } else {
                m = -static_cast<packedMsg>(rnd(1 << 24));
            }
            song.push_back({t, m});
        }
        f.setSong(song);
        f.roll.drawRoll();
        ASSERT_EQ(snapshot(f.roll.image()), referenceRoll(f.state)) << "round " << round;
    }
}

TEST(PianoRoll, ShowsOnlyTheCurrentTrackAndPaintsOverTheGrid)
{
    RollFixture f;
    f.setSong({on(1500, 60, 100, 9), off(1700, 60, 9), on(1500, 50, 100, 0), off(1700, 50, 0)});
    f.state.curTrack = 9;
    f.roll.drawRoll();
    EXPECT_EQ(span(f.roll.image(), 68, 29, 35), "WGGGGGW"); // over the measure line at 32
    EXPECT_EQ(span(f.roll.image(), 78, 29, 35), "WWWKWWW");
    f.state.curTrack = 0;
    f.roll.drawRoll();
    EXPECT_EQ(span(f.roll.image(), 68, 29, 35), "WWWKWWW");
    EXPECT_EQ(span(f.roll.image(), 78, 29, 35), "WGGGGGW");
}

TEST(PianoRoll, ClipsAtTheRollsEndAndSurvivesMalformedEvents)
{
    RollFixture f;
    f.state.quarterMs = 8 * 1;
    f.setSong({
        {5, -1 * 65536 * 3 - 256 * 60},   // negative: channel 0, data1 -60
        {6, packMessage(0x90, 0, 100)},   // note 0: row 128, below the roll
        {7, packMessage(0x90, 200, 100)}, // a data byte pushed past 127
        {8, packMessage(0xE0, 0, 300)},   // pitch wheel far below the roll
        {9, packMessage(0x90, 60, 300)},  // velocity past 255 still draws
        {10, packMessage(0x80, 0, 0)},
        {11, packMessage(0x80, 200, 0)},
        {12, packMessage(0x80, 60, 0)},
        on(9598, 40),
        wheel(9599, 20),
        on(9600, 41),
        wheel(9600, 21),
        off(9700, 40),
        off(9800, 41),
        on(2000000000, 42),
        off(INT32_MAX, 42),
    });
    f.roll.drawRoll();
    const RollImage& img = f.roll.image();
    EXPECT_EQ(span(img, 68, 8, 13), "WGGGGW");
    EXPECT_EQ(span(img, 88, 9597, 9599), "WGG");
    EXPECT_EQ(span(img, 20, 9598, 9599), "WR");
    EXPECT_EQ(span(img, 87, 9597, 9599), "WWW");
    EXPECT_EQ(span(img, 21, 9597, 9599), "WWW");
}

TEST(PianoRoll, ClickAndDragSelectWholeMeasures)
{
    struct Case {
        int16_t steps;
        std::vector<double> moves;
        int32_t selStart, selEnd;
    };
    const Case cases[] = {
        {32, {}, 32, 63},
        {32, {70}, 32, 64},
        {32, {70, 50, 10, -20}, 32, 64}, // moving back never shrinks it
        {32, {100, 70}, 32, 64},
        {32, {100, 50}, 32, 96},
        {32, {63.4}, 32, 63},
        {24, {}, 24, 47},
        {24, {50}, 24, 48},
    };
    for (const Case& c : cases) {
        RollFixture f;
        f.state.stepsPerMeasure = c.steps;
        f.roll.drawRoll();
        const auto before = snapshot(f.roll.image());
        f.roll.mouseDown(40);
        EXPECT_TRUE(f.roll.dragging());
        for (double x : c.moves) {
            f.roll.mouseMove(x);
        }
        f.roll.mouseUp();
        EXPECT_EQ(f.roll.selection().start, c.selStart);
        EXPECT_EQ(f.roll.selection().end, c.selEnd);
        EXPECT_FALSE(f.roll.dragging());
        EXPECT_TRUE(f.roll.selection().shown);
        EXPECT_EQ(f.view.rollChangedCount, 2 + static_cast<int>(c.moves.size()));

        // Exactly the selected columns are XORed, whatever was drawn before.
        const RollImage& img = f.roll.image();
        for (int x = 0; x < 200; ++x) {
            const bool in = x >= c.selStart && x <= c.selEnd;
            for (int y : {0, 5, 127}) {
                const uint32_t plain = before[static_cast<std::size_t>(y) * RollImage::kWidth + x] & 0xFFFFFF;
                const uint32_t bgr = ((plain & 0xFF) << 16) | (plain & 0xFF00) | (plain >> 16);
                ASSERT_EQ(img.pixel(x, y), in ? bgr ^ kDarkGreen : bgr) << "column " << x << " row " << y;
            }
        }
        // Hiding the box restores the picture bit for bit.
        f.roll.clearSelection();
        EXPECT_EQ(snapshot(f.roll.image()), before);
        EXPECT_EQ(f.roll.selection().start, c.selStart);
        EXPECT_EQ(f.roll.selection().end, c.selEnd);
    }
}

TEST(PianoRoll, SelectionEnablesCopyCutAndEditDrumsOnTheDrumTrack)
{
    for (int16_t track : {int16_t{0}, int16_t{8}, int16_t{9}, int16_t{10}}) {
        RollFixture f;
        f.state.curTrack = track;
        f.setSong({on(1700, 60, 100, track), off(2000, 60, track)});
        f.roll.drawRoll();
        const auto plain = snapshot(f.roll.image());
        f.roll.mouseDown(40);
        EXPECT_EQ(span(f.roll.image(), 68, 33, 41), "MKKKKKKKM") << "the box turns notes black";
        f.roll.mouseUp();
        EXPECT_TRUE(f.view.enabled[Control::EditCopy]);
        EXPECT_TRUE(f.view.enabled[Control::EditCut]);
        EXPECT_EQ(f.view.enabled[Control::EditDrums], track == 9) << "track " << track;

        // A new press replaces the box; a redraw hides it and keeps the selected columns.
        f.roll.mouseDown(100);
        f.roll.mouseUp();
        EXPECT_EQ(span(f.roll.image(), 5, 62, 65), "WWKW");
        EXPECT_EQ(span(f.roll.image(), 5, 94, 98), "WWGMM");
        f.roll.drawRoll();
        EXPECT_EQ(snapshot(f.roll.image()), plain);
        EXPECT_FALSE(f.roll.selection().shown);
        EXPECT_EQ(f.roll.selection().start, 96);
        EXPECT_EQ(f.roll.selection().end, 127);
        for (Control c : {Control::EditCopy, Control::EditCut, Control::EditDrums}) {
            EXPECT_FALSE(f.view.enabled[c]);
        }
    }
}

TEST(PianoRoll, MouseMoveWithoutPressChangesNothing)
{
    RollFixture f;
    f.roll.drawRoll();
    const auto before = snapshot(f.roll.image());
    f.roll.mouseMove(5000);
    f.roll.mouseMove(0);
    EXPECT_EQ(snapshot(f.roll.image()), before);
    EXPECT_EQ(f.roll.selection().start, 0);
    EXPECT_EQ(f.roll.selection().end, 0);
    EXPECT_FALSE(f.roll.selection().shown);
    EXPECT_EQ(f.roll.left(), 0);
    EXPECT_EQ(f.view.rollChangedCount, 1);
}

TEST(PianoRoll, SelectionHiddenDuringADragStaysHidden)
{
    // Ctrl+X or a take's end can hide the selection while the button is still held.
    RollFixture f;
    f.roll.drawRoll();
    const auto plain = snapshot(f.roll.image());
    f.roll.mouseDown(40);
    f.roll.clearSelection();
    f.roll.mouseMove(70);
    f.roll.mouseUp();
    EXPECT_EQ(snapshot(f.roll.image()), plain);
    EXPECT_FALSE(f.roll.selection().shown);
    EXPECT_FALSE(f.roll.dragging());
    EXPECT_FALSE(f.view.enabled[Control::EditCopy]);
    EXPECT_EQ(f.roll.selection().end, 63);
    f.roll.clearSelection(); // must not XOR a box that is not there
    EXPECT_EQ(snapshot(f.roll.image()), plain);
}

TEST(PianoRoll, DragScrollsTheRollButNotTheScrollBar)
{
    RollFixture f; // inner width 474
    f.roll.drawRoll();
    f.roll.mouseDown(400);
    f.roll.mouseMove(474); // at the edge: no scroll
    EXPECT_EQ(f.roll.left(), 0);
    f.roll.mouseMove(500);
    EXPECT_EQ(f.roll.left(), -26);
    EXPECT_EQ(f.view.rollLeft, -26);
    f.roll.mouseMove(520);
    EXPECT_EQ(f.roll.left(), -46);
    f.roll.mouseMove(50); // 4 pixels inside the left edge
    EXPECT_EQ(f.roll.left(), -40);
    EXPECT_EQ(f.view.rollLeft, -40);
    f.roll.mouseMove(3); // column 0 ends up right of the window's edge
    EXPECT_EQ(f.roll.left(), 7);
    f.roll.mouseMove(2); // left is no longer negative
    EXPECT_EQ(f.roll.left(), 7);
    f.roll.mouseUp();

    // The scroll bar still holds its value; its next change puts the roll back.
    f.roll.scrollTo(0);
    EXPECT_EQ(f.roll.left(), 0);
    EXPECT_EQ(f.view.rollLeft, 0);

    // Near the roll's right end the roll scrolls while 9600 - width > -left.
    f.roll.scrollTo(9125);
    EXPECT_EQ(f.view.rollLeft, -9125);
    f.roll.mouseDown(9400);
    f.roll.mouseMove(9700);
    EXPECT_EQ(f.roll.left(), 474 - 9700);
    f.roll.mouseMove(9800);
    EXPECT_EQ(f.roll.left(), 474 - 9700);
    f.roll.mouseUp();
}

} // namespace
} // namespace qw

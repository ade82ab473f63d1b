#include "smf/SmfWriter.h"
#include "model/PackedMsg.h"
#include "smf/SmfTestSupport.h"
#include "support/StateFixture.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

using test::Bytes;
using test::StateFixture;

Bytes slice(const Bytes& b, std::size_t from, std::size_t n) { return Bytes(b.begin() + from, b.begin() + from + n); }

TEST(SmfWriter, EmptySongIsTheEightyNineByteFile)
{
    StateFixture f;
    Bytes want = test::cat({
        {0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x01, 0x90}, // 0-13
        {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x43},                                     // 14-21
        {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80},                                           // 22-28
        {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},                                     // 29-36
    });
    for (int c = 0; c < 16; ++c) {
        want.insert(want.end(), {0x00, static_cast<uint8_t>(0xC0 + c), 0x00});
    }
    want.insert(want.end(), {0x00, 0xFF, 0x2F, 0x00});
    ASSERT_EQ(want.size(), 89u);
    EXPECT_EQ(encodeSong(f.state), want);
}

TEST(SmfWriter, VarLenTable)
{
    const std::vector<std::pair<uint32_t, Bytes>> cases{
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {2097151, {0xFF, 0xFF, 0x7F}},
        {2097152, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        // Beyond the usual four bytes a fifth one keeps long pauses exact.
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {2147483647, {0x87, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [value, bytes] : cases) {
        SCOPED_TRACE(value);
        SmfWriter w;
        w.writeByte(0xAA);
        w.setTrackByteCount(5);
        w.writeVarLen(value);
        EXPECT_EQ(w.bytes(), test::cat({{0xAA}, bytes}));
        EXPECT_EQ(w.trackByteCount(), 5 + static_cast<int32_t>(bytes.size()));
    }
}

TEST(SmfWriter, LengthFieldAndSeekingBack)
{
    SmfWriter w;
    w.writeTag("MTrk");
    w.writeLength32(0);
    w.writeByte(0x11);
    w.seek(4);
    w.setTrackByteCount(3);
    w.writeLength32(0x00ABCDEF);
    EXPECT_EQ(w.bytes(), (Bytes{0x4D, 0x54, 0x72, 0x6B, 0x00, 0xAB, 0xCD, 0xEF, 0x11}));
    EXPECT_EQ(w.trackByteCount(), 3);
}

TEST(SmfWriter, TempoAndMeterFields)
{
    // One tick is one millisecond: the division is the quarter in ms, the set-tempo value the
    // same in microseconds; the program's own quarters (8 x tempo) give 8 x tempo and 8000 x tempo.
    struct Case {
        int32_t quarterMs;
        int16_t steps, beat;
        Bytes division, micros, signature;
    };
    const std::vector<Case> cases{
        {8 * 1, 32, 8, {0x00, 0x08}, {0x00, 0x1F, 0x40}, {0x04, 0x02, 0x18, 0x08}},
        {8 * 199, 24, 8, {0x06, 0x38}, {0x18, 0x4A, 0xC0}, {0x03, 0x02, 0x18, 0x08}},
        {8 * 2097, 32, 8, {0x41, 0x88}, {0xFF, 0xFB, 0x40}, {0x04, 0x02, 0x18, 0x08}},
        // Quarters of other files: 120 and 180 beats a minute, in 6/8, 12/8 and 2/4.
        {500, 24, 4, {0x01, 0xF4}, {0x07, 0xA1, 0x20}, {0x06, 0x03, 0x0C, 0x08}},
        {333, 48, 4, {0x01, 0x4D}, {0x05, 0x14, 0xC8}, {0x0C, 0x03, 0x0C, 0x08}},
        {500, 16, 8, {0x01, 0xF4}, {0x07, 0xA1, 0x20}, {0x02, 0x02, 0x18, 0x08}},
        // A quarter that no file can express is written as the nearest one that fits.
        {0, 32, 8, {0x00, 0x08}, {0x00, 0x1F, 0x40}, {0x04, 0x02, 0x18, 0x08}},
        {8 * -7, 32, 8, {0x00, 0x08}, {0x00, 0x1F, 0x40}, {0x04, 0x02, 0x18, 0x08}},
        {8 * 4096, 32, 8, {0x41, 0x89}, {0xFF, 0xFF, 0x28}, {0x04, 0x02, 0x18, 0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarterMs);
        StateFixture f;
        f.state.quarterMs = c.quarterMs;
        f.state.stepsPerMeasure = c.steps;
        f.state.stepsPerBeat = c.beat;
        const Bytes b = encodeSong(f.state);
        ASSERT_EQ(b.size(), 89u);
        EXPECT_EQ(slice(b, 12, 2), c.division);
        EXPECT_EQ(slice(b, 26, 3), c.micros);
        EXPECT_EQ(slice(b, 33, 4), c.signature);
    }
}

TEST(SmfWriter, EveryEventCarriesItsStatusAndItsOwnLength)
{
    StateFixture f;
    for (int c = 0; c < 16; ++c) {
        f.state.patches[c] = static_cast<int16_t>(100 + c);
    }
    f.setSong({
        {0, packMessage(0x90, 0x3C, 0x40)},
        {0, packMessage(0x91, 0x40, 0x50)},
        {0, packMessage(0x91, 0x43, 0x50)}, // same status again: written again
        {127, packMessage(0xC2, 0x05, 0)},  // program change: one data byte
        {255, packMessage(0xD3, 0x40, 0)},  // channel pressure: one data byte
        {16638, packMessage(0xE4, 0x00, 0x40)},
        {16638, packMessage(0xB5, 0x07, 0x64)},
        {16639, packMessage(0x80, 0x3C, 0x00)},
    });
    const Bytes b = encodeSong(f.state);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(slice(b, 37 + 3 * c, 3),
                  (Bytes{0x00, static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(100 + c)}));
    }
    const Bytes events = test::cat({
        {0x00, 0x90, 0x3C, 0x40},
        {0x00, 0x91, 0x40, 0x50},
        {0x00, 0x91, 0x43, 0x50},
        {0x7F, 0xC2, 0x05},
        {0x81, 0x00, 0xD3, 0x40},
        {0xFF, 0x7F, 0xE4, 0x00, 0x40},
        {0x00, 0xB5, 0x07, 0x64},
        {0x01, 0x80, 0x3C, 0x00},
    });
    ASSERT_EQ(b.size(), 89 + events.size());
    EXPECT_EQ(slice(b, 85, events.size()), events);
    EXPECT_EQ(slice(b, b.size() - 4, 4), (Bytes{0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(slice(b, 18, 4), (Bytes{0x00, 0x00, 0x00, static_cast<uint8_t>(67 + events.size())}));
}

TEST(SmfWriter, MessagesThatAreNotChannelMessagesAreLeftOut)
{
    // Written with their status they would make a reader misread all that follows.
    StateFixture f;
    f.setSong({
        {10, packMessage(0x90, 0x3C, 0x40)},
        {20, packMessage(0x3C, 0x40, 0)},
        {25, packMessage(0xF0, 0x01, 0x02)},
        {30, packMessage(0x80, 0x3C, 0x00)},
    });
    const Bytes b = encodeSong(f.state);
    EXPECT_EQ(slice(b, 85, b.size() - 89), (Bytes{0x0A, 0x90, 0x3C, 0x40, 0x14, 0x80, 0x3C, 0x00}));
    EXPECT_EQ(b[21], 67 + 8);

    // Data bytes that only a malformed file can bring are kept below the status range.
    f.setSong({{0, packMessage(0x90, 0xBC, 0xC0)}, {0, packMessage(0xE0, 0x80, 0x40)}});
    const Bytes c = encodeSong(f.state);
    EXPECT_EQ(slice(c, 85, c.size() - 89), (Bytes{0x00, 0x90, 0x7F, 0x7F, 0x00, 0xE0, 0x7F, 0x40}));
}

TEST(SmfWriter, LongestSongFitsTheLengthField)
{
    // Many events, the last as far from the one before as a time can be.
    constexpr int kEvents = 1000000;
    StateFixture f;
    for (int i = 0; i < kEvents; ++i) {
        f.state.songEvents.push({i == kEvents - 1 ? INT32_MAX : 0, packMessage(0x90, 60, 100)});
    }
    const Bytes b = encodeSong(f.state);
    const uint32_t length = (uint32_t{b[19]} << 16) | (uint32_t{b[20]} << 8) | b[21];
    EXPECT_EQ(length + (uint32_t{b[18]} << 24), b.size() - 22);
    EXPECT_EQ(b.size(), 89u + 4u * (kEvents - 1) + 8u);
}

} // namespace
} // namespace qw

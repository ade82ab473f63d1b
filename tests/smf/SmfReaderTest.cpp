/*
 * Feeds the Standard MIDI File reader with files built byte by byte in memory and compares what it
 * makes of them: events in milliseconds, tempo, meter, patches, the reason for a refusal, and what
 * a save would lose. Each file goes through readBytes(), which sets known starting values first,
 * so that a test can tell a value taken from the file from one left alone. The expected times come
 * from msOf() or are worked out by hand, apart from the reader's own arithmetic.
 */
#include "smf/SmfReader.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/ByteSource.h"
#include "smf/SmfTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace qw {
namespace {

using test::Bytes;
using test::cat;
using test::chunk;
using test::header;
using test::track;

// The outcome of one read, copied out of the reader so that it outlives it; failure is meant for
// when ok is false.
struct Read {
    bool ok;
    SongFileContents contents;
    std::string failure;
};

/// Reads from memory, starting from tempo 50, 4/4 and every patch 0.
Read readBytes(const Bytes& file)
{
    Read r{false, {}, {}};
    // The reader writes into these contents and leaves what the file does not give. A quarter of
    // 400 ms differs from the 500 ms that a file without a tempo means, so the two can be told
    // apart.
    r.contents.quarterMs = 8 * 50;
    r.contents.stepsPerMeasure = 32;
    ByteSource source(file.data(), file.size());
    SmfReader reader(source, r.contents);
    r.ok = reader.read();
    // Taken after read(), which is what finds the reason.
    r.failure = reader.failure();
    return r;
}

// The second data byte defaults to 0, as program changes and channel pressure carry just one.
SongEvent ev(int32_t time, int status, int data1, int data2 = 0) { return {time, packMessage(status, data1, data2)}; }

/// A set-tempo event at delta `delta`.
Bytes tempo(uint8_t delta, uint32_t micros)
{
    // The length is three bytes and the microseconds follow with the highest byte first: 500000 is
    // 07 A1 20. The delta is a single byte, so it has to stay below 0x80, where a further byte
    // would be expected.
    return {delta, 0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)};
}

/// The standard's formula for metrical time at one tempo, rounded to the nearest millisecond.
int32_t msOf(int64_t tick, int division, int64_t micros)
{
    // nearbyint sends halves to the even number in the default rounding mode. At 500000 us and a
    // division of 96, tick 145 is 755.2 ms and becomes 755.
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(tick) * micros / division / 1000.0));
}

// One file and what is expected from it; the defaults fit a file that counts in quarters and sets
// no tempo, meter or patch.
struct Case {
    const char* name;
    Bytes file;
    std::vector<SongEvent> events;
    // 500 is the standard's tempo when a file sets none. Files in SMPTE time without a tempo
    // expect 400 instead, the starting value, because their ticks do not depend on a quarter.
    int32_t quarterMs = 500; ///< the grid's quarter note
    // Left empty, the measure must still have its 32 starting steps and meterRead must be false.
    std::optional<int16_t> steps = {}; ///< set when a time signature was read
    // Pairs of channel and program; a channel that is not listed must have patch 0.
    std::vector<std::pair<int, int16_t>> patches = {};
};

TEST(SmfReader, TimesAndEventsOfFilesFromAnywhere)
{
    // A delta of 0, then a note on for key 60 at velocity 64 on channel 0.
    const Bytes note60{0x00, 0x90, 0x3C, 0x40};
    // Deltas carry seven bits a byte, with the high bit set on all but the last: 83 60 is 3 * 128
    // + 96 = 480 ticks. A division with its top bit set is SMPTE time, a negative frame rate and
    // then the ticks in a frame: E7 28 is -25 and 40, or 1000 ticks a second. E3 64 is -29 and
    // 100, or 2997 ticks a second, so tick 29970 falls at 10 seconds.
    const std::vector<Case> cases{
        {"the program's own form: one tick is one millisecond",
         cat({header(1, 1, 400), track(cat({tempo(0, 400000), {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
                                                               0x00, 0xC3, 0x05, 0x83, 0x60, 0x93, 0x3C, 0x40}}))}),
         {ev(480, 0x93, 60, 64)},
         400,
         24,
         {{3, 5}}},
        {"division 96 at the default tempo: a quarter is 500 ms",
         cat({header(0, 1, 96), track({0x60, 0x90, 0x3C, 0x40, 0x30, 0x80, 0x3C, 0x00, 0x01, 0x90, 0x3E, 0x40})}),
         {ev(500, 0x90, 60, 64), ev(750, 0x80, 60, 0), ev(msOf(145, 96, 500000), 0x90, 62, 64)}},
        {"division 960: each time from its whole tick count, so nothing drifts",
         [] {
             // One tick is 0.52 ms here. Rounding each delta by itself would make it 1 ms and end
             // the run at 960 ms; counting whole ticks ends it at 500.
             Bytes data;
             for (int i = 0; i < 960; ++i) {
                 data.insert(data.end(), {0x01, 0xB0, 0x01, uint8_t(i % 128)});
             }
             return cat({header(0, 1, 960), track(data)});
         }(),
         [] {
             std::vector<SongEvent> want;
             for (int i = 0; i < 960; ++i) {
                 // The first event already has a delta of 1, so event i stands at tick i + 1.
                 want.push_back(ev(msOf(i + 1, 960, 500000), 0xB0, 1, i % 128));
             }
             return want;
         }()},
        {"division 480 and a tempo map in the first chunk of format 1, for the notes of the second",
         cat({header(1, 2, 480),
              track(cat({tempo(0, 500000), tempo(0, 500000), {0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}})), // 960: 60 bpm
              track({0x83, 0x60, 0x91, 0x3C, 0x40, 0x87, 0x40, 0x81, 0x3C, 0x00})}),
         // tick 480: 500 ms; tick 1440: 1000 ms + 480 ticks at 1 s a quarter.
         {ev(500, 0x91, 60, 64), ev(2000, 0x81, 60, 0)}},
        {"SMPTE 25 frames of 40 ticks: a tick is a millisecond; tempo events do not change it",
         cat({header(0, 1, 0xE728), track(cat({tempo(0, 1000000), {0x83, 0x60, 0x90, 0x3C, 0x40}}))}),
         {ev(480, 0x90, 60, 64)},
         1000},
        {"SMPTE 30 frames of 80 ticks",
         cat({header(0, 1, 0xE250), track({0x01, 0x90, 0x3C, 0x40, 0x01, 0x90, 0x3E, 0x40, 0x92, 0x5E, 0x90, 0x40,
                                            0x40})}),
         // 2400 ticks a second: tick 1 is 0.42 ms, tick 2 0.83 ms, tick 2400 one second.
         {ev(0, 0x90, 60, 64), ev(1, 0x90, 62, 64), ev(1000, 0x90, 64, 64)},
         400},
        {"SMPTE -29 is 29.97 frames a second",
         cat({header(0, 1, 0xE364), track({0x81, 0xEA, 0x12, 0x90, 0x3C, 0x40})}), // tick 29970
         {ev(10000, 0x90, 60, 64)},
         400},
        {"halves round to the even millisecond",
         cat({header(0, 1, 2), track(cat({tempo(0, 1000), {0x01, 0x90, 0x3C, 0x40, 0x02, 0x90, 0x3D, 0x40}}))}),
         {ev(0, 0x90, 60, 64), ev(2, 0x90, 61, 64)},
         8},
        {"running status goes on after meta and sysex events",
         cat({header(), track({0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x01, 0x61, 0x00, 0x3E, 0x40, 0x00, 0xF0,
                               0x02, 0x7E, 0xF7, 0x05, 0x3F, 0x41, 0x00, 0xFF, 0x2F, 0x00})}),
         {ev(0, 0x90, 60, 64), ev(0, 0x90, 62, 64), ev(5, 0x90, 63, 65)}},
        {"every kind of channel message stays; pressure and programs take one data byte",
         cat({header(), track({0x00, 0xA2, 0x3C, 0x50, 0x01, 0xB2, 0x40, 0x7F, 0x01, 0xD2, 0x30, 0x01, 0x31,
                               0x01, 0xE2, 0x00, 0x40, 0x01, 0xC2, 0x07, 0x01, 0x08, 0x01, 0x92, 0x3C, 0x00})}),
         {ev(0, 0xA2, 60, 80), ev(1, 0xB2, 64, 127), ev(2, 0xD2, 48), ev(3, 0xD2, 49), ev(4, 0xE2, 0, 64),
          ev(5, 0xC2, 7), ev(6, 0xC2, 8), ev(7, 0x92, 60, 0)}},
        {"a program change at time 0 before the channel's first note is its patch; later ones stay",
         cat({header(), track({0x00, 0xC0, 0x05, 0x00, 0x91, 0x3C, 0x40, 0x00, 0xC1, 0x06, 0x00, 0xC0, 0x09,
                               0x83, 0x60, 0xC0, 0x07, 0x00, 0xC2, 0x85, 0x00, 0xC2, 0x03})}),
         {ev(0, 0x91, 60, 64), ev(0, 0xC1, 6), ev(0, 0xC0, 9), ev(480, 0xC0, 7), ev(480, 0xC2, 0x85),
          ev(480, 0xC2, 3)},
         500,
         {},
         {{0, 5}}},
        {"format 1: chunks merged by time, chunk order at equal times",
         cat({header(1, 3, 500), track({0x00, 0x90, 0x3C, 0x40, 0x0A, 0x80, 0x3C, 0x00}),
              track({0x00, 0x91, 0x3E, 0x40, 0x05, 0x81, 0x3E, 0x00, 0x05, 0xB1, 0x07, 0x10}),
              track({0x0A, 0x92, 0x40, 0x40})}),
         {ev(0, 0x90, 60, 64), ev(0, 0x91, 62, 64), ev(5, 0x81, 62, 0), ev(10, 0x80, 60, 0), ev(10, 0xB1, 7, 16),
          ev(10, 0x92, 64, 64)}},
        {"format 0 with two chunks and a header counting five: both read",
         cat({header(0, 5, 500), track({0x0A, 0x90, 0x3C, 0x40}), track({0x05, 0x91, 0x3E, 0x40})}),
         {ev(5, 0x91, 62, 64), ev(10, 0x90, 60, 64)}},
        {"format 2: the chunks play one after another",
         cat({header(2, 2, 480), track({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0xFF, 0x2F, 0x00}),
              track(cat({tempo(0, 250000), {0x00, 0x91, 0x3E, 0x40, 0x83, 0x60, 0x81, 0x3E, 0x00}}))}),
         {ev(0, 0x90, 60, 64), ev(500, 0x91, 62, 64), ev(750, 0x81, 62, 0)}},
        {"bytes after the last chunk, one to seven of them",
         cat({header(), track(note60), Bytes{0x00, 0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00}}),
         {ev(0, 0x90, 60, 64)}},
        {"unknown chunks of odd lengths are passed over by their lengths",
         cat({header(), chunk("XYZ1", {1}), chunk("XYZ3", {0x4D, 0x54, 0x72}), track(note60),
              chunk("XYZ5", {0x4D, 0x54, 0x72, 0x6B, 0x00})}),
         {ev(0, 0x90, 60, 64)}},
        {"an unknown chunk running past the end of the file",
         cat({header(), track(note60), Bytes{'J', 'U', 'N', 'K', 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3}}),
         {ev(0, 0x90, 60, 64)}},
        {"a track chunk running past the end is read to the end; no end of track",
         cat({header(), Bytes{'M', 'T', 'r', 'k', 0x00, 0x01, 0x00, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x05, 0x3E, 0x40}}),
         {ev(0, 0x90, 60, 64), ev(5, 0x90, 62, 64)}},
        {"end of track ends nothing while the length goes on",
         cat({header(), track({0x00, 0xFF, 0x2F, 0x00, 0x07, 0x90, 0x3C, 0x40})}),
         {ev(7, 0x90, 60, 64)}},
        {"a header of length 10 has its four extra bytes passed over",
         cat({chunk("MThd", {0x00, 0x01, 0x00, 0x01, 0x01, 0xF4, 0x4D, 0x54, 0x72, 0x6B}), track(note60)}),
         {ev(0, 0x90, 60, 64)}},
        {"set tempo at time 0 gives the tempo; its length is respected",
         cat({header(), track({0x00, 0xFF, 0x51, 0x04, 0x06, 0x1A, 0x80, 0x00, 0x00, 0x90, 0x3C, 0x40})}),
         {ev(0, 0x90, 60, 64)},
         400},
        {"the first time signature gives the meter", 
         cat({header(), track({0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x0A, 0xFF, 0x58, 0x04, 0x04, 0x02,
                               0x18, 0x08})}),
         {},
         500,
         24},
        {"6/8: a measure of 24 steps", cat({header(), track({0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08})}), {}, 500, 24},
        {"a track name of 40000 bytes is passed over whole",
         cat({header(), track(cat({{0x00, 0xFF, 0x03, 0x82, 0xB8, 0x40}, Bytes(40000, 0x90), note60}))}),
         {ev(0, 0x90, 60, 64)}},
        {"largest time", cat({header(1, 1, 400), track(cat({tempo(0, 400000), {0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x90,
                                                                                  0x3C, 0x40}}))}),
         {ev(INT32_MAX, 0x90, 60, 64)},
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readBytes(c.file);
        // Stops at the first file refused, since nothing after it could be compared, and prints
        // the reader's reason.
        ASSERT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.contents.events, c.events);
        EXPECT_EQ(r.contents.quarterMs, c.quarterMs);
        // Compared apart from the steps, because a 4/4 signature would give the same 32 steps as
        // no signature.
        EXPECT_EQ(r.contents.meterRead, c.steps.has_value());
        EXPECT_EQ(r.contents.stepsPerMeasure, c.steps.value_or(32));
        // Starts with zeros, so a patch set on a channel that the case does not list fails the
        // comparison.
        std::array<int16_t, 16> patches{};
        for (const auto& [channel, program] : c.patches) {
            patches[channel] = program;
        }
        EXPECT_EQ(r.contents.patches, patches);
    }
}

TEST(SmfReader, TheFirstTimeSignatureGivesTheStepsOfAMeasureAndOfABeat)
{
    // Eight steps a quarter; the beat is the signature's note.
    const struct {
        // The file stores the lower number of a signature as a power of two: 6 and 3 mean 6/8.
        uint8_t numerator, power;
        bool read;
        // A whole note has 32 steps, so a beat is 32 divided by the lower number and a measure is
        // that many times the upper one: 7/16 gives beats of 2 and a measure of 14. In 3/64 a beat
        // would be half a step, so the signature is not taken.
        int16_t steps, beat;
    } cases[] = {
        {2, 2, true, 16, 8},
        {3, 2, true, 24, 8},
        {4, 2, true, 32, 8},
        {6, 3, true, 24, 4},
        {12, 3, true, 48, 4},
        {5, 3, true, 20, 4},
        {2, 1, true, 32, 16},
        {7, 4, true, 14, 2},
        // None the grid can hold: the meter stays as it was.
        {0, 2, false, 32, 8},
        {3, 6, false, 32, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(1 << c.power));
        const Read r = readBytes(cat({header(), track({0x00, 0xFF, 0x58, 0x04, c.numerator, c.power, 0x18, 0x08})}));
        ASSERT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(r.contents.meterRead, c.read);
        EXPECT_EQ(r.contents.stepsPerMeasure, c.steps);
        EXPECT_EQ(r.contents.stepsPerBeat, c.beat);
    }
}

TEST(SmfReader, SaysWhyAFileCannotBeRead)
{
    const Bytes note60{0x00, 0x90, 0x3C, 0x40};
    const std::string endsInTrack = "The file ends inside a track chunk.";
    const std::string noHeader = "There is no header chunk.";
    // The truncated tracks are written out as raw bytes where the chunk's length matters. 88 80 80
    // 80 00 is 8 * 2^28 = 2147483648, one more than the largest number accepted. In the last case
    // the number itself still fits, but at one tick a quarter each tick is 500 ms, so the time
    // does not.
    const std::vector<std::tuple<const char*, Bytes, std::string>> cases{
        {"an empty file", {}, noHeader},
        {"a track without a header", track(note60), noHeader},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, noHeader},
        {"a header cut short", Bytes{'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x01},
         "The file ends inside its header chunk."},
        {"a division of 0", cat({header(0, 1, 0), track(note60)}), "The file's header gives no length to its ticks."},
        {"an event cut short", cat({header(), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0x90, 0x3C}}), endsInTrack},
        {"a delta cut short", cat({header(), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 1, 0x81}}), endsInTrack},
        {"a meta event longer than the file", cat({header(), track({0x00, 0xFF, 0x01, 0x05, 0x41})}), endsInTrack},
        {"a value above 2147483647", cat({header(), track({0x88, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})}),
         "A number in the file is larger than the program can read."},
        {"a song longer than 2147483647 ms",
         cat({header(0, 1, 1), track({0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40})}),
         "The song would last longer than the program can count (about 24 days)."},
    };
    for (const auto& [name, file, why] : cases) {
        SCOPED_TRACE(name);
        const Read r = readBytes(file);
        EXPECT_FALSE(r.ok);
        // The whole sentence is compared, so rewording a message in the reader means changing it
        // here too.
        EXPECT_EQ(r.failure, why);
    }
}

/// A track of `n` note events one tick apart.
Bytes notes(int n)
{
    Bytes data;
    for (int i = 0; i < n; ++i) {
        // Status and both data bytes are written out each time, without running status, so that
        // each event takes four bytes.
        data.insert(data.end(), {0x01, 0x90, 0x3C, 0x40});
    }
    return track(data);
}

TEST(SmfReader, ChunksOfManyEventsAreReadWhole)
{
    // Far more events than the room a chunk gets at once, and a chunk whose length claims more
    // than the file holds.
    Bytes second = notes(150000);
    // Byte 4 is the highest of the length, right after the letters MTrk, so the chunk now claims
    // about two thousand million bytes. It has to be the last chunk, because the reader takes what
    // follows as part of it.
    second[4] = 0x7F;
    const Read r = readBytes(cat({header(1, 2, 500), notes(100000), second}));
    ASSERT_TRUE(r.ok) << r.failure;
    // 100000 from the first chunk and 150000 from the second: neither the growing room nor the
    // false length may cost an event.
    ASSERT_EQ(r.contents.events.size(), 250000u);
    EXPECT_EQ(r.contents.events.back().msg, packMessage(0x90, 0x3C, 0x40));
}

TEST(SmfReader, NamesWhatASaveWouldDrop)
{
    const Bytes note60{0x00, 0x90, 0x3C, 0x40};
    // The tempo at time 0 and the first time signature become the song's own and are not counted
    // as lost. Tempos at ticks 0, 10, 20 and 30 are thus three changes, and one in a later chunk
    // counts as well. Chunks are named as merged only when there is more than one.
    const std::vector<std::pair<Bytes, std::string>> cases{
        {cat({header(1, 1, 400), track(cat({tempo(0, 400000), {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
                                            note60}))}),
         ""},
        {cat({header(0, 1, 500), track(note60)}), ""},
        {cat({header(), track(cat({tempo(0, 500000), {0x00, 0xFF, 0x05, 0x01, 0x61}, tempo(10, 400000),
                                   tempo(10, 300000), tempo(10, 200000)}))}),
         "drops its lyrics and its 3 tempo changes"},
        {cat({header(1, 2, 500), track({0x00, 0xFF, 0x03, 0x01, 0x61, 0x00, 0xF0, 0x01, 0xF7}), track(note60)}),
         "merges its 2 track chunks into one and drops its system-exclusive messages and its track names"},
        {cat({header(), track({0x00, 0xFF, 0x06, 0x01, 0x61, 0x00, 0xFF, 0x59, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x01,
                               0x01, 0x61, 0x00, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
                               0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08})}),
         "drops its texts, its markers, its key signatures, its other meta events and its change of meter"},
        {cat({header(1, 3, 500), track(tempo(0, 500000)), track(tempo(5, 600000)), track(note60)}),
         "merges its 3 track chunks into one and drops its tempo change"},
    };
    for (const auto& [file, drops] : cases) {
        const Read r = readBytes(file);
        ASSERT_TRUE(r.ok) << r.failure;
        EXPECT_EQ(whatSavingDrops(r.contents.foreign), drops);
        // any() has to agree with the text: true exactly when there is something to name.
        EXPECT_EQ(r.contents.foreign.any(), !drops.empty());
    }
}

} // namespace
} // namespace qw

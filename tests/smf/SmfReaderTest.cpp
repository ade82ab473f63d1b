#include "smf/SmfReader.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "smf/ByteSource.h"
#include "smf/SmfTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace qw {
namespace {

using test::Bytes;
using test::cat;
using test::chunk;
using test::header;
using test::track;

struct Read {
    bool ok;
    SongFileContents contents;
};

/// Reads from memory, starting from tempo 50, 4/4 and every patch 0.
Read readBytes(const Bytes& file)
{
    Read r{false, {}};
    r.contents.tempo = 50;
    r.contents.stepsPerMeasure = 32;
    ByteSource source(file.data(), file.size());
    r.ok = SmfReader(source, r.contents).read();
    return r;
}

SongEvent note(int32_t time, int status, int data1, int data2) { return {time, packMessage(status, data1, data2)}; }

struct Case {
    const char* name;
    Bytes file;
    std::vector<SongEvent> events;
    int16_t tempo = 50;
    std::optional<int16_t> steps = {}; ///< set when a time signature was read
    std::vector<std::pair<int, int16_t>> patches = {};
};

TEST(SmfReader, ReadsByTheRules)
{
    const Bytes note60{0x00, 0x90, 0x3C, 0x40};
    const std::vector<Case> cases{
        {"no chunks at all", {}, {}},
        {"header only", header(), {}},
        {"running status, also with bit 7 set in a data byte",
         cat({header(), track({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x05, 0x3F, 0x90, 0x00, 0x81, 0x00, 0x00})}),
         {note(0, 0x90, 60, 64), note(0, 0x90, 62, 64), note(5, 0x90, 63, 144), note(5, 0x81, 0, 0)}},
        {"skipped kinds move the time on; a control change stays; a program change sets a patch",
         cat({header(), track({0x0A, 0xB0, 0x07, 0x64, 0x05, 0xA0, 0x3C, 0x10, 0x03, 0xD0, 0x20,
                               0x02, 0xC3, 0x05, 0x01, 0xE2, 0x00, 0x40, 0x00, 0x80, 0x3C, 0x00})}),
         {note(10, 0xB0, 7, 100), note(21, 0xE2, 0, 64), note(21, 0x80, 60, 0)},
         50,
         {},
         {{3, 5}}},
        {"a program byte above 127 is read as 127",
         cat({header(), track({0x00, 0xC0, 0x85, 0x00, 0xC5, 0xFF, 0x00, 0xC4, 0x7F, 0x00, 0xC6, 0x00})}),
         {},
         50,
         {},
         {{0, 127}, {5, 127}, {4, 127}}},
        {"a byte without any status before it starts the next delta",
         cat({header(), track({0x05, 0x06, 0x90, 0x3C, 0x40})}),
         {note(11, 0x90, 60, 64)}},
        {"system messages without data, sysex and its running status",
         cat({header(), track({0x00, 0xF8, 0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7, 0x00, 0x90, 0x3C, 0x40})}),
         {note(0, 0x90, 60, 64)}},
        {"set tempo 500000", cat({header(), track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})}), {}, 62},
        {"set tempo reads three bytes whatever its length says",
         cat({header(), track({0x00, 0xFF, 0x51, 0x00, 0x06, 0x1A, 0x80, 0x00, 0x90, 0x3C, 0x40})}),
         {note(0, 0x90, 60, 64)},
         50},
        {"set tempo below 8000 gives 1", cat({header(), track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x1F, 0x3F})}), {}, 1},
        {"set tempo of 0 gives 1", cat({header(), track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00})}), {}, 1},
        {"largest set tempo", cat({header(), track({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF})}), {}, 2097},
        {"numerator 3 is 3/4", cat({header(), track({0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08})}), {}, 50, 24},
        {"numerator 6 is 4/4", cat({header(), track({0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08})}), {}, 50, 32},
        {"end of track ends nothing while the length goes on",
         cat({header(), track({0x00, 0xFF, 0x2F, 0x00, 0x07, 0x90, 0x3C, 0x40})}),
         {note(7, 0x90, 60, 64)}},
        {"two track chunks: events of the last, settings of both in order",
         cat({header(),
              track({0x00, 0xFF, 0x51, 0x03, 0x00, 0x1F, 0x40, 0x00, 0xC1, 0x07, 0x00, 0xC2, 0x08, 0x00, 0x90, 0x3C,
                     0x40}),
              track({0x00, 0xC2, 0x09, 0x00, 0xFF, 0x51, 0x03, 0x00, 0x3E, 0x80, 0x04, 0x91, 0x3D, 0x41})}),
         {note(4, 0x91, 61, 65)},
         2,
         {},
         {{1, 7}, {2, 9}}},
        {"running status and time across chunks: status kept, time restarts",
         cat({header(), track({0x10, 0x92, 0x3C, 0x40}), track({0x03, 0x3E, 0x40})}),
         {note(3, 0x92, 62, 64)}},
        {"a file without a header", track(note60), {note(0, 0x90, 60, 64)}},
        {"header of length 10 skips four bytes",
         cat({chunk("MThd", {0x00, 0x01, 0x00, 0x01, 0x01, 0x90, 0x4D, 0x54, 0x72, 0x6B}), track(note60)}),
         {note(0, 0x90, 60, 64)}},
        {"only the lowest byte of the header length counts",
         cat({Bytes{0x4D, 0x54, 0x68, 0x64, 0x7F, 0x7F, 0x7F, 0x06, 0x00, 0x01, 0x00, 0x01, 0x01, 0x90},
              track(note60)}),
         {note(0, 0x90, 60, 64)}},
        {"header length below 6 still reads six bytes",
         cat({Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x01, 0x90},
              track(note60)}),
         {note(0, 0x90, 60, 64)}},
        {"an unknown chunk with a length that is a multiple of four",
         cat({header(), chunk("XYZW", {1, 2, 3, 4, 5, 6, 7, 8}), track(note60)}),
         {note(0, 0x90, 60, 64)}},
        {"four stray bytes after the last chunk",
         cat({header(), track(note60), Bytes{0, 0, 0, 0}}),
         {note(0, 0x90, 60, 64)}},
        {"a track-name meta event of 32767 bytes is skipped whole",
         cat({header(), track(cat({{0x00, 0xFF, 0x03, 0x81, 0xFF, 0x7F}, Bytes(32767, 0x90), note60}))}),
         {note(0, 0x90, 60, 64)}},
        {"the last event may run past the chunk's length",
         cat({header(), Bytes{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x02, 0x05, 0x90, 0x3C, 0x40}, track(note60)}),
         {note(0, 0x90, 60, 64)}},
        {"the top byte of the track length is not used",
         cat({header(), Bytes{0x4D, 0x54, 0x72, 0x6B, 0xFF, 0x00, 0x00, 0x04}, note60}),
         {note(0, 0x90, 60, 64)}},
        {"largest time",
         cat({header(), track({0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40})}),
         {note(INT32_MAX, 0x90, 60, 64)}},
        {"leading zero groups of any number",
         cat({header(), track({0x80, 0x80, 0x80, 0x80, 0x80, 0x05, 0x90, 0x3C, 0x40})}),
         {note(5, 0x90, 60, 64)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readBytes(c.file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.contents.events, c.events);
        EXPECT_EQ(r.contents.tempo, c.tempo);
        EXPECT_EQ(r.contents.meterRead, c.steps.has_value());
        EXPECT_EQ(r.contents.stepsPerMeasure, c.steps.value_or(32));
        std::array<int16_t, 16> patches{};
        for (const auto& [channel, program] : c.patches) {
            patches[channel] = program;
        }
        EXPECT_EQ(r.contents.patches, patches);
    }
}

TEST(SmfReader, ReadFailures)
{
    const Bytes note60{0x00, 0x90, 0x3C, 0x40};
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"one stray byte after the last chunk", cat({header(), track(note60), {0x00}})},
        {"three stray bytes after the last chunk", cat({header(), track(note60), {0x4D, 0x54, 0x72}})},
        {"a track chunk announcing more than the file holds",
         cat({header(), Bytes{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x09}, note60})},
        {"a header cut short", Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01}},
        {"a long header cut short", Bytes{0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x0A, 0, 1, 0, 1, 1, 0x90, 0}},
        {"a track length cut short", cat({header(), Bytes{0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00}})},
        {"an event cut short at the end of the file",
         cat({header(), Bytes{0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 2, 0x00, 0x90, 0x3C}})},
        {"a delta cut short", cat({header(), Bytes{0x4D, 0x54, 0x72, 0x6B, 0, 0, 0, 1, 0x81}})},
        {"a skipped meta event longer than the file", cat({header(), track({0x00, 0xFF, 0x01, 0x05, 0x41})})},
        {"a track name of 32768 bytes",
         cat({header(), track(cat({{0x00, 0xFF, 0x03, 0x82, 0x80, 0x00}, Bytes(32768, 0)}))})},
        {"a sysex of 32768 bytes", cat({header(), track(cat({{0x00, 0xF0, 0x82, 0x80, 0x00}, Bytes(32768, 0)}))})},
        {"a value above 2147483647", cat({header(), track({0x88, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})})},
        {"a running time above 2147483647", cat({header(), track({0x84, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40, 0x84,
                                                                  0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x40})})},
        {"a set-tempo length above 2147483647 (read before the length is ignored)",
         cat({header(), track({0x00, 0xFF, 0x51, 0x88, 0x80, 0x80, 0x80, 0x00, 0x06, 0x1A, 0x80})})},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(readBytes(file).ok);
    }
}

/// A track of `n` note events one millisecond apart, in the program's own layout.
Bytes songOfNotes(int n)
{
    Bytes data;
    for (int i = 0; i < n; ++i) {
        data.insert(data.end(), {0x01, 0x90, 0x3C, 0x40});
    }
    data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    return cat({header(), track(data)});
}

TEST(SmfReader, CapacityOfTheSong)
{
    const Read full = readBytes(songOfNotes(kSongCapacity));
    ASSERT_TRUE(full.ok);
    ASSERT_EQ(full.contents.events.size(), static_cast<std::size_t>(kSongCapacity));
    EXPECT_EQ(full.contents.events.back().time, kSongCapacity);
    EXPECT_FALSE(readBytes(songOfNotes(kSongCapacity + 1)).ok);
    // The limit is per track chunk: only the last chunk's events are kept.
    const Bytes twoChunks = cat({songOfNotes(kSongCapacity), track({0x00, 0x90, 0x3C, 0x40})});
    const Read second = readBytes(twoChunks);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.contents.events.size(), 1u);
}

} // namespace
} // namespace qw

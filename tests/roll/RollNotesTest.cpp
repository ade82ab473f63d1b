/*
 * Checks how a song's events become the notes drawn on a piano roll, and how rows of keys map to
 * pixels. Each song is packed by ev() and handed to build(), which has to run before track(),
 * lastTime() and firstEndingFrom() are asked about it. The RollFrame test needs no song: it sets
 * heights and scroll offset directly and checks that rowTop() and rowAt() agree.
 */
#include "roll/RollNotes.h"

#include "model/PackedMsg.h"
#include "roll/RollFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw {
namespace {

SongEvent ev(int32_t time, int status, int data1, int data2) { return {time, packMessage(status, data1, data2)}; }

struct NoteCase {
    std::string name;
    std::vector<SongEvent> song;
    std::vector<RollNote> track0; ///< what track 0 holds: on, off, key, velocity, bend
};

TEST(RollNotes, NotesEndAtTheNextEventOfTheirTrackWithTheirNote)
{
    // Only the track and the first data byte decide what ends a note: key 7 struck at 0 ends at
    // 100 because controller 7 carries the same byte. A note that nothing ends runs to the song's
    // last event, so key 64 struck at 20 as the last event gets length 0.
    const std::vector<NoteCase> cases = {
        {"on and off", {ev(0, 0x90, 60, 100), ev(400, 0x80, 60, 0)}, {{0, 400, 60, 100, false}}},
        {"velocity 0 ends and is none", {ev(0, 0x90, 60, 90), ev(300, 0x90, 60, 0)}, {{0, 300, 60, 90, false}}},
        {"re-struck: the first ends at the second, which runs to the song's end",
         {ev(0, 0x90, 60, 100), ev(200, 0x90, 60, 50), ev(900, 0x90, 61, 0)},
         {{0, 200, 60, 100, false}, {200, 900, 60, 50, false}}},
        {"any event of the track with the note's byte ends it",
         {ev(0, 0x90, 7, 100), ev(100, 0xB0, 7, 127)},
         {{0, 100, 7, 100, false}}},
        {"another track's event does not", {ev(0, 0x90, 60, 100), ev(100, 0x81, 60, 0), ev(500, 0x80, 60, 0)},
         {{0, 500, 60, 100, false}}},
        {"a pitch-wheel mark, by its high part", {ev(50, 0xE0, 0, 70)}, {{50, 50, 70, 0, true}}},
        {"a message that is not well formed is skipped", {{10, -5}, ev(20, 0x90, 64, 80)}, {{20, 20, 64, 80, false}}},
        {"note numbers above 127 draw nothing", {ev(0, 0x90, 200, 100)}, {}},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        RollNotes notes;
        notes.build(c.song.data(), c.song.data() + c.song.size());
        const std::span<const RollNote> got = notes.track(0);
        EXPECT_EQ(std::vector<RollNote>(got.begin(), got.end()), c.track0);
        // The last event counts even when it draws nothing, as with key 200; back() needs a song
        // that is not empty.
        EXPECT_EQ(notes.lastTime(), c.song.back().time);
    }
}

TEST(RollNotes, TheFirstNoteStillSoundingIsFoundPastLongNotes)
{
    // Gives three notes in order of their starts: 0 to 100, 50 to 1000 and 200 to 300.
    const std::vector<SongEvent> song = {ev(0, 0x90, 60, 100), ev(50, 0x90, 62, 100), ev(100, 0x90, 60, 0),
                                         ev(200, 0x90, 64, 100), ev(300, 0x90, 64, 0), ev(1000, 0x90, 62, 0)};
    RollNotes notes;
    notes.build(song.data(), song.data() + song.size());
    ASSERT_EQ(notes.track(0).size(), 3u);
    EXPECT_EQ(notes.firstEndingFrom(0, 0), 0u);
    EXPECT_EQ(notes.firstEndingFrom(0, 100), 0u);
    EXPECT_EQ(notes.firstEndingFrom(0, 101), 1u); // the long note from 50 to 1000
    EXPECT_EQ(notes.firstEndingFrom(0, 1000), 1u);
    // Past the last end the answer is the number of notes, 3, one beyond the last index.
    EXPECT_EQ(notes.firstEndingFrom(0, 1001), 3u);
    EXPECT_EQ(notes.firstEndingFrom(5, 0), 0u); // an empty track
}

TEST(RollFrame, RowsFillTheHeightOrTakeTheirSetHeight)
{
    RollFrame f;
    f.fillHeight = 300;
    EXPECT_EQ(f.rowTop(0), 0);
    EXPECT_EQ(f.rowTop(128), 300);
    // 300 pixels do not divide evenly among 128 rows, so each pixel is checked against the edges
    // of its row.
    for (int y = 0; y < 300; ++y) {
        const int row = f.rowAt(y);
        ASSERT_GE(y, f.rowTop(row));
        ASSERT_LT(y, f.rowTop(row + 1));
    }
    f.rowPixels = 10;
    // Row 3 starts at 3 * 10 - 25 = 5. Pixel -26 is -1 after scrolling and must round down to row
    // -1; plain integer division would give 0.
    f.top = 25;
    EXPECT_EQ(f.rowTop(3), 5);
    EXPECT_EQ(f.rowAt(4), 2);
    EXPECT_EQ(f.rowAt(-26), -1);
    EXPECT_EQ(RollFrame::rowOfNote(127), 0);
    EXPECT_EQ(RollFrame::noteOfRow(RollFrame::rowOfNote(60)), 60);
    for (int note : {1, 3, 6, 8, 10, 61, 70}) {
        EXPECT_TRUE(RollFrame::isBlackKey(note)) << note;
    }
    for (int note : {0, 2, 4, 5, 7, 9, 11, 60, 71}) {
        EXPECT_FALSE(RollFrame::isBlackKey(note)) << note;
    }
}

} // namespace
} // namespace qw

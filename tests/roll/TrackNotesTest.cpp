/*
 * Exercises editing a track's notes: findNotes() pairs events into notes, noteAt() and
 * notesInBox() pick them on the grid, quantizeNotes() shifts them in time, and writeNotes() puts
 * them back among the song's other events. A note carries its start, end, pitch, velocity and the
 * message that ended it. Writing and finding are checked against each other, since an edit goes
 * from events to notes and back.
 */
#include "roll/Quantize.h"
#include "roll/TrackNotes.h"

#include <gtest/gtest.h>

#include <vector>

namespace qw {
namespace {

using Events = std::vector<SongEvent>;

// 144 is 0x90 and 128 is 0x80, the note-on and note-off statuses; the channel added to them is the
// track number the functions are asked for.
packedMsg on(int ch, int note, int vel) { return packMessage(144 + ch, note, vel); }
packedMsg off(int ch, int note, int vel = 0) { return packMessage(128 + ch, note, vel); }

// A song together with the second list that writeNotes() needs to work in, filled by pushing
// events in the order given.
struct Song {
    EventList events;
    EventList work;
    explicit Song(const Events& e)
    {
        for (const SongEvent& x : e) {
            events.push(x);
        }
    }
    Events list() const { return {events.begin(), events.end()}; }
};

TEST(FindNotes, PairsEachNoteOnWithWhatEndsItOnItsTrack)
{
    const Song s({{0, on(0, 60, 90)},
                  {10, on(1, 60, 80)},   // another track
                  {20, off(0, 60, 33)},  // release velocity kept
                  {30, on(0, 62, 70)},
                  {40, on(0, 62, 71)},   // struck again: ends the first
                  {50, on(0, 62, 0)},    // a note on of velocity 0 ends the second
                  {60, on(0, 64, 50)}}); // nothing ends it: not a note
    const std::vector<TrackNote> notes = findNotes(s.events, 0);
    ASSERT_EQ(notes.size(), 3u);
    // The last field keeps how the note ended: the status without its channel, and the release
    // velocity in the third byte, hence 33 * 65536. Notes 1 and 2 show the difference: one cut off
    // by a new strike gets a plain note off, one ended by a note on of velocity 0 keeps kNoteOn.
    EXPECT_EQ(notes[0], (TrackNote{0, 20, 60, 90, kNoteOff + 33 * 65536}));
    EXPECT_EQ(notes[1], (TrackNote{30, 40, 62, 70, kNoteOff}));
    EXPECT_EQ(notes[2], (TrackNote{40, 50, 62, 71, kNoteOn}));
}

TEST(WriteNotes, KeepsNotesWholeAndOtherEventsInPlace)
{
    struct Case {
        const char* name;
        std::vector<TrackNote> notes;
        Events song;
    };
    // Track 0 holds one note from 0 to 10 with a controller inside it and a pitch-wheel event
    // after it; track 1 holds a note that has to survive each rewrite of track 0.
    const Events start{{0, on(0, 60, 90)}, {5, packMessage(176, 7, 100)}, {10, off(0, 60)}, {15, packMessage(224, 0, 70)},
                       {20, on(1, 40, 90)}, {30, off(1, 40)}};
    const Events others{{5, packMessage(176, 7, 100)}, {15, packMessage(224, 0, 70)}, {20, on(1, 40, 90)},
                        {30, off(1, 40)}};
    // The overlap case cuts the first note from 10 to 4, where the same key is struck again.
    // Out-of-range values are pulled in: start -5 becomes 0, pitch 200 and velocity 300 become
    // 127, and an end no later than the start becomes 1, so that the note has a length.
    const std::vector<Case> cases{
        {"unchanged", {{0, 10, 60, 90}}, start},
        {"moved later, past the controllers",
         {{12, 22, 61, 90}},
         {{5, packMessage(176, 7, 100)}, {12, on(0, 61, 90)}, {15, packMessage(224, 0, 70)}, {20, on(1, 40, 90)},
          {22, off(0, 61)}, {30, off(1, 40)}}},
        {"overlap shortens the earlier",
         {{0, 10, 60, 90}, {4, 8, 60, 70}},
         {{0, on(0, 60, 90)}, {4, off(0, 60)}, {4, on(0, 60, 70)}, {5, packMessage(176, 7, 100)}, {8, off(0, 60)},
          {15, packMessage(224, 0, 70)}, {20, on(1, 40, 90)}, {30, off(1, 40)}}},
        {"same start: the longer stays",
         {{0, 10, 60, 90}, {0, 4, 60, 70}},
         {{0, on(0, 60, 90)}, {5, packMessage(176, 7, 100)}, {10, off(0, 60)}, {15, packMessage(224, 0, 70)},
          {20, on(1, 40, 90)}, {30, off(1, 40)}}},
        {"kept within the roll",
         {{-5, -5, 200, 300}},
         {{0, on(0, 127, 127)}, {1, off(0, 127)}, {5, packMessage(176, 7, 100)}, {15, packMessage(224, 0, 70)},
          {20, on(1, 40, 90)}, {30, off(1, 40)}}},
        {"back to back: the end goes first",
         {{0, 10, 60, 90}, {10, 20, 60, 91}},
         {{0, on(0, 60, 90)}, {5, packMessage(176, 7, 100)}, {10, off(0, 60)}, {10, on(0, 60, 91)},
          {15, packMessage(224, 0, 70)}, {20, off(0, 60)}, {20, on(1, 40, 90)}, {30, off(1, 40)}}},
        {"all gone", {}, others},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh song for each case, because writeNotes() changes the list it is given.
        Song s(start);
        // A copy, because writeNotes() may change the notes too: of two with the same start and
        // pitch one is dropped, and the size compared below must then be 1, not the 2 passed in.
        std::vector<TrackNote> notes = c.notes;
        ASSERT_TRUE(writeNotes(s.events, s.work, 0, notes));
        EXPECT_EQ(s.list(), c.song);
        // What is written reads back as the same notes.
        EXPECT_EQ(findNotes(s.events, 0).size(), notes.size());
    }
}

TEST(NoteAt, FindsTheTopNoteAndItsEnd)
{
    // With a quarter of 400 ms and eight columns to a quarter, one column is 50 ms, so the note
    // from 200 to 300 covers columns 4 to 6.
    const RollGrid grid{Grid{400}};
    // Columns 0..8 and 4..6 on row 68 (pitch 60), and 10..18 on row 67.
    const std::vector<TrackNote> notes{{0, 400, 60, 90}, {200, 300, 60, 90}, {500, 900, 61, 90}};
    EXPECT_EQ(noteAt(notes, grid, 1, 68, 1).index, 0);
    EXPECT_EQ(noteAt(notes, grid, 1, 68, 1).part, NotePart::Body);
    EXPECT_EQ(noteAt(notes, grid, 5, 68, 1).index, 1); // drawn later, on top
    // Column 8 is 400 ms, where note 0 ends; a hit there takes hold of the end instead of the
    // body.
    EXPECT_EQ(noteAt(notes, grid, 8, 68, 1).part, NotePart::End);
    EXPECT_EQ(noteAt(notes, grid, 10, 68, 1).index, -1);
    EXPECT_EQ(noteAt(notes, grid, 12, 67, 1).index, 2);
    // The box spans columns 7 to 11 and rows 66 to 69. Note 0 reaches column 8 and note 2 starts
    // at column 10, but note 1 stops at column 6 and is left out.
    EXPECT_EQ(notesInBox(notes, grid, 7, 66, 11, 69), (std::vector<int>{0, 2}));
    EXPECT_EQ(RollGrid::pitchOfRow(0), 127);
    // Rows beyond the keyboard give the nearest pitch instead of a negative one.
    EXPECT_EQ(RollGrid::pitchOfRow(130), 0);
}

// A quarter is 400 ms, a sixteenth 100 ms, a sixteenth triplet 66.7 ms.
TEST(Quantize, PullsStartsAndEndsToEveryGrid)
{
    struct Case {
        const char* name;
        QuantizeSettings settings;
        TrackNote before;
        int32_t start, end;
    };
    // Unless ends are asked for, the end moves by as much as the start. Half strength takes 230
    // half of the way to 200, giving 215, and the end follows from 330 to 315. Swing of 50 delays
    // odd sixteenths by half a step, so the line at 100 moves to 150 and draws in 140. An eighth
    // triplet is 133.3 ms, so its second line rounds to 267.
    const std::vector<Case> cases{
        {"1/4", {QuantizeGrid::Quarter}, {230, 330, 60, 90}, 400, 500},
        {"1/8", {QuantizeGrid::Eighth}, {230, 330, 60, 90}, 200, 300},
        {"1/16", {QuantizeGrid::Sixteenth}, {230, 330, 60, 90}, 200, 300},
        {"1/32", {QuantizeGrid::ThirtySecond}, {230, 330, 60, 90}, 250, 350},
        {"1/8T", {QuantizeGrid::EighthTriplet}, {230, 330, 60, 90}, 267, 367},
        {"1/16T", {QuantizeGrid::SixteenthTriplet}, {230, 330, 60, 90}, 200, 300},
        {"half strength", {QuantizeGrid::Sixteenth, 50}, {230, 330, 60, 90}, 215, 315},
        {"no strength", {QuantizeGrid::Sixteenth, 0}, {230, 330, 60, 90}, 230, 330},
        {"swing makes odd lines late", {QuantizeGrid::Sixteenth, 100, 50}, {140, 240, 60, 90}, 150, 250},
        {"ends too", {QuantizeGrid::Sixteenth, 100, 0, true}, {230, 370, 60, 90}, 200, 400},
        {"an end pulled onto its start keeps a grid line", {QuantizeGrid::Quarter, 100, 0, true}, {10, 60, 60, 90}, 0,
         400},
        {"shorter than a step stays as long", {QuantizeGrid::Sixteenth, 50, 0, true}, {190, 210, 60, 90}, 195, 215},
        {"at the song's start", {QuantizeGrid::Quarter}, {0, 20, 60, 90}, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackNote> notes{c.before};
        // An empty choice means that no note is singled out, and the note moves.
        quantizeNotes(notes, {}, c.settings, 400);
        EXPECT_EQ(notes[0].start, c.start);
        EXPECT_EQ(notes[0].end, c.end);
        EXPECT_EQ(notes[0].pitch, 60);
        EXPECT_EQ(notes[0].velocity, 90);
        // Only full strength lands on the grid in one go; at half strength a second pass would
        // move 215 closer to 200 again.
        if (c.settings.strength == 100) {
            const std::vector<TrackNote> once = notes;
            quantizeNotes(notes, {}, c.settings, 400);
            EXPECT_EQ(notes, once) << "not idempotent";
        }
    }
}

TEST(Quantize, ChordsStayTogetherAndOnlyChosenNotesMove)
{
    std::vector<TrackNote> notes{{95, 300, 64, 80}, {95, 300, 60, 81}, {330, 400, 67, 82}};
    // The flags run parallel to the notes. The third is false, so that note stays at 330 although
    // the line at 300 is near.
    quantizeNotes(notes, {true, true, false}, {QuantizeGrid::Sixteenth}, 400);
    EXPECT_EQ(notes[0].start, 100);
    EXPECT_EQ(notes[1].start, 100);
    EXPECT_EQ(notes[2].start, 330);
    // Written out, the chord keeps its order.
    EventList song;
    EventList work;
    // The song starts empty, so the events are the notes alone. Pitch 64 stays ahead of 60 at time
    // 100: equal starts keep the order of the vector and are not sorted by pitch.
    ASSERT_TRUE(writeNotes(song, work, 0, notes));
    EXPECT_EQ(song[0], (SongEvent{100, on(0, 64, 80)}));
    EXPECT_EQ(song[1], (SongEvent{100, on(0, 60, 81)}));
}

} // namespace
} // namespace qw

/*
 * Runs the note edits on a small song and compares the whole event list afterwards, so a change to
 * a neighbouring event shows up as well as a wrong edit. The edits work on notes, pairs of a note
 * on and its note off, chosen by index or through the selection kept in the context. The table
 * test gives each edit a new fixture, then takes one undo step, which must bring the old song back
 * and leave nothing more to undo. The other tests cover selecting and sounding notes by clicks,
 * and which notes Quantize picks.
 */
#include "commands/EditNotes.h"
#include "commands/History.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using Events = std::vector<SongEvent>;

// 144 is 0x90, the MIDI note on of the first channel; adding the channel number gives the status
// byte of the others.
packedMsg on(int ch, int note, int vel) { return packMessage(144 + ch, note, vel); }
packedMsg off(int ch, int note) { return packMessage(128 + ch, note, 0); }
// Only the high data byte is set, which is enough to recognise the mark in the expected songs.
packedMsg wheel(int ch, int high) { return packMessage(224 + ch, 0, high); }

// Tempo 50 (a step is 50 ms), track 1 current. Note 60 over steps 0..8, note 62 over 8..16, a
// pitch-wheel mark at step 4 and a note of track 2 that no edit may touch.
const Events kSong{{0, on(0, 60, 90)},  {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)},
                   {400, on(0, 62, 91)}, {800, off(0, 62)}, {900, off(1, 40)}};

// Indices count the current track's notes, not events: in kSong 0 is note 60 and 1 is note 62.
// Clearing first makes the selection exactly the given notes.
void selectAt(Fixture& f, std::vector<int> indices)
{
    clearNoteSelection(f.ctx);
    selectNotes(f.ctx, indices);
}

// One row of the table: the edit to run on a new fixture, the caption its undo step must carry,
// and the complete song expected after it.
struct EditCase {
    const char* name;
    std::function<void(Fixture&)> edit;
    std::string undo;
    Events song;
};

TEST(EditNotes, EachEditGivesItsEventsAndOneUndoStep)
{
    // Columns are steps of 50 ms and rows count down from 128, so column 20 with row 128 - 64 is
    // note 64 at 1000 ms. One beat is 400 ms, which puts its end at 1400.
    const std::vector<EditCase> cases{
        {"add at a step and row, one beat long, at the Volume bar's velocity",
         [](Fixture& f) { addNote(f.ctx, 20, 128 - 64); },
         "Undo Add Note",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {400, on(0, 62, 91)},
          {800, off(0, 62)}, {900, off(1, 40)}, {1000, on(0, 64, 96)}, {1400, off(0, 64)}}},
        {"delete the selection",
         [](Fixture& f) {
             // Note 60 ends at 400, where note 62 starts. The end must go with its note while the
             // start at the same time stays.
             selectAt(f, {0});
             deleteNotes(f.ctx);
         },
         "Undo Delete Notes",
         {{0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, on(0, 62, 91)}, {800, off(0, 62)}, {900, off(1, 40)}}},
        {"delete by right click",
         [](Fixture& f) { deleteNotes(f.ctx, 1); },
         "Undo Delete Notes",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {900, off(1, 40)}}},
        {"move a step right and a semitone up; the wheel stays",
         [](Fixture& f) {
             // One step adds 50 ms to both events of the note, 0 to 50 and 400 to 450; the wheel
             // mark stays at 200.
             selectAt(f, {0});
             moveNotes(f.ctx, 1, 1);
         },
         "Undo Move Notes",
         {{0, on(1, 40, 80)}, {50, on(0, 61, 90)}, {200, wheel(0, 70)}, {400, on(0, 62, 91)}, {450, off(0, 61)},
          {800, off(0, 62)}, {900, off(1, 40)}}},
        {"moved onto another note of its pitch: the earlier one is shortened",
         [](Fixture& f) {
             // Note 62 at 400..800 goes four steps left and two semitones down, to note 60 at
             // 200..600. The note 60 already sounding from 0 is cut from 400 to 200, and its end
             // must come before the new start at 200, or it would silence the moved note.
             selectAt(f, {1});
             moveNotes(f.ctx, -4, -2);
         },
         "Undo Move Notes",
         {{0, on(1, 40, 80)}, {0, on(0, 60, 90)}, {200, off(0, 60)}, {200, wheel(0, 70)}, {200, on(0, 60, 91)},
          {600, off(0, 60)}, {900, off(1, 40)}}},
        {"an octave up, limited to the roll's top as a whole",
         [](Fixture& f) {
             // The request is 72 semitones, but the higher note, 62, has room for 65 up to 127.
             // Both notes move by 65, to 125 and 127, which keeps the interval between them.
             selectAt(f, {0, 1});
             moveNotes(f.ctx, 0, 12 * 6);
         },
         "Undo Move Notes",
         {{0, on(1, 40, 80)}, {0, on(0, 125, 90)}, {200, wheel(0, 70)}, {400, off(0, 125)}, {400, on(0, 127, 91)},
          {800, off(0, 127)}, {900, off(1, 40)}}},
        {"never before the song's start",
         [](Fixture& f) {
             // 100 steps would be 5000 ms, but the note starts at 400, so it moves by 400 and
             // keeps its length: 0..400.
             selectAt(f, {1});
             moveNotes(f.ctx, -100, 0);
         },
         "Undo Move Notes",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {0, on(0, 62, 91)}, {200, wheel(0, 70)}, {400, off(0, 62)},
          {400, off(0, 60)}, {900, off(1, 40)}}},
        {"velocity changed, within 1..127",
         [](Fixture& f) {
             // 90 + 37 reaches 127 exactly; 91 + 37 would be 128 and is held at 127.
             selectAt(f, {0, 1});
             changeNoteVelocity(f.ctx, 37);
         },
         "Undo Note Velocity",
         {{0, on(1, 40, 80)}, {0, on(0, 60, 127)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {400, on(0, 62, 127)},
          {800, off(0, 62)}, {900, off(1, 40)}}},
        {"velocity set",
         [](Fixture& f) {
             // A note on with velocity 0 counts as a note off, so 0 is raised to 1 to keep the
             // note.
             selectAt(f, {1});
             setNoteVelocity(f.ctx, 0);
         },
         "Undo Note Velocity",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {400, on(0, 62, 1)},
          {800, off(0, 62)}, {900, off(1, 40)}}},
        {"copy and paste at a column",
         [](Fixture& f) {
             // Column 32 is 1600 ms. The earliest copied note lands there and the other keeps its
             // distance of 400 ms, at 2000.
             selectAt(f, {0, 1});
             copyNotes(f.ctx);
             pasteNotes(f.ctx, 32);
         },
         "Undo Paste Notes",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {400, on(0, 62, 91)},
          {800, off(0, 62)}, {900, off(1, 40)}, {1600, on(0, 60, 90)}, {2000, off(0, 60)}, {2000, on(0, 62, 91)},
          {2400, off(0, 62)}}},
        {"resize by a drag of the end",
         [](Fixture& f) {
             // Offsets count from where the drag began and do not add up: -2 and then -3 moves the
             // end by 3 steps, from 400 to 250. The row offset of 5 has no effect on a resize, and
             // both moves together make one undo step.
             NoteDrag drag(f.ctx, NoteDrag::Kind::Resize, 0, 0, 0);
             drag.moveTo(-2, 0, false);
             drag.moveTo(-3, 5, false);
         },
         "Undo Resize Note",
         {{0, on(1, 40, 80)}, {0, on(0, 60, 90)}, {200, wheel(0, 70)}, {250, off(0, 60)}, {400, on(0, 62, 91)},
          {800, off(0, 62)}, {900, off(1, 40)}}},
        {"a drag by milliseconds",
         [](Fixture& f) {
             // The last argument of moveTo switches the offset from steps to milliseconds, so 7
             // moves the note to 407..807.
             selectAt(f, {1});
             NoteDrag drag(f.ctx, NoteDrag::Kind::Move, -1, 0, 0);
             drag.moveTo(7, 0, true);
         },
         "Undo Move Notes",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {407, on(0, 62, 91)},
          {807, off(0, 62)}, {900, off(1, 40)}}},
        {"adding by a drag sets the length",
         [](Fixture& f) {
             // The new note starts with one beat, 400 ms, and the drag adds 4 steps of 50 ms:
             // 1000..1600.
             NoteDrag drag(f.ctx, NoteDrag::Kind::Add, -1, 20, 128 - 64);
             drag.moveTo(4, 0, false);
         },
         "Undo Add Note",
         {{0, on(0, 60, 90)}, {0, on(1, 40, 80)}, {200, wheel(0, 70)}, {400, off(0, 60)}, {400, on(0, 62, 91)},
          {800, off(0, 62)}, {900, off(1, 40)}, {1000, on(0, 64, 96)}, {1600, off(0, 64)}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setSong(kSong);
        // A quarter of 400 ms gives the 50 ms step that the expected times are built on.
        f.state.quarterMs = 400;
        f.state.velocity = 96;
        c.edit(f);
        EXPECT_EQ(f.song(), c.song);
        EXPECT_EQ(f.ctx.session.history.undoCaption(), c.undo);
        undoStep(f.ctx);
        EXPECT_EQ(f.song(), kSong) << "undo";
        // An edit split into two steps, or a preparation that made a step of its own, would leave
        // something to undo here.
        EXPECT_FALSE(f.ctx.session.history.canUndo()) << "more than one step";
    }
}

TEST(EditNotes, ClicksSelectAndSoundNotes)
{
    Fixture f;
    f.setSong(kSong);
    f.state.quarterMs = 400;
    clickNote(f.ctx, 0, false);
    clickNote(f.ctx, 1, true);
    // A selected note is held as its start time and pitch.
    EXPECT_EQ(f.ctx.notes.selected, (std::vector<NoteKey>{{0, 60}, {400, 62}}));
    clickNote(f.ctx, 0, true); // Ctrl+click takes it out again
    EXPECT_EQ(f.ctx.notes.selected, (std::vector<NoteKey>{{400, 62}}));
    endNoteSound(f.ctx);
    // The sound of one click is ended before the next begins, and a click that takes a note out of
    // the selection sounds it too. The last note off needs endNoteSound.
    EXPECT_EQ(f.engine.sent, (std::vector<test::Sent>{{144, 60, 90}, {128, 60, 0}, {144, 62, 91}, {128, 62, 0},
                                                      {144, 60, 90}, {128, 60, 0}}));
    // Nothing selected: moving and velocity make no step.
    clearNoteSelection(f.ctx);
    moveNotes(f.ctx, 1, 0);
    changeNoteVelocity(f.ctx, 4);
    // The drag is a temporary and is gone at the end of this statement, so the check below sees
    // the state after a finished drag.
    NoteDrag(f.ctx, NoteDrag::Kind::Move, -1, 0, 0).moveTo(3, 0, false);
    EXPECT_FALSE(f.ctx.session.history.canUndo());
    EXPECT_EQ(f.song(), kSong);
}

TEST(QuantizeCommand, WorksOnSelectedNotesElseMeasuresElseTrack)
{
    // Late notes at steps 1 and 33 (one per measure of 4/4), tempo 50: a sixteenth is 100 ms.
    const Events song{{60, on(0, 60, 90)}, {400, off(0, 60)}, {1660, on(0, 62, 91)}, {2000, off(0, 62)}};
    struct Case {
        const char* name;
        std::function<void(Fixture&)> choose;
        // Expected start times of the two notes: 60 goes to 100 and 1660 to 1700 when quantized,
        // and a note outside the choice keeps its time.
        int32_t first, second;
    };
    const std::vector<Case> cases{
        {"whole track", [](Fixture&) {}, 100, 1700},
        {"selected note", [](Fixture& f) { selectNotes(f.ctx, {1}); }, 60, 1700},
        {"selected measure",
         [](Fixture& f) {
             // Columns 0 to 31 cover 0..1599 ms, so the note at 1660 in the second measure is left
             // alone.
             f.roll.selection() = {0, 31, true};
         },
         100, 1660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setSong(song);
        f.state.quarterMs = 400;
        c.choose(f);
        quantize(f.ctx);
        const std::vector<TrackNote> notes = currentNotes(f.ctx);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].start, c.first);
        EXPECT_EQ(notes[1].start, c.second);
        EXPECT_EQ(f.ctx.session.history.undoCaption(), "Undo Quantize");
    }
}

} // namespace
} // namespace qw

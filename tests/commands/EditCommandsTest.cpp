/*
 * Runs the cut, copy, paste and delete commands on a test fixture and compares the song and
 * clipboard they leave with expected event lists. A test puts events, selection columns and the
 * current track in place, queues the answer to a prompt before the command that asks for it, then
 * reads the outcome back from the fixture. Cut and copy store times counted from the selection's
 * start; paste adds the start of the selection as it is by then and moves the events to the
 * current track. A column is 50 ms unless a test changes the tempo, so column 32 stands at 1600
 * ms.
 */
#include "commands/EditCommands.h"
#include "commands/OutOfMemory.h"
#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using Events = std::vector<SongEvent>;

// Channels count from 0, as the current track does: on(2, 60, 90) has status byte 146 and belongs
// to curTrack 2.
packedMsg on(int ch, int note, int vel) { return packMessage(144 + ch, note, vel); }
// A true note off (status 128 and up) with its own release velocity. It differs from on() with
// velocity 0, which also ends a note, and the velocity tests need both forms.
packedMsg off(int ch, int note, int vel = 0) { return packMessage(128 + ch, note, vel); }
// The high byte sits where a note message has its velocity and the low byte where it has its note
// number, so a command that forgot to check the message type would show up in the wheel events.
packedMsg wheel(int ch, int low, int high) { return packMessage(224 + ch, low, high); }

// Tempo 50, 32 steps per measure: measure 1 spans 1600 <= t < 3200.
const Events kRangeSong{
    {1550, on(0, 60, 90)}, {1600, on(0, 61, 90)}, {1600, on(1, 40, 90)}, {3149, off(0, 61)}, {3150, on(0, 62, 90)},
    {3160, off(0, 62)},    {3170, on(1, 41, 90)}, {3199, on(0, 63, 90)}, {3200, off(0, 63)},
};

// One selection with the clipboard and song expected after it. The times in clip count from the
// selection's start, those in song from the song's start.
struct RangeCase {
    const char* name;
    int32_t selStart, selEnd;
    bool copy;
    Events clip, song;
};

// The start column belongs to the range and the end column does not. With 32..63 the range is 1600
// <= t < 3150, so the event at 3149 is taken, as 1549, and the one at 3150 stays. With 32..64 it
// reaches to just before 3200, so 3199 is taken, as 1599. Events on channel 1 stay in both.
TEST(CutCopy, TakesCurrentTrackEventsOfTheRange)
{
    const std::vector<RangeCase> cases{
        // A click in column 40: 32..63, so step 63 (3150..3199) stays.
        {"click cut",
         32,
         63,
         false,
         {{0, on(0, 61, 90)}, {1549, off(0, 61)}},
         {{1550, on(0, 60, 90)},
          {1600, on(1, 40, 90)},
          {3150, on(0, 62, 90)},
          {3160, off(0, 62)},
          {3170, on(1, 41, 90)},
          {3199, on(0, 63, 90)},
          {3200, off(0, 63)}}},
        // A drag into the next measure leaves the selection ending at 64: the whole measure.
        {"drag cut",
         32,
         64,
         false,
         {{0, on(0, 61, 90)}, {1549, off(0, 61)}, {1550, on(0, 62, 90)}, {1560, off(0, 62)}, {1599, on(0, 63, 90)}},
         {{1550, on(0, 60, 90)}, {1600, on(1, 40, 90)}, {3170, on(1, 41, 90)}, {3200, off(0, 63)}}},
        {"click copy", 32, 63, true, {{0, on(0, 61, 90)}, {1549, off(0, 61)}}, kRangeSong},
        {"empty range", 40, 40, false, {}, kRangeSong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setSong(kRangeSong);
        f.setClip({{7, on(0, 1, 1)}}); // an older clipboard is replaced
        f.roll.selection().start = c.selStart;
        f.roll.selection().end = c.selEnd;
        // Both commands run through the same checks, so they must fill the clipboard alike and
        // differ only in what is left of the song.
        c.copy ? copySelection(f.ctx) : cutSelection(f.ctx);
        EXPECT_EQ(f.clip(), c.clip);
        EXPECT_EQ(f.song(), c.song);
        // The count is kept beside the clipboard and has to follow it, down to 0 for an empty
        // range.
        EXPECT_EQ(f.state.captureCount, static_cast<int16_t>(c.clip.size()));
        // Paste is enabled even by the empty range, which leaves nothing to paste.
        EXPECT_TRUE(f.shell.enabled[Control::EditPaste]);
        EXPECT_TRUE(f.shell.statusHistory.empty());
        EXPECT_TRUE(f.questions.asked.empty());
        // The selection's columns outlive the command. The paste tests rely on this when they copy
        // and then paste without selecting again.
        EXPECT_EQ(f.roll.selection().start, c.selStart);
        EXPECT_EQ(f.roll.selection().end, c.selEnd);
    }
}

// Having nothing to take still counts as a cut: the older clipboard is emptied and not kept.
TEST(CutCopy, EmptySongLeavesEmptyClipboardAndEnablesPaste)
{
    Fixture f;
    f.setClip({{0, on(0, 60, 90)}});
    f.roll.selection().start = 0;
    f.roll.selection().end = 31;
    cutSelection(f.ctx);
    EXPECT_TRUE(f.song().empty());
    EXPECT_TRUE(f.clip().empty());
    EXPECT_TRUE(f.shell.enabled[Control::EditPaste]);
}

// Pasting at the same start adds back the 1600 that copying took off, so each pasted event ties
// with its original. The expected list doubles the events at 1600 and 1700, while the one at 1650
// is on another channel and stays single.
TEST(Paste, CopyThenPasteDuplicatesEachEventBeforeItsOriginal)
{
    Fixture f;
    f.setSong({{1600, on(0, 60, 90)}, {1650, on(1, 50, 90)}, {1700, off(0, 60)}});
    f.roll.selection().start = 32;
    f.roll.selection().end = 63;
    copySelection(f.ctx);
    pasteClipboard(f.ctx);
    EXPECT_EQ(f.song(), (Events{{1600, on(0, 60, 90)},
                                {1600, on(0, 60, 90)},
                                {1650, on(1, 50, 90)},
                                {1700, off(0, 60)},
                                {1700, off(0, 60)}}));
    // A paste uses the clipboard up: the item stays disabled until the next cut or copy enables
    // it.
    EXPECT_FALSE(f.shell.enabled[Control::EditPaste]);
    EXPECT_EQ(f.shell.status, "Pasted clipboard contents.");
}

// The cut stores 1600, 1700 and 2000 as 0, 100 and 400. Column 96 is 4800 ms, so they return at
// 4800, 4900 and 5200, now on channel 2. The note at 1625 was on that channel all along, so the
// cut from channel 0 passes it by.
TEST(Paste, CutOnTrack1PastesOnTrack3AtAnotherMeasure)
{
    Fixture f;
    f.setSong({{1600, on(0, 60, 100)}, {1625, on(2, 70, 90)}, {1700, off(0, 60)}, {2000, wheel(0, 3, 70)}});
    f.roll.selection().start = 32;
    f.roll.selection().end = 63;
    cutSelection(f.ctx);
    EXPECT_EQ(f.song(), (Events{{1625, on(2, 70, 90)}}));

    f.state.curTrack = 2;
    f.roll.selection().start = 96; // a click in measure 3
    f.roll.selection().end = 127;
    pasteClipboard(f.ctx);
    const Events pasted{{4800, on(2, 60, 100)}, {4900, off(2, 60)}, {5200, wheel(2, 3, 70)}};
    Events want{{1625, on(2, 70, 90)}};
    want.insert(want.end(), pasted.begin(), pasted.end());
    EXPECT_EQ(f.song(), want);
    // The clipboard was rewritten in place to song times on the current track.
    EXPECT_EQ(f.clip(), pasted);
    // The clipboard now holds song times, so a second paste would add the selection's start to
    // them again. The disabled item keeps the user from that.
    EXPECT_FALSE(f.shell.enabled[Control::EditPaste]);
}

// Clipboard times are milliseconds and not steps. At 800 ms a quarter a column is 100 ms, so
// column 32 moves to 3200, yet the note end still follows 100 ms later, at 3300.
TEST(Paste, TempoChangeMovesThePositionButKeepsTheSpacing)
{
    Fixture f;
    f.setSong({{1600, on(0, 60, 90)}, {1700, off(0, 60)}});
    f.roll.selection().start = 32;
    f.roll.selection().end = 63;
    copySelection(f.ctx);
    f.state.quarterMs = 8 * 100;
    pasteClipboard(f.ctx);
    EXPECT_EQ(f.song(), (Events{{1600, on(0, 60, 90)}, {1700, off(0, 60)}, {3200, on(0, 60, 90)}, {3300, off(0, 60)}}));
}

// The only event is on channel 1 while the current track is 0, so the copy finds nothing although
// the selection covers the event.
TEST(Paste, EmptyClipboardChangesNothingButStillReports)
{
    Fixture f;
    const Events song{{1600, on(1, 60, 90)}};
    f.setSong(song);
    f.roll.selection().start = 32;
    f.roll.selection().end = 63;
    copySelection(f.ctx);
    EXPECT_TRUE(f.clip().empty());
    EXPECT_TRUE(f.shell.enabled[Control::EditPaste]);
    pasteClipboard(f.ctx);
    EXPECT_EQ(f.song(), song);
    EXPECT_EQ(f.shell.status, "Pasted clipboard contents.");
    EXPECT_FALSE(f.shell.enabled[Control::EditPaste]);
}

// The drum track is copied by its channel like the others, and the note on channel 0 at the same
// time 0 is left out. Column 31 ends the range at 1550, and column 64 places the copy at 3200.
TEST(Paste, DrumMeasureCopiedAlongTheDrumTrack)
{
    Fixture f;
    f.state.curTrack = kDrumChannel;
    f.setSong({{0, on(9, 36, 100)},
               {0, on(0, 60, 90)},
               {200, on(9, 38, 100)},
               {400, on(9, 36, 100)},
               {1550, on(9, 42, 80)}}); // the measure's last step lies outside a click's range
    f.roll.selection().start = 0;
    f.roll.selection().end = 31;
    copySelection(f.ctx);
    f.roll.selection().start = 64;
    f.roll.selection().end = 95;
    pasteClipboard(f.ctx);
    EXPECT_EQ(f.song(), (Events{{0, on(9, 36, 100)},
                                {0, on(0, 60, 90)},
                                {200, on(9, 38, 100)},
                                {400, on(9, 36, 100)},
                                {1550, on(9, 42, 80)},
                                {3200, on(9, 36, 100)},
                                {3400, on(9, 38, 100)},
                                {3600, on(9, 36, 100)}}));
}

// Song for the two Paste Special commands: copying measure 1 and pasting it
// back onto itself shows the pasted events before the originals.
const Events kSpecialSong{{1600, on(0, 60, 100)}, {1650, wheel(0, 5, 64)}, {1700, off(0, 60)}};

// Leaves the selection where it was, so a paste right after it lands on the copied events. The
// clipboard then holds the note on at 0, the wheel at 50 and the note off at 100.
void copyMeasure1(Fixture& f)
{
    f.setSong(kSpecialSong);
    f.roll.selection().start = 32;
    f.roll.selection().end = 63;
    copySelection(f.ctx);
}

// The answer is read leniently: spaces are skipped, reading stops at the first character that does
// not fit, &H begins a hexadecimal number, and text without a number gives 0. Halves go to the
// even neighbour, so 2.5 gives 2 and 3.5 gives 4. Cancel arrives as an empty answer and still
// pastes, by 0 semitones.
TEST(PasteTransposed, AnswersGiveTheseSemitones)
{
    const std::vector<std::pair<std::string, int>> cases{
        {"12", 12},   {"-12", -12}, {"abc", 0},      {"2.5", 2},   {"3.5", 4},
        {"-2.5", -2}, {"1 2", 12},  {"7 apples", 7}, {"&H0C", 12}, {"", 0} /* Cancel */,
    };
    for (const auto& [answer, semitones] : cases) {
        SCOPED_TRACE("answer '" + answer + "'");
        Fixture f;
        copyMeasure1(f);
        f.questions.inputAnswers.push_back(answer);
        pasteTransposed(f.ctx);
        const int note = 60 + semitones;
        // The note on and its note off must move together, or the transposed note would never end.
        // The wheel's low byte, 5, lies where a note number would and must not move.
        EXPECT_EQ(f.song(), (Events{{1600, on(0, note, 100)},
                                    {1600, on(0, 60, 100)},
                                    {1650, wheel(0, 5, 64)},
                                    {1650, wheel(0, 5, 64)},
                                    {1700, off(0, note)},
                                    {1700, off(0, 60)}}));
        ASSERT_EQ(f.questions.asked.size(), 1u);
        EXPECT_EQ(f.questions.asked[0].kind, "input");
        EXPECT_EQ(f.questions.asked[0].text, "Enter semitones to transpose selection:");
        EXPECT_EQ(f.questions.asked[0].title, "qwertone");
        EXPECT_EQ(f.shell.status, "Pasted clipboard contents.");
        EXPECT_FALSE(f.shell.enabled[Control::EditPaste]);
    }
}

// The sum is held to the range, not the answer alone: 120 + 12 gives 127 and 5 - 12 gives 0, while
// 60 + 67 just reaches 127. The long answers do not fit in 32 bits, and 1e300 fits in no integer
// type, so they must be limited before they become a note number.
TEST(PasteTransposed, NoteNumbersStayWithin0To127)
{
    struct Case {
        int note;
        std::string answer;
        int want;
    };
    const std::vector<Case> cases{
        {120, "12", 127},         {5, "-12", 0},           {60, "67", 127},    {60, "-60", 0},
        {60, "99999999999", 127}, {60, "-99999999999", 0}, {60, "1e300", 127},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.note) + " by " + c.answer);
        Fixture f;
        // The clipboard is filled directly and no selection is made, so the paste lands at time 0.
        f.setClip({{0, on(0, c.note, 100)}});
        f.questions.inputAnswers.push_back(c.answer);
        pasteTransposed(f.ctx);
        // The velocity and the unused top byte are untouched.
        EXPECT_EQ(f.song(), (Events{{0, on(0, c.want, 100)}}));
    }
}

// The value is added to each velocity above 0 and the sum is limited: 100 + 50 gives 127, and 30 -
// 100 gives 0. It applies to release velocities as well as to strikes.
TEST(PasteChangedVelocity, ChangesSoundingNoteVelocitiesWithin0To127)
{
    struct Case {
        std::string answer;
        int wantOn;  // note on struck at 100
        int wantOff; // note off released at 30
    };
    const std::vector<Case> cases{
        {"-20", 80, 10}, {"20", 120, 50},  {"-100", 0, 0},
        {"-200", 0, 0},  {"50", 127, 80},  {"1e12", 127, 127},
        {"-1e12", 0, 0}, {"abc", 100, 30}, {"", 100, 30} /* Cancel */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("answer '" + c.answer + "'");
        Fixture f;
        // The two messages with velocity 0 check that 0 is not raised. Adding 20 to the note on at
        // 10 would turn a note end into a new strike.
        f.setClip({{0, on(0, 60, 100)},
                   {10, on(0, 62, 0)},
                   {20, off(0, 60, 30)},
                   {30, off(0, 62, 0)},
                   {40, wheel(0, 0, 64)}});
        f.questions.inputAnswers.push_back(c.answer);
        pasteChangedVelocity(f.ctx);
        // A velocity brought to 0 turns its note on into a note end; note ons
        // at 0 and the pitch wheel keep their values.
        EXPECT_EQ(f.song(), (Events{{0, on(0, 60, c.wantOn)},
                                    {10, on(0, 62, 0)},
                                    {20, off(0, 60, c.wantOff)},
                                    {30, off(0, 62, 0)},
                                    {40, wheel(0, 0, 64)}}));
        ASSERT_EQ(f.questions.asked.size(), 1u);
        EXPECT_EQ(f.questions.asked[0].text, "Enter value to change selection:");
        EXPECT_EQ(f.questions.asked[0].title, "qwertone");
        EXPECT_EQ(f.shell.status, "Pasted clipboard contents.");
    }
}

// The copied note on goes from 100 to 80 and is pasted before its original, which keeps 100. The
// note off has velocity 0 and so stays as it is.
TEST(PasteChangedVelocity, WorksOnTheCopiedMeasure)
{
    Fixture f;
    copyMeasure1(f);
    f.questions.inputAnswers.push_back("-20");
    pasteChangedVelocity(f.ctx);
    EXPECT_EQ(f.song(), (Events{{1600, on(0, 60, 80)},
                                {1600, on(0, 60, 100)},
                                {1650, wheel(0, 5, 64)},
                                {1650, wheel(0, 5, 64)},
                                {1700, off(0, 60)},
                                {1700, off(0, 60)}}));
}

// The song mixes message types on two channels, and two events share the time 25, so a command has
// to choose by type and channel and not by time. Deleting the whole track takes the program change
// and the pedal along with the notes.
TEST(Delete, RemovesOnlyTheCurrentTracksEventsOfTheCommand)
{
    const packedMsg program0 = packMessage(0xC0, 7, 0);
    const packedMsg pedal0 = packMessage(0xB0, 64, 127);
    const packedMsg program1 = packMessage(0xC1, 9, 0);
    const Events song{{0, on(0, 60, 90)},  {10, wheel(0, 0, 64)}, {20, wheel(1, 0, 64)}, {25, program0},
                      {25, pedal0},        {28, program1},        {30, on(1, 50, 90)},   {40, off(0, 60)},
                      {50, wheel(0, 0, 70)}};
    struct Case {
        const char* name;
        int16_t track;
        // The commands share one signature, so the table can hold them and a single loop checks
        // them all.
        std::function<void(Context&)> command;
        Events want;
    };
    const std::vector<Case> cases{
        {"pitch wheel, track 1",
         0,
         deletePitchWheel,
         {{0, on(0, 60, 90)},
          {20, wheel(1, 0, 64)},
          {25, program0},
          {25, pedal0},
          {28, program1},
          {30, on(1, 50, 90)},
          {40, off(0, 60)}}},
        {"pitch wheel, track 2",
         1,
         deletePitchWheel,
         {{0, on(0, 60, 90)},
          {10, wheel(0, 0, 64)},
          {25, program0},
          {25, pedal0},
          {28, program1},
          {30, on(1, 50, 90)},
          {40, off(0, 60)},
          {50, wheel(0, 0, 70)}}},
        // The program changes of the track, not its controllers.
        {"patch changes",
         0,
         deletePatchChanges,
         {{0, on(0, 60, 90)},
          {10, wheel(0, 0, 64)},
          {20, wheel(1, 0, 64)},
          {25, pedal0},
          {28, program1},
          {30, on(1, 50, 90)},
          {40, off(0, 60)},
          {50, wheel(0, 0, 70)}}},
        {"whole track", 0, deleteTrack, {{20, wheel(1, 0, 64)}, {28, program1}, {30, on(1, 50, 90)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setSong(song);
        f.state.curTrack = c.track;
        c.command(f.ctx);
        EXPECT_EQ(f.song(), c.want);
        EXPECT_EQ(f.shell.status, "Deleted items from current track only.");
    }
}

// The history must hold exactly one line, so the status is shown once even when nothing was
// removed, and the clipboard is left alone.
TEST(Delete, EmptySongOnlyShowsTheStatus)
{
    Fixture f;
    f.setClip({{0, on(0, 60, 90)}});
    deleteTrack(f.ctx);
    EXPECT_TRUE(f.song().empty());
    EXPECT_EQ(f.clip(), (Events{{0, on(0, 60, 90)}}));
    EXPECT_EQ(f.shell.statusHistory, (std::vector<std::string>{"Deleted items from current track only."}));
}

TEST(MenuCommands, HideAShownSelectionAndRepaintTheRoll)
{
    const std::vector<std::pair<const char*, std::function<void(Context&)>>> commands{
        {"cut", cutSelection},
        {"copy", copySelection},
        {"paste", pasteClipboard},
        {"transposed", pasteTransposed},
        {"velocity", pasteChangedVelocity},
        {"delete pitch wheel", deletePitchWheel},
        {"delete patch changes", deletePatchChanges}, // the song holds none: removes nothing, still redraws
        {"delete whole track", deleteTrack},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        Fixture f;
        f.setSong(kSpecialSong);
        f.setClip({{0, on(0, 60, 90)}});
        // Used by the two commands that ask for a number; for the others it just stays in the
        // queue.
        f.questions.inputAnswers.push_back("1");
        f.roll.mouseDown(40); // a click in column 40 selects 32..63
        f.roll.mouseUp();
        // Cut must be enabled before the command runs, or finding it disabled afterwards would
        // prove nothing.
        ASSERT_TRUE(f.shell.enabled[Control::EditCut]);
        // The click repainted the roll too, so the count starts again here and only the command's
        // own repaint is measured.
        f.shell.rollChangedCount = 0;
        command(f.ctx);
        EXPECT_FALSE(f.roll.selection().shown);
        EXPECT_FALSE(f.shell.enabled[Control::EditCut]);
        EXPECT_FALSE(f.shell.enabled[Control::EditCopy]);
        EXPECT_GT(f.shell.rollChangedCount, 0);
        // Hiding the selection clears only its shown flag; the columns stay.
        EXPECT_EQ(f.roll.selection().start, 32);
        EXPECT_EQ(f.roll.selection().end, 63);
    }
}

// Appends straight to the song at one fixed time, without sorting. Callers have to add their
// groups in time order.
void fillSong(Fixture& f, int count, int channel, int32_t time)
{
    for (int i = 0; i < count; ++i) {
        f.state.songEvents.push({time, on(channel, 60, 90)});
    }
}

// The 20000 events on channel 0 all go to the clipboard at time 0, and the 50 on channel 1 stay.
// That leaves 20050 events after a copy and 50 after a cut.
TEST(Size, CutAndCopyTakeSelectionsOfAnySizeAndOtherTracksStay)
{
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "cut");
        Fixture f;
        fillSong(f, 20000, 0, 1600);
        fillSong(f, 50, 1, 1600);
        f.roll.selection().start = 32;
        f.roll.selection().end = 63;
        if (copy) {
            copySelection(f.ctx);
        } else {
            cutSelection(f.ctx);
        }
        EXPECT_EQ(f.clip(), Events(20000, SongEvent{0, on(0, 60, 90)}));
        EXPECT_EQ(f.state.captureCount, 20000);
        EXPECT_EQ(f.state.songEvents.count(), copy ? 20050 : 50);
        EXPECT_TRUE(f.questions.asked.empty());
    }
}

// 11999 events and 7001 pasted ones make 19000. The pasted ones go to column 32, 1600 ms, behind
// all the others, so the first and last events show that both groups are whole and in order.
TEST(Size, PastesThatTakeTheSongPast12000EventsGoThrough)
{
    const std::vector<std::pair<const char*, std::function<void(Context&)>>> commands{
        {"paste", pasteClipboard}, {"transposed", pasteTransposed}, {"velocity", pasteChangedVelocity}};
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        Fixture f;
        fillSong(f, 11999, 1, 0);
        f.setClip(Events(7001, SongEvent{0, on(0, 60, 90)}));
        f.state.curTrack = 2;
        f.roll.selection().start = 32;
        // An empty answer counts as 0, so all three commands paste the same notes and can share
        // the checks.
        f.questions.inputAnswers.push_back("");
        command(f.ctx);
        EXPECT_EQ(f.state.songEvents.count(), 19000);
        EXPECT_EQ(f.song().front(), (SongEvent{0, on(1, 60, 90)}));
        EXPECT_EQ(f.song().back(), (SongEvent{1600, on(2, 60, 90)}));
        EXPECT_EQ(f.shell.status, "Pasted clipboard contents.");
        // The prompts for a number are recorded here as well, so the list need not be empty; only
        // a message box would mean that the paste was refused.
        for (const auto& q : f.questions.asked) {
            EXPECT_NE(q.kind, "message") << q.text;
        }
    }
}

// The lambda stands in for a command whose allocation fails. runCommand has to catch the exception
// and turn it into one message; if it escaped, the test would fail here.
TEST(Size, ACommandThatRunsOutOfMemoryIsToldAndTheProgramGoesOn)
{
    Fixture f;
    runCommand(f.ctx, [](Context&) { throw std::bad_alloc(); });
    ASSERT_EQ(f.questions.asked.size(), 1u);
    EXPECT_EQ(f.questions.asked[0].text,
              "There is not enough memory to finish that command, so the song stays as it was.");
}

} // namespace
} // namespace qw

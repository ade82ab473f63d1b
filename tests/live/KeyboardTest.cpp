/*
 * Plays keys, the pitch wheel and patch choices against a fake engine and compares the messages
 * sent, the held-note table and the captured events. A press looks its key up in the key map, adds
 * the octave shift, takes a free slot and sends a note-on on the current track's channel. A
 * release works its note and channel out afresh from the state of that moment, so an octave or
 * track change in between alters what it finds or sends. While recording, notes and wheel moves
 * also go into the take, stamped with the engine's timer.
 */
#include "live/Keyboard.h"

#include "model/PackedMsg.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace qw {
namespace {

using test::Fixture;
using test::Sent;

// Virtual-key codes, where a letter has the code of its ASCII capital. The cases below also use
// bare codes: 88, 67, 86 and 66 are X, C, V and B.
constexpr int kVkQ = 81;
constexpr int kVkComma = 188;
constexpr int kVkShift = 16;
constexpr int kVkZ = 90;
constexpr int kVkBackslash = 220;

struct KeyboardFixture : Fixture {
    KeyboardFixture() { fillKeyMap(state); }
};

TEST(KeyMap, MapsFortyKeysOntoNotes48To81WithTheTwoLayoutsOverlappingOn60To65)
{
    ProgramState state;
    fillKeyMap(state);
    std::map<int, int> keysPerNote;
    int mapped = 0;
    for (int16_t note : state.keyMap) {
        if (note != 0) {
            ++mapped;
            ++keysPerNote[note];
        }
    }
    // 34 notes from 48 to 81, six of them on two keys each: 28 + 12 = 40.
    EXPECT_EQ(mapped, 40);
    for (int note = 48; note <= 81; ++note) {
        EXPECT_EQ(keysPerNote[note], note >= 60 && note <= 65 ? 2 : 1) << "note " << note;
    }
    // The loop above has made an entry for each note from 48 to 81, so a larger count would mean a
    // key mapped outside that range.
    EXPECT_EQ(keysPerNote.size(), 34u);
}

// One step of what the user does at the keyboard.
struct Act {
    enum Kind { Down, Up, Octave, Track, Velocity } kind;
    // A key code for Down and Up, otherwise the new octave shift, track or velocity.
    int value;
};

struct KeyCase {
    std::string name;
    std::vector<Act> acts;
    // The complete list in order, so an extra message fails the case too.
    std::vector<Sent> sent;
    // The table after the last act; 0 marks a free slot.
    std::array<int16_t, 5> held;
};

TEST(Keyboard, PlaysKeysThroughTheKeyMapAndTheHeldNoteTable)
{
    using A = Act;
    // Status 144 is a note-on on channel 0, so track 3 gives 147, and a release is a note-on with
    // velocity 0. An octave is 12 semitones: the top key gives 81 + 36 = 117 and the bottom one 48
    // - 36 = 12.
    const std::vector<KeyCase> cases = {
        {"unmapped keys and codes outside 0..255 do nothing",
         {{A::Down, 65}, {A::Up, 65}, {A::Down, 256}, {A::Up, 256}, {A::Down, -1}, {A::Up, -1}},
         {},
         {0, 0, 0, 0, 0}},
        {"key-down repeats send one note-on",
         {{A::Down, kVkQ}, {A::Down, kVkQ}, {A::Down, kVkQ}, {A::Up, kVkQ}, {A::Up, kVkQ}},
         {{144, 60, 96}, {144, 60, 0}},
         {0, 0, 0, 0, 0}},
        {"Q and comma share 60: one note, the first release ends it",
         {{A::Down, kVkQ}, {A::Down, kVkComma}, {A::Up, kVkComma}, {A::Up, kVkQ}},
         {{144, 60, 96}, {144, 60, 0}},
         {0, 0, 0, 0, 0}},
        {"a fifth key while four are held is ignored, also its release",
         {{A::Down, 90}, {A::Down, 88}, {A::Down, 67}, {A::Down, 86}, {A::Down, 66}, {A::Up, 66}},
         {{144, 48, 96}, {144, 50, 96}, {144, 52, 96}, {144, 53, 96}},
         {48, 50, 52, 53, 0}},
        {"a freed slot is taken again from the lowest",
         {{A::Down, 90}, {A::Down, 88}, {A::Up, 90}, {A::Down, 67}},
         {{144, 48, 96}, {144, 50, 96}, {144, 48, 0}, {144, 52, 96}},
         {52, 50, 0, 0, 0}},
        {"either Shift key plays 65",
         {{A::Down, kVkShift}, {A::Up, kVkShift}},
         {{144, 65, 96}, {144, 65, 0}},
         {0, 0, 0, 0, 0}},
        {"octave +3: backslash plays the highest note 117",
         {{A::Octave, 3}, {A::Down, kVkBackslash}, {A::Up, kVkBackslash}},
         {{144, 117, 96}, {144, 117, 0}},
         {0, 0, 0, 0, 0}},
        {"octave -3: Z plays the lowest note 12",
         {{A::Octave, -3}, {A::Down, kVkZ}, {A::Up, kVkZ}},
         {{144, 12, 96}, {144, 12, 0}},
         {0, 0, 0, 0, 0}},
        {"an octave change while held: the release misses and the slot stays",
         {{A::Down, kVkQ}, {A::Octave, 1}, {A::Up, kVkQ}},
         {{144, 60, 96}},
         {60, 0, 0, 0, 0}},
        {"a track change while held: the release goes out on the new channel",
         {{A::Down, kVkQ}, {A::Track, 3}, {A::Up, kVkQ}},
         {{144, 60, 96}, {147, 60, 0}},
         {0, 0, 0, 0, 0}},
        {"velocity 0 sends silent note-ons", {{A::Velocity, 0}, {A::Down, kVkQ}}, {{144, 60, 0}}, {60, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that held notes, octave and track do not carry over.
        KeyboardFixture f;
        for (const auto& a : c.acts) {
            switch (a.kind) {
            case Act::Down: pressKey(f.ctx, a.value); break;
            case Act::Up: releaseKey(f.ctx, a.value); break;
            // Set straight in the state: notes already held keep their slots under the old number.
            case Act::Octave: f.state.octaveShift = static_cast<int16_t>(a.value); break;
            case Act::Track: f.state.curTrack = static_cast<int16_t>(a.value); break;
            case Act::Velocity: f.state.velocity = static_cast<int16_t>(a.value); break;
            }
        }
        EXPECT_EQ(f.engine.sent, c.sent);
        EXPECT_EQ(f.state.heldNotes, c.held);
        EXPECT_EQ(f.state.captureCount, 0);
    }
}

TEST(Keyboard, NotesPushedPast127AreNotPlayed)
{
    KeyboardFixture f;
    f.state.octaveShift = 5; // not reachable from the octave control, but guarded
    // The shift is added to the note given here: 120 + 60 = 180 is beyond a data byte. Neither
    // call may send, and the press may not take a slot.
    pressNote(f.ctx, 120);
    releaseNote(f.ctx, 120);
    EXPECT_TRUE(f.engine.sent.empty());
    EXPECT_EQ(f.state.heldNotes, (std::array<int16_t, 5>{}));
}

TEST(PitchWheel, ValueIs64MinusTheRowRoundedHalfToEvenWithinTheDataByte)
{
    // The row is rounded first, then subtracted, then limited to 0..127. So 1.5 and 2.5 both round
    // to 2 and give 62, while -63.5 rounds to -64 and its 128 is cut to 127.
    const std::vector<std::pair<double, int>> cases = {
        {0.0, 64}, {0.5, 64}, {1.5, 62},  {2.5, 62},    {3.4, 61},    {63.0, 1},    {64.0, 0},
        {64.5, 0}, {65.0, 0}, {500.0, 0}, {-63.0, 127}, {-63.5, 127}, {-64.0, 127}, {-1e9, 127},
    };
    for (const auto& [y, v] : cases) {
        EXPECT_EQ(pitchWheelValue(y), v) << "y = " << y;
    }
}

TEST(PitchWheel, SendsOnTheCurrentChannelOnlyWhileActive)
{
    KeyboardFixture f;
    EXPECT_FALSE(movePitchWheel(f.ctx, 10));
    EXPECT_TRUE(f.engine.sent.empty());

    f.state.pitchWheelActive = true;
    f.state.curTrack = 2;
    EXPECT_TRUE(movePitchWheel(f.ctx, 10));
    EXPECT_TRUE(movePitchWheel(f.ctx, -200));
    // 226 is the wheel status 224 plus track 2. Row 10 gives 64 - 10 = 54, and row -200 stops at
    // 127.
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{226, 0, 54}, {226, 0, 127}}));
    EXPECT_EQ(f.state.captureCount, 0);
}

TEST(Patch, SelectionSendsAProgramChangeAndSetsTheTracksPatch)
{
    KeyboardFixture f;
    f.state.curTrack = 4;
    choosePatch(f.ctx, 25);
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{196, 25, 0}}));
    EXPECT_EQ(f.state.patches[4], 25);
    EXPECT_EQ(f.shell.status, "Selected new instrument.");

    // A list with no selected entry reports -1: nothing to select.
    choosePatch(f.ctx, -1);
    EXPECT_EQ(f.engine.sent.size(), 1u);
    EXPECT_EQ(f.state.patches[4], 25);
}

// An engine that notes, for every message it sends, how many events the take
// had captured at that moment.
class CaptureOrderEngine : public test::FakeEngine {
public:
    explicit CaptureOrderEngine(const ProgramState& s) : state(s) {}
    const ProgramState& state;
    std::vector<int> capturedAtSend;
    void cmdMidi(int16_t s, int16_t d1, int16_t d2) override
    {
        // Read before the message is passed on, so a count that already includes this message's
        // event proves that capture came first.
        capturedAtSend.push_back(state.captureCount);
        FakeEngine::cmdMidi(s, d1, d2);
    }
};

TEST(Keyboard, WhileRecordingNotesAndWheelAreCapturedBeforeTheyAreSentButPatchesAreNot)
{
    KeyboardFixture f;
    CaptureOrderEngine engine(f.state);
    // Shares the fixture's state but swaps in the noting engine, so the calls below must take this
    // context and not f.ctx.
    Context ctx{f.state, engine, f.shell, f.questions, f.roll, f.session};
    f.state.recording = true;
    f.state.pitchWheelActive = true;
    f.state.curTrack = 1;

    engine.timer = 100;
    pressKey(ctx, kVkQ);
    engine.timer = 150;
    movePitchWheel(ctx, 4);
    choosePatch(ctx, 9);
    engine.timer = 300;
    releaseKey(ctx, kVkQ);
    releaseKey(ctx, kVkQ); // nothing held any more: nothing captured

    // One entry for each message sent: the press, the wheel, the patch, which leaves the count at
    // 2, and the release. The second release sends nothing and so adds no entry.
    EXPECT_EQ(engine.capturedAtSend, (std::vector<int>{1, 2, 2, 3}));
    ASSERT_EQ(f.state.captureCount, 3);
    EXPECT_EQ(f.state.clipEvents[0], (SongEvent{100, packMessage(145, 60, 96)}));
    EXPECT_EQ(f.state.clipEvents[1], (SongEvent{150, packMessage(225, 0, 60)}));
    EXPECT_EQ(f.state.clipEvents[2], (SongEvent{300, packMessage(145, 60, 0)}));
}

TEST(AllNotesOff, SilencesEveryChannelAndFreesTheHeldSlots)
{
    KeyboardFixture f;
    // Four releases lost to an octave change would leave the keyboard dead.
    for (int key : {90, 88, 67, 86}) {
        pressKey(f.ctx, key);
    }
    f.state.octaveShift = 1;
    for (int key : {90, 88, 67, 86}) {
        // Looks for a note 12 higher than the one in the slot, so all four slots stay taken.
        releaseKey(f.ctx, key);
    }
    f.engine.sent.clear();

    allNotesOff(f.ctx);
    ASSERT_EQ(f.engine.sent.size(), 32u);
    // Two controllers on each of the 16 channels: 120 cuts the sound, then 123 ends the notes.
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(f.engine.sent[2 * c], (Sent{176 + c, 120, 0}));
        EXPECT_EQ(f.engine.sent[2 * c + 1], (Sent{176 + c, 123, 0}));
    }
    EXPECT_EQ(f.state.heldNotes, (std::array<int16_t, 5>{}));

    pressKey(f.ctx, kVkQ);
    // The octave shift is still 1, so Q gives 60 + 12 = 72. That it sounds at all shows the slots
    // are free again.
    EXPECT_EQ(f.engine.sent.back(), (Sent{144, 72, 96}));
}

TEST(ReleaseHeldNotes, ReleasesEveryHeldNoteOnTheCurrentChannelAndCapturesWhileRecording)
{
    KeyboardFixture f;
    pressKey(f.ctx, kVkZ);
    pressKey(f.ctx, kVkQ);
    f.state.curTrack = 2;
    // Switched on after the presses, so the take holds the two releases and no note-on.
    f.state.recording = true;
    f.engine.timer = 40;
    f.engine.sent.clear();

    releaseHeldNotes(f.ctx);
    EXPECT_EQ(f.engine.sent, (std::vector<Sent>{{146, 48, 0}, {146, 60, 0}}));
    EXPECT_EQ(f.state.heldNotes, (std::array<int16_t, 5>{}));
    ASSERT_EQ(f.state.captureCount, 2);
    EXPECT_EQ(f.state.clipEvents[1], (SongEvent{40, packMessage(146, 60, 0)}));

    // The keys' own releases arrive later and find nothing.
    releaseKey(f.ctx, kVkZ);
    releaseKey(f.ctx, kVkQ);
    EXPECT_EQ(f.engine.sent.size(), 2u);
    // With the table empty a second call has nothing to release and sends nothing.
    releaseHeldNotes(f.ctx);
    EXPECT_EQ(f.engine.sent.size(), 2u);
}

} // namespace
} // namespace qw

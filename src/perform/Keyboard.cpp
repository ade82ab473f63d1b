#include "perform/Keyboard.h"

#include "model/Context.h"
#include "model/Numbers.h"
#include "model/PackedMsg.h"
#include "model/ProgramState.h"
#include "model/Shell.h"
#include "perform/MidiEngine.h"
#include "perform/Recording.h"

#include <algorithm>
#include <cstdint>

namespace qw {

namespace {

constexpr int16_t kAllSoundOff = 120;
constexpr int16_t kAllNotesOff = 123;
constexpr int kHeldSlots = 4; // slot 4 of heldNotes stays 0 and ends the search
constexpr int kMaxNote = 127;

struct KeyNote {
    uint8_t keyCode;
    int16_t note;
};

// The letter row and the keys right of it are the white keys from 48, the row
// above them the black keys; the Q row holds the white keys from 60 and the
// digit row the black keys. Both layouts cover 60 to 65.
constexpr KeyNote kKeyNotes[] = {
    {90, 48},  {83, 49}, {88, 50},  {68, 51}, {67, 52}, {86, 53},  {71, 54},  {66, 55},  {72, 56},  {78, 57},
    {74, 58},  {77, 59}, {188, 60}, {81, 60}, {76, 61}, {50, 61},  {190, 62}, {87, 62},  {186, 63}, {51, 63},
    {191, 64}, {69, 64}, {16, 65},  {82, 65}, {53, 66}, {84, 67},  {54, 68},  {89, 69},  {55, 70},  {85, 71},
    {73, 72},  {57, 73}, {79, 74},  {48, 75}, {80, 76}, {219, 77}, {187, 78}, {221, 79}, {8, 80},   {220, 81},
};

/// The note of a key after the octave shift, or -1 when the key plays nothing.
int shiftedNote(const ProgramState& state, int16_t note)
{
    if (note < 1) {
        return -1;
    }
    const int shifted = note + 12 * state.octaveShift;
    return shifted > kMaxNote ? -1 : shifted;
}

int heldSlotOf(const ProgramState& state, int note)
{
    for (int i = 0; i < kHeldSlots; ++i) {
        if (state.heldNotes[i] == note) {
            return i;
        }
    }
    return -1;
}

/// Captures (while a take records) and sends one played message, in that
/// order, so that the capture carries the time at which the message left.
void play(Context& ctx, int16_t status, int16_t data1, int16_t data2)
{
    if (ctx.state.recording) {
        recordMidiData(ctx, status, data1, data2);
    }
    ctx.engine.cmdMidi(status, data1, data2);
}

/// Frees a slot and sends its release as a note-on with velocity 0 on the current channel.
void releaseSlot(Context& ctx, int slot)
{
    const auto note = ctx.state.heldNotes[slot];
    ctx.state.heldNotes[slot] = 0;
    play(ctx, static_cast<int16_t>(kNoteOn + ctx.state.curTrack), note, 0);
}

} // namespace

void fillKeyMap(ProgramState& state)
{
    for (const auto& k : kKeyNotes) {
        state.keyMap[k.keyCode] = k.note;
    }
}

void noteon(Context& ctx, int16_t note)
{
    ProgramState& state = ctx.state;
    const int shifted = shiftedNote(state, note);
    if (shifted < 0) {
        return;
    }
    // A held key repeats its key-down; the repeats end here.
    if (heldSlotOf(state, shifted) >= 0) {
        return;
    }
    int slot = 0;
    while (slot < kHeldSlots && state.heldNotes[slot] > 0) {
        ++slot;
    }
    if (slot == kHeldSlots) {
        return; // four notes are held: the key is ignored
    }
    const auto n = static_cast<int16_t>(shifted);
    const auto status = static_cast<int16_t>(kNoteOn + state.curTrack);
    if (state.recording) {
        recordMidiData(ctx, status, n, state.velocity);
    }
    state.heldNotes[slot] = n;
    ctx.engine.cmdMidi(status, n, state.velocity);
}

void noteoff(Context& ctx, int16_t note)
{
    const int shifted = shiftedNote(ctx.state, note);
    if (shifted < 0) {
        return;
    }
    // The release looks for the note at the octave in force now; a note held
    // from another octave keeps its slot.
    const int slot = heldSlotOf(ctx.state, shifted);
    if (slot < 0) {
        return;
    }
    releaseSlot(ctx, slot);
}

void keyDown(Context& ctx, int keyCode)
{
    if (keyCode < 0 || keyCode >= static_cast<int>(ctx.state.keyMap.size())) {
        return;
    }
    noteon(ctx, ctx.state.keyMap[keyCode]);
}

void keyUp(Context& ctx, int keyCode)
{
    if (keyCode < 0 || keyCode >= static_cast<int>(ctx.state.keyMap.size())) {
        return;
    }
    noteoff(ctx, ctx.state.keyMap[keyCode]);
}

int16_t pitchWheelValue(double y)
{
    // The pointer can leave the picture while a button is held; MIDI data bytes
    // stop at 0 and 127.
    const int64_t v = roundHalfEven(64.0 - y);
    return static_cast<int16_t>(std::clamp<int64_t>(v, 0, kMaxNote));
}

bool pitchWheelMove(Context& ctx, double y)
{
    if (!ctx.state.pitchWheelActive) {
        return false;
    }
    play(ctx, static_cast<int16_t>(kPitchWheel + ctx.state.curTrack), 0, pitchWheelValue(y));
    return true;
}

void selectPatch(Context& ctx, int16_t p)
{
    // A list whose selection was cleared reports no entry; there is nothing to select then.
    if (p < 0 || p > kMaxNote) {
        return;
    }
    // Program changes are sent but never captured: a track's patch lives in `patches`.
    ctx.engine.cmdMidi(static_cast<int16_t>(kProgramChange + ctx.state.curTrack), p, 0);
    ctx.state.patches[ctx.state.curTrack] = p;
    ctx.shell.setStatus("Selected new instrument.");
}

void allNotesOff(Context& ctx)
{
    for (int16_t c = 0; c < 16; ++c) {
        ctx.engine.cmdMidi(static_cast<int16_t>(kControlChange + c), kAllSoundOff, 0);
        ctx.engine.cmdMidi(static_cast<int16_t>(kControlChange + c), kAllNotesOff, 0);
    }
    // Everything is silent now; slots whose release was lost (focus gone,
    // octave changed) would otherwise block the keyboard for good.
    for (int i = 0; i < kHeldSlots; ++i) {
        ctx.state.heldNotes[i] = 0;
    }
}

void releaseHeldNotes(Context& ctx)
{
    for (int slot = 0; slot < kHeldSlots; ++slot) {
        if (ctx.state.heldNotes[slot] > 0) {
            releaseSlot(ctx, slot);
        }
    }
}

} // namespace qw

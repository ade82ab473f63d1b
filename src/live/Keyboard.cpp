#include "live/Keyboard.h"

#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "model/StatusLine.h"
#include "live/Capture.h"
#include "live/Instrument.h"
#include "engine/MidiEngine.h"

#include <algorithm>
#include <cstdint>

namespace qw {

namespace {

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

/// Captures (while a take records) or keeps (while none does) one played message.
void capture(const Instrument& player, int16_t status, int16_t data1, int16_t data2)
{
    if (player.state.recording) {
        captureMessage(player, status, data1, data2);
    } else {
        keepPlayed(player, player.engine.getMidiTimer(), status, data1, data2);
    }
}

/// Captures or keeps and sends one played message, in that order, so that the
/// capture carries the time at which the message left.
void play(const Instrument& player, int16_t status, int16_t data1, int16_t data2)
{
    capture(player, status, data1, data2);
    player.engine.cmdMidi(status, data1, data2);
}

/// Frees a slot and sends its release as a note-on with velocity 0 on the current channel.
void releaseSlot(const Instrument& player, int slot)
{
    const auto note = player.state.heldNotes[slot];
    player.state.heldNotes[slot] = 0;
    play(player, static_cast<int16_t>(kNoteOn + player.state.curTrack), note, 0);
}

} // namespace

void fillKeyMap(ProgramState& state)
{
    for (const auto& k : kKeyNotes) {
        state.keyMap[k.keyCode] = k.note;
    }
}

void pressNote(const Instrument& player, int16_t note) { pressSoundingNote(player, shiftedNote(player.state, note)); }

void releaseNote(const Instrument& player, int16_t note)
{
    // The release looks for the note at the octave in force now; a note held
    // from another octave keeps its slot.
    releaseSoundingNote(player, shiftedNote(player.state, note));
}

void pressSoundingNote(const Instrument& player, int note)
{
    ProgramState& state = player.state;
    if (note < 1 || note > kMaxNote) {
        return;
    }
    // A held key repeats its key-down; the repeats end here.
    if (heldSlotOf(state, note) >= 0) {
        return;
    }
    int slot = 0;
    while (slot < kHeldSlots && state.heldNotes[slot] > 0) {
        ++slot;
    }
    if (slot == kHeldSlots) {
        return; // four notes are held: the key is ignored
    }
    const auto n = static_cast<int16_t>(note);
    const auto status = static_cast<int16_t>(kNoteOn + state.curTrack);
    capture(player, status, n, state.velocity);
    state.heldNotes[slot] = n;
    player.engine.cmdMidi(status, n, state.velocity);
}

void releaseSoundingNote(const Instrument& player, int note)
{
    if (note < 1) {
        return;
    }
    const int slot = heldSlotOf(player.state, note);
    if (slot >= 0) {
        releaseSlot(player, slot);
    }
}

void pressKey(const Instrument& player, int keyCode)
{
    if (keyCode < 0 || keyCode >= static_cast<int>(player.state.keyMap.size())) {
        return;
    }
    pressNote(player, player.state.keyMap[keyCode]);
}

void releaseKey(const Instrument& player, int keyCode)
{
    if (keyCode < 0 || keyCode >= static_cast<int>(player.state.keyMap.size())) {
        return;
    }
    releaseNote(player, player.state.keyMap[keyCode]);
}

int16_t pitchWheelValue(double y)
{
    // The pointer can leave the picture while a button is held; MIDI data bytes
    // stop at 0 and 127.
    const int64_t v = roundHalfEven(64.0 - y);
    return static_cast<int16_t>(std::clamp<int64_t>(v, 0, kMaxNote));
}

bool movePitchWheel(const Instrument& player, double y)
{
    if (!player.state.pitchWheelActive) {
        return false;
    }
    play(player, static_cast<int16_t>(kPitchWheel + player.state.curTrack), 0, pitchWheelValue(y));
    return true;
}

void choosePatch(const Instrument& player, int16_t p)
{
    // A list whose selection was cleared reports no entry; there is nothing to select then.
    if (p < 0 || p > kMaxNote) {
        return;
    }
    // Program changes are sent but never captured: a track's patch lives in `patches`.
    player.engine.cmdMidi(static_cast<int16_t>(kProgramChange + player.state.curTrack), p, 0);
    player.state.patches[player.state.curTrack] = p;
    player.status.setStatus("Selected new instrument.");
}

void allNotesOff(const Instrument& player)
{
    for (int16_t c = 0; c < 16; ++c) {
        player.engine.cmdMidi(static_cast<int16_t>(kControlChange + c), kAllSoundOff, 0);
        player.engine.cmdMidi(static_cast<int16_t>(kControlChange + c), kAllNotesOff, 0);
    }
    // Everything is silent now; slots whose release was lost (focus gone,
    // octave changed) would otherwise block the keyboard for good.
    for (int i = 0; i < kHeldSlots; ++i) {
        player.state.heldNotes[i] = 0;
    }
}

void releaseHeldNotes(const Instrument& player)
{
    for (int slot = 0; slot < kHeldSlots; ++slot) {
        if (player.state.heldNotes[slot] > 0) {
            releaseSlot(player, slot);
        }
    }
}

} // namespace qw

#pragma once

#include <cstdint>

namespace qw {

struct ProgramState;
struct Instrument;

/// Fills the 40 entries of the key map (Windows virtual-key code -> note).
void fillKeyMap(ProgramState& state);

/// Key press of a mapped note (the key map's entry, before the octave shift).
void pressNote(const Instrument& player, int16_t note);
/// Key release of a mapped note.
void releaseNote(const Instrument& player, int16_t note);
/// A press and a release of note `note` itself (1..127, no octave shift), as the roll's keys
/// play it: on the current track, in a held-note slot and captured during a take, as a key.
void pressSoundingNote(const Instrument& player, int note);
void releaseSoundingNote(const Instrument& player, int note);

/// A key of the computer keyboard pressed or released, by its Windows virtual-key code.
void pressKey(const Instrument& player, int keyCode);
void releaseKey(const Instrument& player, int keyCode);

/// Pitch-wheel value of a pointer row: 64 - y rounded half to even, limited to 0..127.
int16_t pitchWheelValue(double y);
/// The pointer moved over the keyboard picture: sends (and captures while recording) the pitch wheel for row y.
/// Does nothing and returns false when the pitch wheel is not active.
bool movePitchWheel(const Instrument& player, double y);

/// The user chose patch p: its program change on the current track, kept as the track's patch.
void choosePatch(const Instrument& player, int16_t p);

/// All Sound Off and All Notes Off on every channel; frees every held-note slot.
void allNotesOff(const Instrument& player);

/// The keyboard lost the focus: every held note is released as its key would have been.
void releaseHeldNotes(const Instrument& player);

} // namespace qw

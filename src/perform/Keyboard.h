#pragma once

#include <cstdint>

namespace qw {

struct ProgramState;
struct Context;

/// Fills the 40 entries of the key map (Windows virtual-key code -> note).
void fillKeyMap(ProgramState& state);

/// Key press of a mapped note (the key map's entry, before the octave shift).
void noteon(Context& ctx, int16_t note);
/// Key release of a mapped note.
void noteoff(Context& ctx, int16_t note);

/// Picture1_KeyDown / Picture1_KeyUp with a Windows virtual-key code.
void keyDown(Context& ctx, int keyCode);
void keyUp(Context& ctx, int keyCode);

/// Pitch-wheel value of a pointer row: 64 - y rounded half to even, limited to 0..127.
int16_t pitchWheelValue(double y);
/// Picture1_MouseMove: sends (and captures while recording) the pitch wheel for row y.
/// Does nothing and returns false when the pitch wheel is not active.
bool pitchWheelMove(Context& ctx, double y);

/// LstInst_Click: program change of patch p on the current track.
void selectPatch(Context& ctx, int16_t p);

/// All Sound Off and All Notes Off on every channel; frees every held-note slot.
void allNotesOff(Context& ctx);

/// The keyboard lost the focus: every held note is released as its key would have been.
void releaseHeldNotes(Context& ctx);

} // namespace qw

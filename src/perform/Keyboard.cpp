#include "perform/Keyboard.h"

#include "model/Context.h"
#include "model/ProgramState.h"

namespace qw {

void fillKeyMap(ProgramState&) {}
void noteon(Context&, int16_t) {}
void noteoff(Context&, int16_t) {}
void keyDown(Context&, int) {}
void keyUp(Context&, int) {}
int16_t pitchWheelValue(double) { return 64; }
bool pitchWheelMove(Context&, double) { return false; }
void selectPatch(Context&, int16_t) {}
void allNotesOff(Context&) {}
void releaseHeldNotes(Context&) {}

} // namespace qw

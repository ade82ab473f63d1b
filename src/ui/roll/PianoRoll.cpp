/*
 * Ties the roll to a state and shell owned elsewhere and turns scroll values into its horizontal
 * position.
 */
#include "ui/roll/PianoRoll.h"

#include "model/ProgramState.h"
#include "model/Shell.h"

namespace qw {

// Both are kept as references, so they must outlive the roll.
PianoRoll::PianoRoll(ProgramState& state, Shell& shell) : state_(state), shell_(shell) {}
void PianoRoll::drawRoll() {}
void PianoRoll::drawRollGrid() {}
void PianoRoll::clearSelection() {}
void PianoRoll::beginSelection() {}
void PianoRoll::mouseDown(double) {}
void PianoRoll::mouseMove(double) {}
void PianoRoll::mouseUp() {}
// Nothing is clamped: 120 gives -120, and a negative value would make left() positive.
void PianoRoll::scrollTo(int value) { left_ = -value; }
int64_t PianoRoll::column(int32_t) const { return 0; }
void PianoRoll::drawBox() {}

} // namespace qw

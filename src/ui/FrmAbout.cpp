/*
 * Keeps a reference to the program state; runModal returns at once.
 */
#include "ui/FrmAbout.h"

namespace qw {

FrmAbout::FrmAbout(const ProgramState& state, QWidget* parent) : QWidget(parent), state_(state) {}

void FrmAbout::runModal() {}

} // namespace qw

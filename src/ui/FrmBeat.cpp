/*
 * Keeps references to the state and the engine; the other methods have empty bodies.
 */
#include "ui/FrmBeat.h"

namespace qw {

FrmBeat::FrmBeat(ProgramState& state, MidiEngine& engine, QWidget* parent)
    : QWidget(parent), state_(state), engine_(engine)
{
}

void FrmBeat::showsettings() {}
void FrmBeat::runModal() {}
void FrmBeat::syncMeter() {}

} // namespace qw

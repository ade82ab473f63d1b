#pragma once

#include <QWidget>

namespace qw {

struct ProgramState;
class MidiEngine;

/// The drum pattern window: one measure of drums as a step grid with accents and the meter.
class FrmBeat : public QWidget {
    Q_OBJECT
public:
    FrmBeat(ProgramState& state, MidiEngine& engine, QWidget* parent = nullptr);

    /// Paints the 64 cells from the grid and the accents.
    void showsettings();
    /// Shows the window modally and returns when OK hid it.
    void runModal();
    /// Selects the 3/4 or 4/4 option that matches the program's meter.
    void syncMeter();

private:
    ProgramState& state_;
    MidiEngine& engine_;
};

} // namespace qw

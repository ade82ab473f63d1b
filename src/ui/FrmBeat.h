#pragma once

#include "ui/ModalWindow.h"

#include <array>

class QCloseEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace qw {

struct ProgramState;
class MidiEngine;

/// The drum pattern window: one drum's 32 steps and the accents of one measure,
/// the 3/4 and 4/4 meter, shown modally by Edit Drums until OK hides it.
class FrmBeat : public ModalWindow {
    Q_OBJECT

public:
    FrmBeat(ProgramState& state, MidiEngine& engine, QWidget* parent = nullptr);

    /// Paints the 64 cells from drumGrid (for the selected drum) and accents.
    void showsettings();
    /// Shows the window application-modal and returns when OK has hidden it.
    void runModal();
    /// Selects the meter option that matches stepsPerMeasure, with the option's effects.
    void syncMeter();

    QListWidget* lstDrum() const { return lstDrum_; }
    QLabel* label1() const { return label1_; }
    QLabel* label2() const { return label2_; }
    QGroupBox* fraBeat() const { return fraBeat_; }
    /// The ruler's number over step 4 * index (index 0..7).
    QLabel* rulerNumber(int index) const { return rulerNumbers_.at(index); }
    QLabel* lblAccent(int step) const { return lblAccent_.at(step); }
    QLabel* lblBeat(int step) const { return lblBeat_.at(step); }
    QRadioButton* opt44() const { return opt44_; }
    QRadioButton* opt34() const { return opt34_; }
    QPushButton* cmdClear() const { return cmdClear_; }
    QPushButton* cmdClearall() const { return cmdClearall_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    /// True when a cell shows "on" (black).
    static bool cellIsOn(const QLabel* cell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LstDrum_Click();
    void LblBeat_Click(int index);
    void LblAccent_Click(int index);
    void Opt34_Click();
    void Opt44_Click();
    void CmdClear_Click();
    void CmdClearall_Click();
    void CmdOK_Click();

    int selectedDrum() const;
    void playDrum(int drum);
    void showLastSteps(bool shown);

    ProgramState& state_;
    MidiEngine& engine_;
    QListWidget* lstDrum_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QGroupBox* fraBeat_ = nullptr;
    std::array<QLabel*, 8> rulerNumbers_{};
    std::array<QLabel*, 32> lblAccent_{};
    std::array<QLabel*, 32> lblBeat_{};
    QRadioButton* opt44_ = nullptr;
    QRadioButton* opt34_ = nullptr;
    QPushButton* cmdClear_ = nullptr;
    QPushButton* cmdClearall_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
};

} // namespace qw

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
class DrumWindow : public ModalWindow {
    Q_OBJECT

public:
    DrumWindow(ProgramState& state, MidiEngine& engine, QWidget* parent = nullptr);

    /// Paints the 64 cells from drumGrid (for the selected drum) and accents.
    void showGrid();
    /// Shows the window application-modal and returns when OK has hidden it.
    void runModal();
    /// Selects the meter option that matches stepsPerMeasure, with the option's effects; a
    /// meter with no option (2/4, 6/8, 12/8...) is left alone.
    void syncMeter();

    QListWidget* drumList() const { return drumList_; }
    QLabel* accentLabel() const { return accentLabel_; }
    QLabel* beatLabel() const { return beatLabel_; }
    QGroupBox* stepFrame() const { return stepFrame_; }
    /// The ruler's number over step 4 * index (index 0..7).
    QLabel* rulerNumber(int index) const { return rulerNumbers_.at(index); }
    QLabel* accentCell(int step) const { return accentCells_.at(step); }
    QLabel* beatCell(int step) const { return beatCells_.at(step); }
    QRadioButton* fourFourOption() const { return fourFourOption_; }
    QRadioButton* threeFourOption() const { return threeFourOption_; }
    QPushButton* clearButton() const { return clearButton_; }
    QPushButton* clearAllButton() const { return clearAllButton_; }
    QPushButton* okButton() const { return okButton_; }
    /// True when a cell shows "on" (black).
    static bool cellIsOn(const QLabel* cell);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    /// Turns the selected drum's hit on step `index` on or off.
    void toggleBeat(int index);
    /// Turns the accent on step `index` on or off.
    void toggleAccent(int index);
    /// The meters: 24 steps with the last eight hidden, or all 32.
    void chooseThreeFour();
    void chooseFourFour();
    /// Clears the selected drum's steps.
    void clearDrum();
    /// Clears every drum and every accent.
    void clearAllDrums();

private:
    int selectedDrum() const;
    void playDrum(int drum);
    void showLastSteps(bool shown);

    ProgramState& state_;
    MidiEngine& engine_;
    QListWidget* drumList_ = nullptr;
    QLabel* accentLabel_ = nullptr;
    QLabel* beatLabel_ = nullptr;
    QGroupBox* stepFrame_ = nullptr;
    std::array<QLabel*, 8> rulerNumbers_{};
    std::array<QLabel*, 32> accentCells_{};
    std::array<QLabel*, 32> beatCells_{};
    QRadioButton* fourFourOption_ = nullptr;
    QRadioButton* threeFourOption_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* clearAllButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

} // namespace qw

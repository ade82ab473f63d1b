#pragma once

#include "ui/ModalWindow.h"

#include <vector>

class QCloseEvent;
class QLabel;
class QPushButton;

namespace qw {

struct ProgramState;

/// Help > About: what the program is for, its version, the key layout, the three steps of making a
/// song and a line on each of its other features.
class AboutWindow : public ModalWindow {
    Q_OBJECT
public:
    explicit AboutWindow(const ProgramState& state, QWidget* parent = nullptr);

    /// Shows the window modally; returns when its OK button hid it.
    void runModal();

    QLabel* iconImage() const { return iconImage_; }
    QLabel* layoutImage() const { return layoutImage_; }
    QLabel* label(int number) const; ///< the texts 1 .. 10, numbered as the constructor places them
    QWidget* rule(int number) const; ///< the rules 1 .. 4, top to bottom
    const std::vector<QLabel*>& notes() const { return notes_; } ///< the feature lines, top to bottom
    QPushButton* okButton() const { return okButton_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// Draws the key layout picture from the key map.
    void drawKeyLayout();

    const ProgramState& state_;
    QLabel* iconImage_ = nullptr;
    QLabel* layoutImage_ = nullptr;
    QLabel* labels_[10] = {};
    std::vector<QLabel*> notes_;
    QWidget* rules_[4] = {};
    QPushButton* okButton_ = nullptr;
};

} // namespace qw

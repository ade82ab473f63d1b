#pragma once

#include "ui/ModalWindow.h"

class QCloseEvent;
class QLabel;
class QPushButton;

namespace qw {

struct ProgramState;

/// Help > About: what the program is for, the key layout and the three steps of making a song.
class AboutWindow : public ModalWindow {
    Q_OBJECT
public:
    explicit AboutWindow(const ProgramState& state, QWidget* parent = nullptr);

    /// Shows the window modally; returns when its OK button hid it.
    void runModal();

    QLabel* iconImage() const { return iconImage_; }
    QLabel* layoutImage() const { return layoutImage_; }
    QLabel* label(int number) const; ///< the texts 1 .. 10, numbered as the constructor places them
    QWidget* rule(int number) const; ///< the rules 1 .. 3, top to bottom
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
    QWidget* rules_[3] = {};
    QPushButton* okButton_ = nullptr;
};

} // namespace qw

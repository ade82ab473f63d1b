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

    QLabel* image1() const { return image1_; }
    QLabel* image2() const { return image2_; }
    QLabel* label(int number) const; ///< Label1 .. Label10
    QWidget* line(int number) const; ///< Line1 .. Line3
    QPushButton* cmdOK() const { return cmdOK_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CmdOK_Click();
    /// Draws Image2 from the key map.
    void drawLayout();

    const ProgramState& state_;
    QLabel* image1_ = nullptr;
    QLabel* image2_ = nullptr;
    QLabel* labels_[10] = {};
    QWidget* lines_[3] = {};
    QPushButton* cmdOK_ = nullptr;
};

} // namespace qw

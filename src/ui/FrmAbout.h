#pragma once

#include <QWidget>

namespace qw {

struct ProgramState;

/// Help > About: what the program is for, the key layout and the three steps of making a song.
class FrmAbout : public QWidget {
    Q_OBJECT
public:
    explicit FrmAbout(const ProgramState& state, QWidget* parent = nullptr);

    /// Shows the window modally; returns when its OK button hid it.
    void runModal();

private:
    const ProgramState& state_;
};

} // namespace qw

#pragma once

#include <QWidget>

class QMouseEvent;
class QPaintEvent;

namespace qw {

class PianoRoll;

/// The roll view: shows the roll's persistent picture (without copying it) and hands the mouse to
/// the roll's selection, in roll pixels whatever the scroll position.
class RollWidget : public QWidget {
    Q_OBJECT

public:
    RollWidget(PianoRoll& roll, QWidget* parent);

    /// Shows where playback is as a line over roll column `column`; none for a column off the roll.
    void setPlayColumn(int64_t column);
    /// The column of the position line, -1 when none is shown.
    int playColumn() const { return playColumn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PianoRoll& roll_;
    int playColumn_ = -1;
};

} // namespace qw

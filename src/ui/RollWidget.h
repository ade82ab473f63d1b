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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PianoRoll& roll_;
};

} // namespace qw

#pragma once

#include <QWidget>

#include <bitset>

class QHideEvent;
class QMouseEvent;
class QPaintEvent;

namespace qw {

class PianoRoll;
class RollWidget;

/// The key axis left of the drawn roll: a small piano keyboard whose keys stand beside their
/// rows, with the C rows named (C4 is note 60). A press on a key asks for its note to sound
/// until the release; the keys of sounding notes are lit.
class KeyAxis : public QWidget {
    Q_OBJECT

public:
    KeyAxis(const RollWidget& roll, QWidget* parent);

    /// Lights the keys of `notes`, dark the others.
    void setLit(const std::bitset<128>& notes);
    const std::bitset<128>& lit() const { return lit_; }
    /// The note pressed with the mouse, -1 for none.
    int pressedNote() const { return pressed_; }
    /// Ends a press that the release will never end (the window lost the mouse).
    void cancelPress();

    /// "C4" for note 60: the name of a C row.
    static QString nameOfC(int note);

signals:
    void notePressed(int note);
    void noteReleased(int note);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// Hidden while a key is held (the window shrank to its designed size): the note ends.
    void hideEvent(QHideEvent* event) override;

private:
    const RollWidget& roll_;
    std::bitset<128> lit_;
    int pressed_ = -1;
};

/// The measure ruler above the drawn roll: the measure numbers from 1, every one or every few as
/// room allows. A press selects the measure under the pointer and a drag extends the selection,
/// as on the roll.
class MeasureRuler : public QWidget {
    Q_OBJECT

public:
    MeasureRuler(PianoRoll& roll, const RollWidget& view, QWidget* parent);

    /// Measures between two numbers shown, for `measurePixels` pixels per measure and numbers
    /// `labelPixels` wide: 1, 2, 5, 10, 20, 50, ...
    static int numberEvery(double measurePixels, int labelPixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PianoRoll& roll_;
    const RollWidget& view_;
};

} // namespace qw

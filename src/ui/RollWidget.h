#pragma once

#include "roll/RollScale.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

class QPainter;

namespace qw {

class PianoRoll;
class NoteDrag;
struct Context;

/// The roll view: shows the roll's persistent picture at its scale and hands the mouse to the
/// roll's selection in roll columns, whatever the scale and the scroll position. At one pixel per
/// column and row it shows the picture's own buffer, without copying it.
class RollWidget : public QWidget {
    Q_OBJECT

public:
    RollWidget(PianoRoll& roll, QWidget* parent);

    /// Shows where playback is as a line over roll column `column`; none for a column off the roll.
    void setPlayColumn(int64_t column);
    /// The column of the position line, -1 when none is shown.
    int playColumn() const { return playColumn_; }
    /// Shows the picture at `scale`; the view takes the size of the scaled picture.
    void setScale(const RollScale& scale);
    const RollScale& scale() const { return scale_; }
    /// While `ctx`'s Edit Notes is on, the mouse edits the current track's notes through it
    /// instead of selecting measures.
    void editNotesWith(Context& ctx) { notes_ = &ctx; }

signals:
    /// Ctrl and the mouse wheel: `steps` notches away from the user (zoom in) or, when
    /// negative, towards the user (zoom out), with the pointer at `x` in the view.
    void zoomWheeled(int steps, double x);

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Paints the area of `event` from the picture at a scale other than one to one.
    void paintScaled(QPainter& p, const QPaintEvent& event);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool editingNotes() const;
    void pressOnNotes(QMouseEvent* event);
    void moveOnNotes(QMouseEvent* event);
    void releaseOnNotes();
    /// The selected notes, and the rubber band while one is drawn, over the picture.
    void paintNoteSelection(QPainter& p);

    PianoRoll& roll_;
    Context* notes_ = nullptr;
    std::unique_ptr<NoteDrag> drag_;
    QPointF pressAt_;       ///< where the press of a note gesture was, in view pixels
    bool rubberBand_ = false;
    QPointF bandEnd_;
    int playColumn_ = -1;
    RollScale scale_;
    QImage scaled_;      ///< the scaled pixels of the area being painted, kept for the next paint
    int wheelAngle_ = 0; ///< wheel turns not yet a whole notch (fine-grained wheels and pads)

public:
    ~RollWidget() override;
};

} // namespace qw

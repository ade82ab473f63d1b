#pragma once

#include "roll/RollFrame.h"
#include "roll/RollScale.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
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
struct ProgramState;

/// The roll view, in one of two ways. At the designed size it shows the roll's persistent
/// picture one to one, as wide as the picture and moved inside a clipping parent. Drawn
/// for the screen, it is as large as the roll's visible part and draws that part from the song at
/// the device's resolution, from its first column on. Either way it hands the mouse to the roll's
/// selection in roll columns, whatever the scale and the scroll position.
class RollWidget : public QWidget {
    Q_OBJECT

public:
    RollWidget(PianoRoll& roll, const ProgramState& state, QWidget* parent);

    /// Shows where playback is as a line over roll column `column`; none for a column off the roll.
    void setPlayColumn(int64_t column);
    /// The column of the position line, -1 when none is shown.
    int64_t playColumn() const { return playColumn_; }
    /// Shows the picture at `scale`; the picture's view takes the size of the scaled picture.
    void setScale(const RollScale& scale);
    const RollScale& scale() const { return scale_; }
    /// While `ctx`'s Edit Notes is on, the mouse edits the current track's notes through it
    /// instead of selecting measures.
    void editNotesWith(Context& ctx) { notes_ = &ctx; }

    /// Draws the roll for the screen, `size` large, instead of showing the picture.
    void setDrawn(bool drawn, QSize size = {});
    bool drawn() const { return drawn_; }
    /// Pixels per row when drawn (0: the rows share the height) and the pixels of the rows
    /// scrolled away above the view.
    void setRows(int rowHeight, int top);
    int rowHeight() const { return rowHeight_; }
    int top() const { return top_; }
    /// Height of all 128 rows in pixels when drawn.
    int rowsHeight() const;
    void setOtherTracks(bool on);
    /// The column at the drawn view's left edge.
    void setFirstColumn(int64_t column);
    int64_t firstColumn() const { return firstColumn_; }
    /// The roll column under x in the view, as the selection takes it.
    double columnAt(double x) const;
    /// The view's x of the left edge of `column`, and the y of the top of a note's row, in pixels.
    double xOfColumn(double column) const;
    double yOfNote(int note) const;
    /// The note whose row holds y in the view; -1 for none.
    int noteAt(double y) const;
    /// What the drawn view draws, in the device pixels of its size.
    RollFrame frame() const;

signals:
    /// Ctrl and the mouse wheel: `steps` notches away from the user (zoom in) or, when
    /// negative, towards the user (zoom out), with the pointer at `x` in the view.
    void zoomWheeled(int steps, double x);
    /// The wheel without Ctrl: `angle` eighths of a degree, up or left when positive; with Alt
    /// (or a sideways wheel) `sideways`.
    void scrollWheeled(int angle, bool sideways);

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Paints the area of `event` drawn from the song.
    void paintDrawn(QPainter& p, const QPaintEvent& event);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool editingNotes() const;
    /// The row of the note under `y`, in the roll layer's rows (128 - note).
    int rowUnder(double y) const;
    void pressOnNotes(QMouseEvent* event);
    void moveOnNotes(QMouseEvent* event);
    void releaseOnNotes();
    /// The selected notes, and the rubber band while one is drawn, over the picture.
    void paintNoteSelection(QPainter& p);

    /// The strip of the position line over `column`; empty for none or one out of view.
    QRegion playStrip(int64_t column) const;

    PianoRoll& roll_;
    Context* notes_ = nullptr;
    std::unique_ptr<NoteDrag> drag_;
    QPointF pressAt_;       ///< where the press of a note gesture was, in view pixels
    bool rubberBand_ = false;
    QPointF bandEnd_;
    const ProgramState& state_;
    int64_t playColumn_ = -1;
    RollScale scale_;
    bool drawn_ = false;
    bool otherTracks_ = false;
    int rowHeight_ = 0;
    int top_ = 0;
    int64_t firstColumn_ = 0;
    QImage drawnArea_;   ///< the drawn pixels of the area being painted, kept for the next paint
    int wheelAngle_ = 0; ///< wheel turns not yet a whole notch (fine-grained wheels and pads)

public:
    ~RollWidget() override;
};

} // namespace qw

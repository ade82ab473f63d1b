#include "ui/RollWidget.h"

#include "commands/Context.h"
#include "commands/EditNotes.h"
#include "model/ProgramState.h"
#include "roll/PianoRoll.h"
#include "roll/RollImage.h"
#include "roll/TrackNotes.h"

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qw {

namespace {

constexpr int kWheelNotch = 120; // angle delta of one notch of a mouse wheel

/// The image `painter` draws straight into, and where the widget's origin lies in it, when its
/// pixels are 32-bit 0xAARRGGBB ones at one pixel per pixel (a window's backing store, as a
/// rule); null otherwise.
QImage* imageUnder(QPainter& painter, QPoint& origin)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* target = static_cast<QImage*>(device);
    const QImage::Format f = target->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        target->devicePixelRatio() != 1.0 || !target->isDetached()) {
        return nullptr;
    }
    const QTransform& t = painter.deviceTransform();
    origin = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    if (t.type() > QTransform::TxTranslate || t.dx() != origin.x() || t.dy() != origin.y()) {
        return nullptr;
    }
    return target;
}

/// Where `painter` draws straight into an image of 32-bit pixels at one pixel per pixel, hands
/// each rectangle of `event`'s area there to `write` (its x, y, width and height in the widget,
/// its first pixel and the image's stride in pixels) and returns true; else false.
template <class Write> bool writeUnder(QPainter& painter, const QPaintEvent& event, Write write)
{
    QPoint origin;
    QImage* target = imageUnder(painter, origin);
    if (target == nullptr) {
        return false;
    }
    QRegion area = event.region().translated(origin) & target->rect();
    const QRegion clip = painter.paintEngine()->systemClip();
    if (!clip.isEmpty()) {
        area &= clip;
    }
    const std::size_t stride = static_cast<std::size_t>(target->bytesPerLine()) / sizeof(uint32_t);
    auto* bits = reinterpret_cast<uint32_t*>(target->bits());
    for (const QRect& a : area) {
        write(a.x() - origin.x(), a.y() - origin.y(), a.width(), a.height(),
              bits + static_cast<std::size_t>(a.y()) * stride + static_cast<std::size_t>(a.x()), stride);
    }
    return true;
}

} // namespace

RollWidget::RollWidget(PianoRoll& roll, const ProgramState& state, QWidget* parent)
    : QWidget(parent), roll_(roll), state_(state)
{
    setFixedSize(RollImage::kWidth, RollImage::kHeight);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RollWidget::~RollWidget() = default;

void RollWidget::setPlayColumn(int64_t column)
{
    const int64_t columns = drawn_ ? roll_.columns() : RollImage::kWidth;
    const int64_t next = column >= 0 && column < columns ? column : -1;
    if (next == playColumn_) {
        return;
    }
    // Only the strips the line leaves and enters are painted again, both at once and at
    // once: a wake-up of the window's thread then paints them without a second one.
    QRegion strips = playStrip(playColumn_);
    playColumn_ = next;
    strips += playStrip(playColumn_);
    if (strips.isEmpty()) {
        return;
    }
    if (isVisible()) {
        repaint(strips);
    } else {
        update(strips);
    }
}

QRegion RollWidget::playStrip(int64_t column) const
{
    if (column < 0) {
        return {};
    }
    const double x = std::floor(xOfColumn(static_cast<double>(column)));
    if (x < -1 || x >= width()) {
        return {};
    }
    return QRegion(static_cast<int>(x), 0, 1, height());
}

void RollWidget::setScale(const RollScale& scale)
{
    scale_ = RollScale::fitted(scale.zoom, scale.height);
    if (!drawn_) {
        setFixedSize(scale_.width(), scale_.height);
    }
    update();
}

void RollWidget::setDrawn(bool drawn, QSize size)
{
    if (drawn) {
        setFixedSize(size);
    } else if (drawn_) {
        setFixedSize(scale_.width(), scale_.height);
    }
    if (drawn != drawn_) {
        drawn_ = drawn;
        update();
    }
}

void RollWidget::setRows(int rowHeight, int top)
{
    if (rowHeight == rowHeight_ && top == top_) {
        return;
    }
    rowHeight_ = rowHeight;
    top_ = top;
    update();
}

int RollWidget::rowsHeight() const { return rowHeight_ > 0 ? rowHeight_ * RollFrame::kRows : height(); }

void RollWidget::setOtherTracks(bool on)
{
    if (on != otherTracks_) {
        otherTracks_ = on;
        update();
    }
}

void RollWidget::setFirstColumn(int64_t column)
{
    if (column != firstColumn_) {
        firstColumn_ = column;
        if (drawn_) {
            update();
        }
    }
}

double RollWidget::columnAt(double x) const
{
    return scale_.columnAt(drawn_ ? x + static_cast<double>(firstColumn_) * scale_.zoom : x);
}

double RollWidget::xOfColumn(double column) const
{
    return (drawn_ ? column - static_cast<double>(firstColumn_) : column) * scale_.zoom;
}

double RollWidget::yOfNote(int note) const
{
    return frame().rowTop(RollFrame::rowOfNote(note)) / devicePixelRatioF();
}

int RollWidget::noteAt(double y) const
{
    const int row = frame().rowAt(static_cast<int>(std::floor(y * devicePixelRatioF())));
    return row >= 0 && row < RollFrame::kRows ? RollFrame::noteOfRow(row) : -1;
}

RollFrame RollWidget::frame() const
{
    const double dpr = devicePixelRatioF();
    RollFrame f;
    f.width = static_cast<int>(std::lround(width() * dpr));
    f.height = static_cast<int>(std::lround(height() * dpr));
    f.firstColumn = firstColumn_;
    f.columnPixels = scale_.zoom * dpr;
    f.rowPixels = rowHeight_ > 0 ? static_cast<int>(std::lround(rowHeight_ * dpr)) : 0;
    f.fillHeight = f.height;
    f.top = static_cast<int>(std::lround(top_ * dpr));
    const Grid grid = gridOf(state_);
    f.columnMs = static_cast<double>(grid.quarter()) / kStepsPerQuarter;
    f.stepsPerMeasure = grid.measureSteps();
    f.stepsPerBeat = grid.beatSteps();
    f.track = state_.curTrack;
    f.otherTracks = otherTracks_;
    const RollSelection& sel = roll_.selection();
    f.selectionShown = sel.shown;
    f.selectionStart = sel.start;
    f.selectionEnd = sel.end;
    return f;
}

void RollWidget::paintEvent(QPaintEvent* event)
{
    // The image's pixels are 0xFFRRGGBB rows, which is what Format_RGB32 reads.
    const RollImage& image = roll_.image();
    QPainter p(this);
    const QRect r = event->rect();
    if (drawn_) {
        paintDrawn(p, *event);
    } else {
        // The picture is shown one to one: the view shares the buffer, and only the part that
        // needs it is painted.
        const QImage view(reinterpret_cast<const uchar*>(image.bits()), RollImage::kWidth, RollImage::kHeight,
                          RollImage::kWidth * static_cast<qsizetype>(sizeof(uint32_t)), QImage::Format_RGB32);
        p.drawImage(r.topLeft(), view, r);
    }
    if (editingNotes()) {
        paintNoteSelection(p);
    }
    // Drawn over the picture, never into it: the roll's image stays the song's drawing.
    if (playColumn_ >= 0) {
        const double x = std::floor(xOfColumn(static_cast<double>(playColumn_)));
        if (x >= r.left() && x <= r.right()) {
            p.fillRect(static_cast<int>(x), 0, 1, height(), QColor(0, 0, 255));
        }
    }
}

void RollWidget::paintDrawn(QPainter& p, const QPaintEvent& event)
{
    const RollFrame f = frame();
    const RollNotes& notes = roll_.notes();
    // Straight into the pixels of the image being painted where it has one pixel per pixel,
    // the window's backing store as a rule; else through a buffer at the device's resolution.
    if (devicePixelRatioF() == 1.0 &&
        writeUnder(p, event, [&](int x, int y, int w, int h, uint32_t* out, std::size_t stride) {
            paintRollFrame(f, notes, x, y, w, h, out, stride);
        })) {
        return;
    }
    const double dpr = devicePixelRatioF();
    for (const QRect& r : event.region()) {
        const int x0 = std::clamp(static_cast<int>(std::floor(r.x() * dpr)), 0, f.width);
        const int y0 = std::clamp(static_cast<int>(std::floor(r.y() * dpr)), 0, f.height);
        const int x1 = std::clamp(static_cast<int>(std::ceil((r.x() + r.width()) * dpr)), 0, f.width);
        const int y1 = std::clamp(static_cast<int>(std::ceil((r.y() + r.height()) * dpr)), 0, f.height);
        if (x1 <= x0 || y1 <= y0) {
            continue;
        }
        if (drawnArea_.width() < x1 - x0 || drawnArea_.height() < y1 - y0) {
            drawnArea_ = QImage(QSize(x1 - x0, y1 - y0).expandedTo(drawnArea_.size()), QImage::Format_RGB32);
        }
        drawnArea_.setDevicePixelRatio(dpr);
        const std::size_t stride = static_cast<std::size_t>(drawnArea_.bytesPerLine()) / sizeof(uint32_t);
        paintRollFrame(f, notes, x0, y0, x1 - x0, y1 - y0, reinterpret_cast<uint32_t*>(drawnArea_.bits()), stride);
        p.drawImage(QPointF(x0 / dpr, y0 / dpr), drawnArea_, QRect(0, 0, x1 - x0, y1 - y0));
    }
}

// Every button selects; the pressed widget keeps the mouse until the release, so moves
// beyond the roll's visible part still arrive, in roll columns.
void RollWidget::mousePressEvent(QMouseEvent* event)
{
    if (editingNotes()) {
        pressOnNotes(event);
    } else {
        roll_.mouseDown(columnAt(event->position().x()));
    }
    event->accept();
}

void RollWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (editingNotes()) {
        moveOnNotes(event);
    } else {
        roll_.mouseMove(columnAt(event->position().x()));
    }
    event->accept();
}

void RollWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (editingNotes() || drag_ || rubberBand_) {
        releaseOnNotes();
    } else {
        roll_.mouseUp();
    }
    event->accept();
}

int RollWidget::rowUnder(double y) const
{
    // Above the top row is the highest note, below the lowest row the lowest.
    const int note = noteAt(y);
    if (note >= 0) {
        return RollGrid::rowOf(static_cast<int16_t>(note));
    }
    return y < yOfNote(127) ? RollGrid::rowOf(127) : RollGrid::rowOf(0);
}

bool RollWidget::editingNotes() const { return notes_ != nullptr && notes_->notes.on; }

void RollWidget::pressOnNotes(QMouseEvent* event)
{
    Context& ctx = *notes_;
    drag_.reset();
    pressAt_ = event->position();
    const double column = columnAt(pressAt_.x());
    const int row = rowUnder(pressAt_.y());
    const std::vector<TrackNote> notes = currentNotes(ctx);
    // The end of a note is its last column, or three pixels of it when columns are narrow.
    const NoteHit hit = qw::noteAt(notes, RollGrid{gridOf(ctx.state)}, column, row, 3.0 / scale_.zoom);
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (event->button() == Qt::RightButton) {
        if (hit.index >= 0) {
            // A selected note goes with the whole selection.
            deleteNotes(ctx, notes[static_cast<std::size_t>(hit.index)].selected ? -1 : hit.index);
        }
    } else if (ctrl) {
        if (hit.index >= 0) {
            clickNote(ctx, hit.index, true);
        } else {
            rubberBand_ = true;
            bandEnd_ = pressAt_;
        }
    } else if (hit.part == NotePart::End) {
        clickNote(ctx, hit.index, false);
        drag_ = std::make_unique<NoteDrag>(ctx, NoteDrag::Kind::Resize, hit.index, 0, 0);
    } else if (hit.index >= 0) {
        clickNote(ctx, hit.index, false);
        drag_ = std::make_unique<NoteDrag>(ctx, NoteDrag::Kind::Move, hit.index, 0, 0);
    } else {
        clearNoteSelection(ctx);
        drag_ = std::make_unique<NoteDrag>(ctx, NoteDrag::Kind::Add, -1, std::llround(std::floor(column)), row);
    }
    update();
}

void RollWidget::moveOnNotes(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (rubberBand_) {
        bandEnd_ = at;
        update();
        return;
    }
    if (!drag_) {
        return;
    }
    const double columns = (at.x() - pressAt_.x()) / scale_.zoom;
    const double rowHeight = std::max(1.0, yOfNote(60) - yOfNote(61));
    const int rows = static_cast<int>(std::lround((pressAt_.y() - at.y()) / rowHeight));
    if (event->modifiers().testFlag(Qt::AltModifier)) {
        // By milliseconds: the pointer's way in columns, at the song's step length.
        const double stepMs = gridOf(notes_->state).quarter() / static_cast<double>(kStepsPerQuarter);
        drag_->moveTo(columns * stepMs, rows, true);
    } else {
        drag_->moveTo(columns, rows, false);
    }
    update();
}

void RollWidget::releaseOnNotes()
{
    if (notes_ == nullptr) {
        return;
    }
    if (rubberBand_) {
        rubberBand_ = false;
        const std::vector<TrackNote> notes = currentNotes(*notes_);
        selectNotes(*notes_, notesInBox(notes, RollGrid{gridOf(notes_->state)}, columnAt(pressAt_.x()),
                                        rowUnder(pressAt_.y()), columnAt(bandEnd_.x()), rowUnder(bandEnd_.y())));
    }
    // The drag's undo step is recorded as it ends.
    drag_.reset();
    endNoteSound(*notes_);
    update();
}

void RollWidget::paintNoteSelection(QPainter& p)
{
    const RollGrid grid{gridOf(notes_->state)};
    const QColor selected(0, 90, 255);
    for (const TrackNote& n : currentNotes(*notes_)) {
        if (!n.selected) {
            continue;
        }
        const double x0 = xOfColumn(static_cast<double>(grid.column(n.start)));
        const double x1 = xOfColumn(static_cast<double>(grid.column(n.end) + 1));
        const double y0 = yOfNote(n.pitch);
        const double y1 = n.pitch > 0 ? yOfNote(n.pitch - 1) : y0 + 1;
        p.fillRect(QRectF(x0, y0, std::max(1.0, x1 - x0), std::max(1.0, y1 - y0)), selected);
    }
    if (rubberBand_) {
        p.setPen(QColor(0, 90, 255));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(pressAt_, bandEnd_).normalized());
    }
}

void RollWidget::wheelEvent(QWheelEvent* event)
{
    if (editingNotes() && !event->modifiers().testFlag(Qt::ControlModifier)) {
        // Over a selected note, each notch changes the selection's velocity by 4.
        const QPointF at = event->position();
        const std::vector<TrackNote> notes = currentNotes(*notes_);
        const NoteHit hit = qw::noteAt(notes, RollGrid{gridOf(notes_->state)}, columnAt(at.x()), rowUnder(at.y()), 0);
        if (hit.index >= 0 && notes[static_cast<std::size_t>(hit.index)].selected) {
            wheelAngle_ += event->angleDelta().y();
            const int steps = wheelAngle_ / kWheelNotch;
            wheelAngle_ -= steps * kWheelNotch;
            if (steps != 0) {
                changeNoteVelocity(*notes_, 4 * steps);
            }
            event->accept();
            return;
        }
    }
    const QPoint delta = event->angleDelta();
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        wheelAngle_ = 0;
        // Alt turns the wheel sideways, as the toolkit's scroll areas have it; some systems
        // report such turns as sideways already.
        const bool sideways = event->modifiers().testFlag(Qt::AltModifier) || delta.y() == 0;
        const int angle = delta.y() != 0 ? delta.y() : delta.x();
        if (angle != 0) {
            emit scrollWheeled(angle, sideways);
        }
        event->accept();
        return;
    }
    wheelAngle_ += delta.y();
    const int steps = wheelAngle_ / kWheelNotch;
    wheelAngle_ -= steps * kWheelNotch;
    if (steps != 0) {
        emit zoomWheeled(steps, event->position().x());
    }
    event->accept();
}

} // namespace qw

#include "ui/RollWidget.h"

#include "commands/Context.h"
#include "commands/EditNotes.h"
#include "model/ProgramState.h"
#include "roll/PianoRoll.h"
#include "roll/RollImage.h"
#include "roll/RollNotes.h"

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

} // namespace

RollWidget::RollWidget(PianoRoll& roll, QWidget* parent) : QWidget(parent), roll_(roll)
{
    setFixedSize(RollImage::kWidth, RollImage::kHeight);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RollWidget::~RollWidget() = default;

void RollWidget::setPlayColumn(int64_t column)
{
    const int next = column >= 0 && column < RollImage::kWidth ? static_cast<int>(column) : -1;
    if (next == playColumn_) {
        return;
    }
    // Only the two lines are painted again, from the image and with the line.
    if (playColumn_ >= 0) {
        update(static_cast<int>(scale_.pixelOf(playColumn_)), 0, 1, scale_.height);
    }
    playColumn_ = next;
    if (playColumn_ >= 0) {
        update(static_cast<int>(scale_.pixelOf(playColumn_)), 0, 1, scale_.height);
    }
}

void RollWidget::setScale(const RollScale& scale)
{
    scale_ = RollScale::fitted(scale.zoom, scale.height);
    setFixedSize(scale_.width(), scale_.height);
    update();
}

void RollWidget::paintEvent(QPaintEvent* event)
{
    // The image's pixels are 0xFFRRGGBB rows, which is what Format_RGB32 reads.
    const RollImage& image = roll_.image();
    QPainter p(this);
    const QRect r = event->rect();
    if (scale_.isOneToOne()) {
        // The view shares the buffer, and only the part that needs it is painted.
        const QImage view(reinterpret_cast<const uchar*>(image.bits()), RollImage::kWidth, RollImage::kHeight,
                          RollImage::kWidth * static_cast<qsizetype>(sizeof(uint32_t)), QImage::Format_RGB32);
        p.drawImage(r.topLeft(), view, r);
    } else {
        paintScaled(p, *event);
    }
    if (editingNotes()) {
        paintNoteSelection(p);
    }
    // Drawn over the picture, never into it: the roll's image stays the song's drawing.
    if (playColumn_ >= 0) {
        const int x = static_cast<int>(scale_.pixelOf(playColumn_));
        if (x >= r.left() && x <= r.right()) {
            p.fillRect(x, 0, 1, scale_.height, QColor(0, 0, 255));
        }
    }
}

void RollWidget::paintScaled(QPainter& p, const QPaintEvent& event)
{
    const RollImage& image = roll_.image();
    const QRect r = event.rect();
    // Scaled by whole pixels, without smoothing, and each picture row widened only once. Where
    // the painter draws into an image of such pixels, they are written there directly: four
    // times the rows then cost little more than writing them.
    QPoint origin;
    if (QImage* target = imageUnder(p, origin)) {
        QRegion area = event.region().translated(origin) & target->rect();
        const QRegion clip = p.paintEngine()->systemClip();
        if (!clip.isEmpty()) {
            area &= clip;
        }
        const std::size_t stride = static_cast<std::size_t>(target->bytesPerLine()) / sizeof(uint32_t);
        auto* bits = reinterpret_cast<uint32_t*>(target->bits());
        for (const QRect& a : area) {
            scale_.copyScaled(image, a.x() - origin.x(), a.y() - origin.y(), a.width(), a.height(),
                              bits + static_cast<std::size_t>(a.y()) * stride + static_cast<std::size_t>(a.x()),
                              stride);
        }
        return;
    }
    // Else through a buffer of the painted area's size, which is then put on the screen as it is.
    if (scaled_.width() < r.width() || scaled_.height() < r.height()) {
        scaled_ = QImage(r.size().expandedTo(scaled_.size()), QImage::Format_RGB32);
    }
    const std::size_t stride = static_cast<std::size_t>(scaled_.bytesPerLine()) / sizeof(uint32_t);
    scale_.copyScaled(image, r.x(), r.y(), r.width(), r.height(), reinterpret_cast<uint32_t*>(scaled_.bits()), stride);
    p.drawImage(r.topLeft(), scaled_, QRect(QPoint(0, 0), r.size()));
}

// Every button selects; the pressed widget keeps the mouse until the release, so moves
// beyond the roll's visible part still arrive, in roll columns.
void RollWidget::mousePressEvent(QMouseEvent* event)
{
    if (editingNotes()) {
        pressOnNotes(event);
    } else {
        roll_.mouseDown(scale_.columnAt(event->position().x()));
    }
    event->accept();
}

void RollWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (editingNotes()) {
        moveOnNotes(event);
    } else {
        roll_.mouseMove(scale_.columnAt(event->position().x()));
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

bool RollWidget::editingNotes() const { return notes_ != nullptr && notes_->notes.on; }

void RollWidget::pressOnNotes(QMouseEvent* event)
{
    Context& ctx = *notes_;
    drag_.reset();
    pressAt_ = event->position();
    const double column = scale_.columnAt(pressAt_.x());
    const int row = scale_.rowAt(std::clamp(static_cast<int>(pressAt_.y()), 0, scale_.height - 1));
    const std::vector<RollNote> notes = currentNotes(ctx);
    // The end of a note is its last column, or three pixels of it when columns are narrow.
    const NoteHit hit = noteAt(notes, RollGrid{gridOf(ctx.state)}, column, row, 3.0 / scale_.zoom);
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
    const double rowHeight = static_cast<double>(scale_.height) / RollImage::kHeight;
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
        const std::vector<RollNote> notes = currentNotes(*notes_);
        auto rowOf = [this](double y) { return scale_.rowAt(std::clamp(static_cast<int>(y), 0, scale_.height - 1)); };
        selectNotes(*notes_, notesInBox(notes, RollGrid{gridOf(notes_->state)}, scale_.columnAt(pressAt_.x()),
                                        rowOf(pressAt_.y()), scale_.columnAt(bandEnd_.x()), rowOf(bandEnd_.y())));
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
    for (const RollNote& n : currentNotes(*notes_)) {
        if (!n.selected) {
            continue;
        }
        const int x0 = static_cast<int>(scale_.pixelOf(grid.column(n.start)));
        const int x1 = static_cast<int>(scale_.pixelOf(grid.column(n.end) + 1));
        const int row = RollGrid::rowOf(n.pitch);
        const int y0 = scale_.rowTop(row);
        const int y1 = scale_.rowTop(row + 1);
        p.fillRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0), selected);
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
        const std::vector<RollNote> notes = currentNotes(*notes_);
        const NoteHit hit = noteAt(notes, RollGrid{gridOf(notes_->state)}, scale_.columnAt(at.x()),
                                   scale_.rowAt(std::clamp(static_cast<int>(at.y()), 0, scale_.height - 1)), 0);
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
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        wheelAngle_ = 0;
        event->ignore();
        return;
    }
    wheelAngle_ += event->angleDelta().y();
    const int steps = wheelAngle_ / kWheelNotch;
    wheelAngle_ -= steps * kWheelNotch;
    if (steps != 0) {
        emit zoomWheeled(steps, event->position().x());
    }
    event->accept();
}

} // namespace qw

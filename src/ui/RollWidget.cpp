#include "ui/RollWidget.h"

#include "roll/PianoRoll.h"
#include "roll/RollImage.h"

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace qw {

RollWidget::RollWidget(PianoRoll& roll, QWidget* parent) : QWidget(parent), roll_(roll)
{
    setFixedSize(RollImage::kWidth, RollImage::kHeight);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RollWidget::setPlayColumn(int64_t column)
{
    const int next = column >= 0 && column < RollImage::kWidth ? static_cast<int>(column) : -1;
    if (next == playColumn_) {
        return;
    }
    // Only the two columns are painted again, from the image and with the line.
    if (playColumn_ >= 0) {
        update(playColumn_, 0, 1, RollImage::kHeight);
    }
    playColumn_ = next;
    if (playColumn_ >= 0) {
        update(playColumn_, 0, 1, RollImage::kHeight);
    }
}

void RollWidget::paintEvent(QPaintEvent* event)
{
    // The image's pixels are 0xFFRRGGBB rows, which is what Format_RGB32 reads: the view
    // shares the buffer, and only the part that needs it is painted.
    const RollImage& image = roll_.image();
    const QImage view(reinterpret_cast<const uchar*>(image.bits()), RollImage::kWidth, RollImage::kHeight,
                      RollImage::kWidth * static_cast<qsizetype>(sizeof(uint32_t)), QImage::Format_RGB32);
    QPainter p(this);
    const QRect r = event->rect();
    p.drawImage(r.topLeft(), view, r);
    // Drawn over the picture, never into it: the roll's image stays the song's drawing.
    if (playColumn_ >= r.left() && playColumn_ <= r.right()) {
        p.fillRect(playColumn_, 0, 1, RollImage::kHeight, QColor(0, 0, 255));
    }
}

// Every button selects; the pressed widget keeps the mouse until the release, so moves
// beyond the roll's visible part still arrive, in roll pixels.
void RollWidget::mousePressEvent(QMouseEvent* event)
{
    roll_.mouseDown(event->position().x());
    event->accept();
}

void RollWidget::mouseMoveEvent(QMouseEvent* event)
{
    roll_.mouseMove(event->position().x());
    event->accept();
}

void RollWidget::mouseReleaseEvent(QMouseEvent* event)
{
    roll_.mouseUp();
    event->accept();
}

} // namespace qw

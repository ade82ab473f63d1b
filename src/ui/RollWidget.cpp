#include "ui/RollWidget.h"

#include "roll/PianoRoll.h"
#include "roll/RollImage.h"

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

#include "ui/AppIcon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace qw {

namespace {

// The drawing is laid out on a 64 × 64 grid, the same coordinates as the SVG file.
constexpr double kGrid = 64.0;
const QColor kBackground(0x24, 0x34, 0x5c);
const QColor kBlackKey(0x10, 0x10, 0x10);
const QColor kNote(0xe5, 0x39, 0x35);

void drawIcon(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBackground);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // Four white keys with a gap of the background colour between them.
    p.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(8.75 + 12 * i, 32, 10.5, 24));
    }
    // Black keys over the three gaps.
    p.setBrush(kBlackKey);
    for (int i = 0; i < 3; ++i) {
        p.drawRect(QRectF(16.5 + 12 * i, 32, 7, 14));
    }

    // An eighth note: a tilted head, a stem and a flag.
    p.setBrush(kNote);
    p.save();
    p.translate(25, 21);
    p.rotate(-25);
    p.drawEllipse(QRectF(-6, -4.5, 12, 9));
    p.restore();
    p.drawRect(QRectF(28.5, 5, 3, 15));
    QPainterPath flag;
    flag.moveTo(31.5, 5);
    flag.cubicTo(32, 10, 41, 12, 39, 22);
    flag.cubicTo(38, 16, 35, 14, 31.5, 13);
    flag.closeSubpath();
    p.drawPath(flag);
}

} // namespace

QPixmap appIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kGrid, size / kGrid);
    drawIcon(p);
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(appIconPixmap(size));
    }
    return icon;
}

} // namespace qw

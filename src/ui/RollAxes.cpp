/*
 * Draws the keyboard beside the roll and the measure numbers above it, and turns the mouse on them
 * into note signals or selection calls. Both take their geometry from the RollWidget at the moment
 * they paint or are pressed, so they line up with it; neither watches it for changes, and whoever
 * scrolls or zooms it has to update them too. KeyAxis remembers one pressed key from notePressed
 * until cancelPress emits the matching noteReleased. MeasureRuler keeps no press state: it
 * converts x to a column and passes it to the PianoRoll.
 */
#include "ui/RollAxes.h"

#include "roll/PianoRoll.h"
#include "roll/RollFrame.h"
#include "ui/RollWidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qw {

namespace {

const QColor kKeyLine(0xA8, 0xA8, 0xA8);
const QColor kLitKey(0xFF, 0xA0, 0x30);
const QColor kRulerBack(0xF0, 0xF0, 0xF0);
constexpr double kBlackKeyShare = 0.6; // of the axis's width

} // namespace

KeyAxis::KeyAxis(const RollWidget& roll, QWidget* parent) : QWidget(parent), roll_(roll)
{
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget itself, as
    // its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString KeyAxis::nameOfC(int note) { return QStringLiteral("C%1").arg(note / 12 - 1); }

void KeyAxis::setLit(const std::bitset<128>& notes)
{
    if (notes != lit_) {
        lit_ = notes;
        update();
    }
}

void KeyAxis::cancelPress()
{
    if (pressed_ >= 0) {
        // The key is cleared before the signal goes out, so a slot that calls back in here finds
        // no key held and the release is not sent twice.
        const int note = pressed_;
        pressed_ = -1;
        update();
        emit noteReleased(note);
    }
}

void KeyAxis::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int w = width();
    const int blackWidth = static_cast<int>(std::lround(w * kBlackKeyShare));
    QFont font = p.font();
    // The names fit an octave's height, and never grow beyond the window's own text.
    const double octave = roll_.yOfNote(59) - roll_.yOfNote(71);
    // An octave of 60 pixels asks for 24, which the window's text height less 3 then caps. The
    // inner max keeps the upper bound from falling below 6, which std::clamp does not allow.
    font.setPixelSize(std::clamp(static_cast<int>(octave / 2.5), 6, std::max(6, QFontMetrics(p.font()).height() - 3)));
    p.setFont(font);
    const QFontMetrics metrics(font);
    for (int note = 0; note < RollFrame::kRows; ++note) {
        const double top = roll_.yOfNote(note);
        // A row ends where the next lower note's row begins; note 0 has none below it and borrows
        // the height of its own row.
        const double bottom = note == 0 ? roll_.yOfNote(0) + (roll_.yOfNote(0) - roll_.yOfNote(1)) : roll_.yOfNote(note - 1);
        if (bottom < 0 || top > height()) {
            continue;
        }
        const QRectF row(0, top, w, bottom - top);
        const bool lit = lit_.test(static_cast<std::size_t>(note)) || note == pressed_;
        if (RollFrame::isBlackKey(note)) {
            p.fillRect(QRectF(0, top, blackWidth, bottom - top), lit ? kLitKey : QColor(Qt::black));
            continue;
        }
        if (lit) {
            p.fillRect(row, kLitKey);
        }
        // A line where two white keys meet: under C and under F.
        if (note % 12 == 0 || note % 12 == 5) {
            p.fillRect(QRectF(0, bottom - 1, w, 1), kKeyLine);
        }
        if (note % 12 == 0) {
            p.setPen(Qt::black);
            const QRectF label(blackWidth, (top + bottom - metrics.height()) / 2.0, w - blackWidth - 2, metrics.height());
            p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, nameOfC(note));
        }
    }
    p.fillRect(QRect(w - 1, 0, 1, height()), kKeyLine);
}

void KeyAxis::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A second press is ignored while a key is held, so each note started gets its release.
    if (event->button() != Qt::LeftButton || pressed_ >= 0) {
        return;
    }
    // A press left of the black keys' end falls on the black key of its row, and else on the
    // white key: rows are keys of one kind each, so the row decides.
    const int note = roll_.noteAt(event->position().y());
    if (note < 0) {
        return;
    }
    pressed_ = note;
    update();
    emit notePressed(note);
}

void KeyAxis::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) {
        cancelPress();
    }
}

void KeyAxis::hideEvent(QHideEvent* event)
{
    cancelPress();
    QWidget::hideEvent(event);
}

MeasureRuler::MeasureRuler(PianoRoll& roll, const RollWidget& view, QWidget* parent)
    : QWidget(parent), roll_(roll), view_(view)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// With 3 pixels per measure and 40 pixel labels, 10 gives 30 and is too narrow, so 20 is returned.
// The product is a double and cannot overflow an int.
int MeasureRuler::numberEvery(double measurePixels, int labelPixels)
{
    for (int power = 1; power <= 100'000'000; power *= 10) {
        for (int lead : {1, 2, 5}) {
            if (measurePixels * lead * power >= labelPixels) {
                return lead * power;
            }
        }
    }
    return 1'000'000'000;
}

void MeasureRuler::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), kRulerBack);
    p.fillRect(QRect(0, height() - 1, width(), 1), kKeyLine);
    const int measure = std::max(1, static_cast<int>(view_.frame().stepsPerMeasure));
    const double measurePixels = view_.xOfColumn(measure) - view_.xOfColumn(0);
    const QFontMetrics metrics(p.font());
    const int every = numberEvery(measurePixels, metrics.horizontalAdvance(QStringLiteral("0000")) + 4);
    const auto first = static_cast<int64_t>(std::floor(view_.columnAt(0) / measure));
    p.setPen(Qt::black);
    // Rounding down to a multiple of the spacing keeps the same measures numbered while scrolling:
    // for 13 and a spacing of 5 it starts at 10, shown as 11, even if that line lies left of the
    // edge.
    for (int64_t m = std::max<int64_t>(0, first - first % every);; m += every) {
        const double x = std::floor(view_.xOfColumn(static_cast<double>(m * measure)));
        if (x > width()) {
            break;
        }
        p.fillRect(QRectF(x, 0, 1, height()), QColor(0x7C, 0x7C, 0x7C));
        p.drawText(QRectF(x + 3, 0, measurePixels * every - 3, height() - 1), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(m + 1));
    }
}

void MeasureRuler::mousePressEvent(QMouseEvent* event)
{
    roll_.mouseDown(view_.columnAt(event->position().x()));
    event->accept();
}

void MeasureRuler::mouseMoveEvent(QMouseEvent* event)
{
    // Without mouse tracking, moves arrive only while a button is held, and x may then lie outside
    // the ruler.
    roll_.mouseMove(view_.columnAt(event->position().x()));
    event->accept();
}

void MeasureRuler::mouseReleaseEvent(QMouseEvent* event)
{
    roll_.mouseUp();
    event->accept();
}

} // namespace qw

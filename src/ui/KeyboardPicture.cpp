#include "ui/KeyboardPicture.h"

#include "commands/Context.h"
#include "commands/Playing.h"
#include "model/Numbers.h"
#include "model/ProgramState.h"
#include "model/Shell.h"
#include "live/Keyboard.h"
#include "ui/KeyCodes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace qw {

namespace {

constexpr int kWhiteKeys = 24;
constexpr QRgb kWhitePixel = 0xFFFFFFFFu;
constexpr QRgb kBlackPixel = 0xFF000000u;

/// With Ctrl or Alt held a key is a command: a shortcut takes it, or nothing does.
bool isCommand(const QKeyEvent& event)
{
    return (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
}

/// A virtual-key code (0..255) as an index of a table of keys.
std::size_t keyIndex(int virtualKeyCode) { return static_cast<std::size_t>(virtualKeyCode) & 0xFFu; }

} // namespace

KeyboardPicture::KeyboardPicture(Context& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx), picture_(drawKeyboard())
{
    // The only control of the main window that takes the keyboard focus.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage KeyboardPicture::drawKeyboard()
{
    QImage img(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    img.fill(kWhitePixel);
    auto box = [&img](int x1, int y1, int x2, int y2, QRgb colour) {
        for (int y = y1; y <= y2; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = x1; x <= x2; ++x) {
                row[x] = colour;
            }
        }
    };
    // Black ground inside a one-pixel white border.
    box(1, 1, kPictureWidth - 2, kPictureHeight - 2, kBlackPixel);

    // The white keys share the ground's width; each is separated from the next by a black gap.
    const int groundLeft = 1;
    const int groundWidth = kPictureWidth - 2;
    auto keyEdge = [&](int i) { return groundLeft + (i * groundWidth + kWhiteKeys / 2) / kWhiteKeys; };
    const int top = 2;
    const int bottom = kPictureHeight - 3;
    for (int i = 0; i < kWhiteKeys; ++i) {
        box(keyEdge(i) + 1, top, keyEdge(i + 1) - 1, bottom, kWhitePixel);
    }
    // A black key follows C, D, F, G and A (white keys 0, 1, 3, 4, 5 of each octave),
    // standing over the gap to the next white key.
    const int blackBottom = top + (bottom - top) * 3 / 5;
    for (int i = 0; i + 1 < kWhiteKeys; ++i) {
        const int inOctave = i % 7;
        if (inOctave == 2 || inOctave == 6) {
            continue;
        }
        const int centre = keyEdge(i + 1);
        box(centre - 2, top, centre + 2, blackBottom, kBlackPixel);
    }
    return img;
}

void KeyboardPicture::xorLine(int y)
{
    if (y < 0 || y >= picture_.height()) {
        return;
    }
    auto* row = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    for (int x = 0; x < picture_.width(); ++x) {
        row[x] ^= 0x00FFFFFFu;
    }
    update(kBorder, kBorder + y, picture_.width(), 1);
}

bool KeyboardPicture::event(QEvent* event)
{
    // Tab and Shift+Tab are keys like any other here, not a way to move the focus away.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void KeyboardPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    qDrawShadePanel(&p, rect(), palette(), true, kBorder);
    p.setClipRect(rect().adjusted(kBorder, kBorder, -kBorder, -1));
    p.drawImage(kBorder, kBorder, picture_);
}

void KeyboardPicture::keyPressEvent(QKeyEvent* event)
{
    // Space plays no note: it starts Play, or stops Play or a take.
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat()) {
            togglePlay(ctx_);
        }
        event->accept();
        return;
    }
    // The window system repeats the press of a held key. A repeat never strikes
    // a note: noteon ignores one whose note is held, and after all notes off
    // (the end of a take frees the held notes) it would sound the note again.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const int key = virtualKey(*event);
    // A command that no shortcut took (a disabled item's, or none at all) sounds nothing.
    if (isCommand(*event)) {
        commandKeys_.set(keyIndex(key));
        event->accept();
        return;
    }
    // A release lost to another window leaves no mark on the key's next press.
    commandKeys_.reset(keyIndex(key));
    pressKey(ctx_, key);
    emit keysChanged();
    event->accept();
}

void KeyboardPicture::keyReleaseEvent(QKeyEvent* event)
{
    // An auto-repeated key sends a release before each repeated press; the key is still down.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // A piano key pressed before Ctrl or Alt went down is released as a piano key, whatever is
    // held at its release; a command's key releases nothing.
    const int key = virtualKey(*event);
    if (commandKeys_.test(keyIndex(key))) {
        commandKeys_.reset(keyIndex(key));
        event->accept();
        return;
    }
    releaseKey(ctx_, key);
    emit keysChanged();
    event->accept();
}

void KeyboardPicture::focusOutEvent(QFocusEvent* event)
{
    // The releases of keys held now would go to another window, a dialog or a menu. When the
    // program is ending the engine is closed already and the window only goes away.
    if (!ctx_.state.ending) {
        releaseHeldNotes(ctx_);
    }
    commandKeys_.reset();
    QWidget::focusOutEvent(event);
}

void KeyboardPicture::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    pressedInside_ = true;
    event->accept();
}

void KeyboardPicture::mouseReleaseEvent(QMouseEvent* event)
{
    // A click on the picture (a press and a release inside it) says the keys are ready.
    if (pressedInside_ && rect().contains(event->position().toPoint())) {
        ctx_.shell.setStatus("Ready to play.");
    }
    pressedInside_ = false;
    event->accept();
}

void KeyboardPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (!ctx_.state.pitchWheelActive) {
        return;
    }
    const double y = event->position().y() - kBorder;
    const int row = static_cast<int>(roundHalfEven(y));
    xorLine(row);
    movePitchWheel(ctx_, y);
    xorLine(row);
}

} // namespace qw

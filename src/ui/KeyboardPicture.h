#pragma once

#include <QImage>
#include <QWidget>

#include <bitset>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace qw {

struct Context;

/// The keyboard picture: it takes the playing keys and Space (Play and Stop), drives the pitch
/// wheel with the pointer, and shows a two-colour piano keyboard.
class KeyboardPicture : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPictureWidth = 189;
    static constexpr int kPictureHeight = 38;
    /// Where the picture starts inside the widget, right of and below its sunken border.
    static constexpr int kBorder = 2;

    KeyboardPicture(Context& ctx, QWidget* parent);

    /// The picture as it stands (the keyboard, and a pitch-wheel line while one is drawn).
    const QImage& picture() const { return picture_; }
    /// Draws a line across the picture at row y with a white pen in XOR mode: drawn twice,
    /// the picture is as before.
    void xorLine(int y);

    /// The 189 x 38 keyboard drawing: 24 white keys from a C with their black keys, on a black
    /// ground inside a white border.
    static QImage drawKeyboard();

signals:
    /// A playing key went down or up.
    void keysChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Context& ctx_;
    QImage picture_;
    bool pressedInside_ = false;
    /// Keys (by virtual-key code) pressed while Ctrl or Alt was held: commands, not piano keys,
    /// so that their releases are not piano keys either.
    std::bitset<256> commandKeys_;
};

} // namespace qw

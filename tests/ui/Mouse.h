#pragma once

// Mouse events sent to a widget as the window system sends them.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace qw::test {

// Marked spontaneous, so that Qt's own focus handling of a click takes part.
inline void mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::sendEvent(target, &e);
}

inline void click(QWidget* target, QPointF pos)
{
    mouse(target, QEvent::MouseButtonPress, pos);
    mouse(target, QEvent::MouseButtonRelease, pos);
}

inline void click(QWidget* target) { click(target, QRectF(target->rect()).center()); }

} // namespace qw::test

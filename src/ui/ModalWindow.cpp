#include "ui/ModalWindow.h"

#include <QEventLoop>
#include <QHideEvent>
#include <QKeyEvent>

namespace qw {

bool ModalWindow::runModalLoop(QWidget* focus)
{
    if (loop_ != nullptr) {
        return false;
    }
    show();
    raise();
    activateWindow();
    if (focus != nullptr) {
        focus->setFocus();
    }
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
    return true;
}

void ModalWindow::keyPressEvent(QKeyEvent* event)
{
    // No button answers Escape: the window's own buttons are the way out.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide (the main window minimised) ends nothing.
    if (loop_ != nullptr && !event->spontaneous()) {
        loop_->quit();
    }
}

} // namespace qw

#pragma once

#include <QWidget>

class QEventLoop;
class QHideEvent;
class QKeyEvent;

namespace qw {

/// A window of the program's own that its caller shows modally: the caller
/// waits in a nested event loop until the window is hidden (minimising the
/// program does not count), and the Escape key does nothing.
class ModalWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    /// Shows the window with the keyboard focus on `focus` (if any) and returns
    /// once it is hidden; false, at once, when it is shown modally already.
    bool runModalLoop(QWidget* focus = nullptr);
    bool inModalLoop() const { return loop_ != nullptr; }

    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QEventLoop* loop_ = nullptr;
};

} // namespace qw

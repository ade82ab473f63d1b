#pragma once

// Work handed from another thread (the engine's, the MIDI input's, an export's) to the
// window's thread.

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace qw {

/// Runs `work(window)` on the window thread once it is back in its event loop, from any
/// thread. The window is asked for only there: when it is gone by then, nothing runs.
template <class Window, class Work>
void postToWindow(const QPointer<Window>& window, Work work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [window, work = std::move(work)]() mutable {
            if (window != nullptr) {
                work(*window);
            }
        },
        Qt::QueuedConnection);
}

} // namespace qw

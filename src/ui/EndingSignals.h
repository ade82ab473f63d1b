#pragma once

#include <QObject>

class QSocketNotifier;

namespace qw {

/// SIGTERM and SIGINT, handed to the window's thread as the signal `arrived`. The handler does
/// only what is safe inside a signal handler: it writes the signal's number into a pipe, whose
/// other end a socket notifier watches in the event loop. One at a time in a program; while it
/// lives, the signals no longer end the program by themselves, and a second one of them does
/// (the program did not manage to end on the first).
class EndingSignals final : public QObject {
    Q_OBJECT

public:
    explicit EndingSignals(QObject* parent = nullptr);
    /// Gives the signals their default action back.
    ~EndingSignals() override;

    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    /// False when the pipe could not be made: the signals then keep their default action.
    bool installed() const { return notifier_ != nullptr; }

signals:
    /// SIGTERM or SIGINT arrived; emitted once.
    void arrived(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qw

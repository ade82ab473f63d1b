#include "ui/EndingSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qw {

namespace {

// The pipe's ends; the handler reads the writing end only.
int readEnd = -1;
volatile sig_atomic_t writeEnd = -1;

constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void onEndingSignal(int signalNumber)
{
    const int savedErrno = errno;
    // A second signal before the program has ended: the default action, at once.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s : kSignals) {
        sigaction(s, &plain, nullptr);
    }
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a signal: nothing is lost.
    static_cast<void>(::write(writeEnd, &number, 1));
    errno = savedErrno;
}

} // namespace

EndingSignals::EndingSignals(QObject* parent) : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndingSignals::readSignal);
    struct sigaction handled {};
    handled.sa_handler = onEndingSignal;
    sigemptyset(&handled.sa_mask);
    for (int s : kSignals) {
        sigaddset(&handled.sa_mask, s);
    }
    // Interrupted reads and writes of the program go on as if nothing had come.
    handled.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        sigaction(s, &handled, nullptr);
    }
}

EndingSignals::~EndingSignals()
{
    if (notifier_ == nullptr) {
        return;
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s : kSignals) {
        sigaction(s, &plain, nullptr);
    }
    delete notifier_;
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = -1;
    writeEnd = -1;
}

void EndingSignals::readSignal()
{
    unsigned char number = 0;
    if (::read(readEnd, &number, 1) != 1) {
        return;
    }
    // Only the first counts; the handler has given the signals their default action back.
    notifier_->setEnabled(false);
    emit arrived(number);
}

} // namespace qw

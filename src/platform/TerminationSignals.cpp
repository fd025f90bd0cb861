/*
 * Turns SIGTERM and SIGINT into main-loop events through a pipe held at file scope. The handler
 * writes each signal's number as one byte, a socket notifier on the read end calls drain, and
 * drain emits requested once per byte. Only the first instance makes the pipe; a later one finds
 * the read end open and installs nothing.
 */
#include "platform/TerminationSignals.h"

#include "platform/MainThread.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Read end, write end; -1 while no instance listens.
int wakePipe[2] = {-1, -1};

extern "C" void noteSignal(int signalNumber) {
    // Only what is async-signal-safe: one byte into a non-blocking pipe. A
    // full pipe already holds a wake-up, so a lost byte loses nothing.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}

void setHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    assertMainThread();
    // Non-blocking: the handler's write never stalls, and drain's read returns -1 once the pipe is
    // empty.
    if (wakePipe[0] >= 0 || ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    for (const int signalNumber : kSignals) {
        setHandler(signalNumber, &noteSignal);
    }
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) {
        return;
    }
    // Handlers go back to default before the pipe closes, so none writes to a closed descriptor.
    for (const int signalNumber : kSignals) {
        setHandler(signalNumber, SIG_DFL);
    }
    delete notifier_;
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}

void TerminationSignals::drain() {
    unsigned char bytes[64];
    for (;;) {
        // Loops because more than 64 bytes may be waiting; 0 or -1 means none is left.
        const ssize_t count = ::read(wakePipe[0], bytes, sizeof bytes);
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            Q_EMIT requested(bytes[i]);
        }
    }
}

} // namespace platform

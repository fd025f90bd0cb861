#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace platform {

// SIGTERM (what the desktop sends every program at logout) and SIGINT as
// events of the main loop: the handler only writes the signal's number into
// a pipe, and requested() is emitted from the loop when it is read, so that
// the program ends by its own orderly way rather than inside a handler. One
// at a time; the signals' default action comes back when it is destroyed.
// Main thread.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (a pipe could be had).
    bool isListening() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void requested(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform

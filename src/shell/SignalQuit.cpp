#include "shell/SignalQuit.h"

#include "app/AppPresence.h"
#include "app/CaptureAction.h"
#include "capture/CaptureCoordinator.h"
#include "capture/CoordinatorTrace.h"

#include <QTimer>

namespace shell {

SignalQuit::SignalQuit(capture::CaptureCoordinator& coordinator, QObject* parent)
    : QObject(parent), coordinator_(coordinator) {
    connect(&signals_, &platform::TerminationSignals::requested, this, &SignalQuit::requested);
}

void SignalQuit::requested() {
    using Phase = capture::RecordingSessionControl::Phase;
    const capture::RecordingSessionControl* session = coordinator_.recording();
    const bool underWay = session != nullptr && (session->phase() == Phase::recording ||
                                                 session->phase() == Phase::finishing);
    if (!underWay) {
        // A recording not begun yet (its set-up or countdown) has nothing
        // to keep.
        quit();
        return;
    }
    if (waitingForRecording_) {
        return;
    }
    waitingForRecording_ = true;
    capture::traceCoordinator(QStringLiteral("signal quit waits for the recording"));
    if (session->phase() == Phase::recording) {
        // Exactly as the stop button and the record hot key end it.
        coordinator_.perform(app::CaptureAction::record, false);
    }
}

void SignalQuit::recordingMayHaveEnded() {
    if (waitingForRecording_ && coordinator_.recording() == nullptr) {
        waitingForRecording_ = false;
        // After the delivery that follows the recording's end in the same
        // turn of the loop.
        QTimer::singleShot(0, this, &SignalQuit::quit);
    }
}

void SignalQuit::quit() {
    app::terminateApplication();
}

} // namespace shell

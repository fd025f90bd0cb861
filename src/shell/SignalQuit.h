#pragma once

#include "platform/TerminationSignals.h"

#include <QObject>

namespace capture {
class CaptureCoordinator;
}

namespace shell {

// Ends the program on SIGTERM (logout) or SIGINT as Quit does, except that a
// recording under way is first stopped and delivered as its Stop button
// does, so that the movie is saved rather than left cut off; the program
// ends once the recording has been delivered. Main thread.
class SignalQuit : public QObject {
    Q_OBJECT
public:
    SignalQuit(capture::CaptureCoordinator& coordinator, QObject* parent = nullptr);

    // Told by the shell whenever a recording's progress goes away: the
    // recording waited for may be over.
    void recordingMayHaveEnded();

private:
    void requested();
    void quit();

    capture::CaptureCoordinator& coordinator_;
    platform::TerminationSignals signals_;
    bool waitingForRecording_ = false;
};

} // namespace shell

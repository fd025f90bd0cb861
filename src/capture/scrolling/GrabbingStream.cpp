#include "capture/scrolling/GrabbingStream.h"

#include "capture/scrolling/SettledFrames.h"

#include "desktop/CaptureError.h"

#include "platform/RegionGrabber.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

namespace capture {

struct GrabbingStream::Worker {
    std::unique_ptr<platform::RegionGrabber> grabber;
    SettledFrames settled;
    QTimer* timer = nullptr;
    int failures = 0;
    // Set on the main thread by a stop, read on the queue.
    std::atomic<bool> stopped = false;

    void end() {
        delete timer;
        timer = nullptr;
        grabber.reset();
        stopped = true;
    }
};

namespace {

void tellMainThread(ScrollingStream::Started started, std::optional<QString> error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [started = std::move(started), error = std::move(error)] { started(error); },
        Qt::QueuedConnection);
}

} // namespace

GrabbingStream::GrabbingStream(ScrollingFrameReceiver& receiver, const QRect& rootPixels)
    : receiver_(receiver), pixels_(rootPixels), worker_(std::make_shared<Worker>()) {}

GrabbingStream::~GrabbingStream() {
    stopCapture();
}

ScrollingStreamFactory GrabbingStream::factory() {
    return [](ScrollingFrameReceiver& receiver, const QRect& pixels) {
        return std::make_unique<GrabbingStream>(receiver, pixels);
    };
}

void GrabbingStream::startCapture(Started started) {
    ScrollingFrameReceiver* receiver = &receiver_;
    const QRect pixels = pixels_;
    desktop::SerialQueue* queue = &receiver_.queue();
    receiver_.queue().async([worker = worker_, receiver, pixels, queue,
                             started = std::move(started)]() mutable {
        if (worker->stopped) {
            // Stopped before it ran: it makes nothing, and nobody waits.
            return;
        }
        worker->grabber = platform::RegionGrabber::open();
        if (!worker->grabber) {
            worker->stopped = true;
            tellMainThread(std::move(started),
                           desktop::errorDescription(desktop::CaptureError::noDisplays));
            return;
        }
        worker->timer = new QTimer(queue->context());
        worker->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(worker->timer, &QTimer::timeout, worker->timer,
                         [w = worker.get(), receiver, pixels] {
                             if (w->stopped) {
                                 return;
                             }
                             const QImage frame = w->grabber->grab(pixels);
                             if (w->stopped) {
                                 return;
                             }
                             if (!frame.isNull() && frame.size() == pixels.size()) {
                                 w->failures = 0;
                                 const QImage settled = w->settled.next(frame);
                                 if (!settled.isNull()) {
                                     receiver->handle(settled);
                                 }
                                 return;
                             }
                             if (++w->failures >= failuresToStop || w->grabber->isBroken()) {
                                 w->end();
                                 receiver->streamStopped(
                                     desktop::errorDescription(desktop::CaptureError::noDisplays));
                             }
                         });
        worker->timer->start(frameInterval);
        tellMainThread(std::move(started), std::nullopt);
    });
}

void GrabbingStream::stopCapture() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // The frame being read is dropped; the timer and the connection go on
    // the queue, before whatever is given to it next (the composition).
    worker_->stopped = true;
    receiver_.queue().async([worker = worker_] { worker->end(); });
}

} // namespace capture

/*
 * Connects a frame stream to the stitching handler on a serial queue the receiver owns. Frames and
 * stream stops become updates passed to onUpdate on that queue. composeThen runs the final stitch
 * on the queue and sends the image to the main thread through the application's event loop.
 * Destroying the receiver ends the queue first.
 */
#include "capture/scrolling/ScrollingFrameReceiver.h"

#include <QCoreApplication>

namespace capture {

ScrollingFrameReceiver::ScrollingFrameReceiver(OnUpdate onUpdate,
                                               ScrollingFrameHandler::Clock clock)
    : handler_(std::move(clock))
    , onUpdate_(std::move(onUpdate))
    , queue_(std::make_unique<desktop::SerialQueue>(QString::fromLatin1(queueName))) {}

ScrollingFrameReceiver::~ScrollingFrameReceiver() {
    // Ending the queue here, while handler_ and onUpdate_ still exist, means a task still running
    // on it never touches a destroyed member.
    queue_.reset();
}

void ScrollingFrameReceiver::handle(const QImage& frame) {
    // handler_ has no lock of its own; it is only touched from tasks on this queue.
    Q_ASSERT(queue_->isCurrent());
    const ScrollingFrameUpdate update = handler_.handle(frame);
    if (onUpdate_) {
        onUpdate_(update);
    }
}

void ScrollingFrameReceiver::streamStopped(const QString& error) {
    if (onUpdate_) {
        onUpdate_(ScrollingFrameHandler::stopped(error));
    }
}

void ScrollingFrameReceiver::composeThen(std::function<void(QImage)> done) {
    // Queued after any frames already given to the queue, so the picture includes them. The posted
    // lambda keeps only the image and done, not this, so done may run after the receiver is gone.
    queue_->async([this, done = std::move(done)]() mutable {
        QImage image = handler_.compose();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done), image = std::move(image)] { done(image); },
            Qt::QueuedConnection);
    });
}

} // namespace capture

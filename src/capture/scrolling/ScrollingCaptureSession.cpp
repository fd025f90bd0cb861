#include "capture/scrolling/ScrollingCaptureSession.h"

#include "app/Preferences.h"
#include "capture/scrolling/GrabbingStream.h"
#include "capture/scrolling/ScrollingHud.h"
#include "capture/scrolling/ScrollingHudPlacement.h"
#include "desktop/CaptureError.h"
#include "desktop/EscapeKey.h"
#include "desktop/RegionFrameWindow.h"
#include "desktop/ScreenGeometry.h"

#include "platform/WorkerPools.h"
#include "platform/X11Server.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QUuid>

#include <cmath>

namespace capture {

using namespace std::chrono_literals;
using Kind = ScrollingMessage::Kind;

namespace {

// Ends a receiver's capture thread on a worker: the thread may still be
// stitching a frame, and the main thread does not wait for it. The quit
// waits for the worker.
void letGoOf(std::unique_ptr<ScrollingFrameReceiver> receiver) {
    if (!receiver || platform::WorkerPools::isStopping()) {
        // While the program quits it ends here, as this call returns: the
        // workers are no longer waited for.
        return;
    }
    static QThreadPool& ending =
        platform::WorkerPools::make(QStringLiteral("Vexlin.scroll-end"), 1);
    ending.start([held = std::shared_ptr<ScrollingFrameReceiver>(std::move(receiver))]() mutable {
        // What was given to the queue runs first (the stream's end, whose
        // timer must go on the queue's own thread); then the thread ends.
        held->queue().sync([] {});
        held.reset();
    });
}

constexpr auto kAutoScrollDelay = 400ms;

int pixels(double points, double scale) {
    return static_cast<int>(std::lround(points * scale));
}

} // namespace

ScrollingCaptureSession::Services ScrollingCaptureSession::defaultServices() {
    Services services;
    services.scheduler = &desktop::mainScheduler();
    services.escapeKey = &desktop::globalEscapeKey();
    services.now = steadyMilliseconds;
    services.autoScrollImmediately = [] {
        return app::Preferences::shared().autoScrollImmediately();
    };
    services.scroller = makeX11Scroller();
    services.displayAvailable = [](const desktop::CaptureDisplay& display) {
        if (!platform::x11ServerReachable()) {
            return false;
        }
        const QList<desktop::CaptureDisplay> displays = desktop::ScreenGeometry::captureDisplays();
        return std::any_of(displays.begin(), displays.end(), [&](const desktop::CaptureDisplay& d) {
            return d.displayID == display.displayID;
        });
    };
    services.makeStream = GrabbingStream::factory();
    services.frameClock = steadyMilliseconds;
    services.visibleFrame = [](const desktop::CaptureDisplay& display) {
        return display.screen ? QRectF(display.screen->availableGeometry()) : display.frame;
    };
    return services;
}

ScrollingCaptureSession::ScrollingCaptureSession(const QRectF& region,
                                                 const desktop::CaptureDisplay& display,
                                                 Completion completion, Services services)
    : services_(std::move(services))
    , status_(std::make_shared<ScrollingStatus>())
    , display_(display)
    , region_(QRectF(region.toAlignedRect()))
    , completion_(std::move(completion)) {
    Q_ASSERT(services_.scheduler != nullptr && services_.escapeKey != nullptr);
    if (display_.screen != nullptr && qGuiApp != nullptr) {
        // Its display unplugged, the region and the panel's Done are out of
        // reach: what was stitched until then is kept, as by Done.
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
            if (screen == display_.screen.data()) {
                endOnce(End::finish);
            }
        });
    }
}

ScrollingCaptureSession::~ScrollingCaptureSession() {
    if (!ended_) {
        // Dropped without an end: nothing of it may live on, but nobody is
        // told either.
        completion_ = nullptr;
        teardown();
    }
    // Dropped while the picture was being put together: it is never told.
    letGoOf(std::move(composing_));
}

QString ScrollingCaptureSession::unavailableNote() {
    //: Status line of the scrolling capture panel when the X server cannot take the synthetic
    //: wheel turns that auto-scroll posts (it lacks the XTEST extension)
    return QCoreApplication::translate(
        "ScrollingCaptureSession",
        "Auto-scroll needs the X server’s XTEST extension, which this server does not offer. "
        "Scroll the area by hand instead.");
}

QString ScrollingCaptureSession::pauseNote() {
    return QCoreApplication::translate(
        "ScrollingCaptureSession",
        "Auto-scroll paused. Scroll by hand, or press Auto-Scroll to resume.");
}

void ScrollingCaptureSession::showPanels() {
    if (ended_ || hud_) {
        return;
    }
    const QPointer<ScrollingCaptureSession> weak(this);
    auto* hud = new ScrollingHudPanel(
        status_.get(),
        [weak] {
            if (weak) {
                weak->toggleAutoScroll();
            }
        },
        [weak] {
            if (weak) {
                weak->endOnce(End::finish);
            }
        },
        [weak] {
            if (weak) {
                weak->endOnce(End::cancel);
            }
        });
    const QRectF global = desktop::ScreenGeometry::toGlobal(display_, region_);
    const HudPlacement placement =
        placeHud(global, QSizeF(hud->sizeHint()), services_.visibleFrame(display_));
    if (placement.region) {
        region_ = desktop::ScreenGeometry::toLocal(display_, *placement.region);
    }
    frameWindow_ = new desktop::RegionFrameWindow(display_.frame, region_);
    hud->setKeepOut(desktop::ScreenGeometry::toGlobal(display_, region_));
    hud->move(placement.topLeft.toPoint());
    hud->show();
    hud->raise();
    hud_ = hud;
}

QRect ScrollingCaptureSession::rootPixels() const {
    const double s = display_.scale;
    const QPoint origin = desktop::ScreenGeometry::pixelRect(display_).topLeft();
    return {origin + QPoint(pixels(region_.x(), s), pixels(region_.y(), s)),
            QSize(pixels(region_.width(), s), pixels(region_.height(), s))};
}

void ScrollingCaptureSession::start() {
    // A session ended before its start ran creates nothing.
    if (ended_ || stream_) {
        return;
    }
    if (!services_.displayAvailable(display_)) {
        status_->setMessage(ScrollingMessage::failedWith(
            desktop::errorDescription(desktop::CaptureError::noDisplays)));
        return;
    }
    const QPointer<ScrollingCaptureSession> weak(this);
    auto receiver = std::make_unique<ScrollingFrameReceiver>(
        [status = status_, weak](const ScrollingFrameUpdate& update) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [status, weak, update] {
                    if (weak) {
                        weak->apply(update);
                    } else {
                        // Nobody shows it any more, but the status stays true.
                        status->setMessage(update.message);
                        status->setPixelSize(update.pixelSize);
                    }
                },
                Qt::QueuedConnection);
        },
        services_.frameClock ? services_.frameClock : steadyMilliseconds);
    auto stream = services_.makeStream(*receiver, rootPixels());
    if (!stream) {
        status_->setMessage(ScrollingMessage::failedWith(
            desktop::errorDescription(desktop::CaptureError::noDisplays)));
        return;
    }
    receiver_ = std::move(receiver);
    stream_ = std::move(stream);
    stream_->startCapture([weak](const std::optional<QString>& error) {
        if (weak) {
            weak->streamStarted(error);
        }
    });
}

void ScrollingCaptureSession::streamStarted(const std::optional<QString>& error) {
    if (ended_) {
        return;
    }
    if (error) {
        status_->setMessage(ScrollingMessage::failedWith(*error));
        return;
    }
    if (status_->message().kind == Kind::starting) {
        status_->setMessage({Kind::scrollDown, {}});
    }
    if (!services_.autoScrollImmediately || !services_.autoScrollImmediately()) {
        return;
    }
    autoScrollDelay_ = services_.scheduler->after(kAutoScrollDelay, [this] {
        if (!finished_) {
            startAutoScroll();
        }
    });
}

void ScrollingCaptureSession::apply(const ScrollingFrameUpdate& update) {
    status_->setMessage(update.message);
    if (!update.preview.isNull()) {
        status_->setPreview(update.preview);
    }
    status_->setPixelSize(update.pixelSize);
    if (!ended_) {
        adjustAutoScroll(update.message, update.appended ? update.rows : 0);
    }
}

void ScrollingCaptureSession::endOnce(End end) {
    if (finished_) {
        return;
    }
    finished_ = true;
    pendingEnd_ = services_.scheduler->after(0ms, [this, end] {
        if (end == End::finish) {
            finish();
        } else {
            cancel();
        }
    });
}

void ScrollingCaptureSession::finishLater() {
    if (finished_) {
        return;
    }
    finished_ = true;
    pendingEnd_ = services_.scheduler->after(0ms, [this] { finish(); });
}

void ScrollingCaptureSession::finish() {
    if (ended_) {
        return;
    }
    finished_ = true;
    if (stream_) {
        stream_->stopCapture();
    }
    if (!receiver_) {
        teardown();
        complete(std::nullopt);
        return;
    }
    // The panels go at once; the picture follows from the capture's thread,
    // once it has stitched the frames in hand (a tall page takes a while),
    // without the main thread waiting for it.
    std::unique_ptr<ScrollingFrameReceiver> receiver = std::move(receiver_);
    teardown();
    ScrollingFrameReceiver* composing = receiver.get();
    composing_ = std::move(receiver);
    const QPointer<ScrollingCaptureSession> weak(this);
    composing->composeThen([weak](const QImage& image) {
        if (weak) {
            weak->composed(image);
        }
    });
}

void ScrollingCaptureSession::composed(QImage image) {
    letGoOf(std::move(composing_));
    if (image.isNull()) {
        complete(std::nullopt);
        return;
    }
    app::Capture capture;
    capture.id = QUuid::createUuid();
    capture.scale = std::max(display_.scale, 1.0);
    image.setDevicePixelRatio(capture.scale);
    capture.image = image;
    capture.date = QDateTime::currentDateTime();
    complete(capture);
}

void ScrollingCaptureSession::cancel() {
    if (ended_) {
        return;
    }
    finished_ = true;
    if (stream_) {
        stream_->stopCapture();
    }
    teardown();
    complete(std::nullopt);
}

void ScrollingCaptureSession::complete(const std::optional<app::Capture>& capture) {
    // The owner may drop this session from inside the completion: nothing
    // after the call may touch it.
    const Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) {
        completion(capture);
    }
}

void ScrollingCaptureSession::teardown() {
    ended_ = true;
    finished_ = true;
    if (escape_) {
        services_.escapeKey->releaseEscape(*escape_);
        escape_.reset();
    }
    stopAutoScroll(std::nullopt);
    autoScrollDelay_.reset();
    if (stream_) {
        stream_->stopCapture();
    }
    stream_.reset();
    letGoOf(std::move(receiver_));
    if (frameWindow_) {
        frameWindow_->hide();
        delete frameWindow_.data();
    }
    if (hud_) {
        hud_->hide();
        delete hud_.data();
    }
}

// --- auto-scroll ---

void ScrollingCaptureSession::startAutoScroll() {
    if (finished_ || autoScrollTimer_ || !services_.scroller) {
        return;
    }
    Scroller& scroller = *services_.scroller;
    if (!scroller.preflight()) {
        if (!scroller.request()) {
            scroller.openAccessibilitySettings();
        }
        status_->setNote(unavailableNote());
        status_->setAutoScrollUnavailable(true);
        return;
    }
    const QPointF anchor = display_.frame.topLeft() + region_.center();
    scroller.warpPointer(anchor);
    autoScroll_ = AutoScrollPolicy::start(region_.height(), anchor, services_.now());
    status_->setNote(std::nullopt);
    status_->setAutoScrolling(true);
    autoScrollTimer_ =
        services_.scheduler->every(AutoScrollPolicy::tickInterval, [this] { autoScrollTick(); });
}

void ScrollingCaptureSession::stopAutoScroll(const std::optional<QString>& note) {
    autoScrollTimer_.reset();
    autoScroll_.reset();
    status_->setAutoScrolling(false);
    status_->setNote(note);
}

void ScrollingCaptureSession::toggleAutoScroll() {
    if (status_->isAutoScrolling()) {
        stopAutoScroll(std::nullopt);
    } else {
        startAutoScroll();
    }
}

void ScrollingCaptureSession::autoScrollTick() {
    if (!autoScroll_) {
        return;
    }
    const ms now = services_.now();
    switch (autoScroll_->decide(now, services_.scroller->pointer())) {
    case AutoScrollPolicy::TickAction::pause:
        stopAutoScroll(pauseNote());
        return;
    case AutoScrollPolicy::TickAction::finish:
        // The end of the content: the capture ends in its own turn of the
        // event loop, never inside the tick.
        stopAutoScroll(std::nullopt);
        finishLater();
        return;
    case AutoScrollPolicy::TickAction::wait:
        return;
    case AutoScrollPolicy::TickAction::scroll:
        break;
    }
    ++autoScroll_->ticks;
    postScroll(autoScroll_->step);
}

void ScrollingCaptureSession::adjustAutoScroll(const ScrollingMessage& message, int appendedRows) {
    if (!autoScroll_) {
        return;
    }
    const ms now = services_.now();
    if (appendedRows > 0) {
        wheel_.contentMoved(appendedRows / std::max(display_.scale, 0.01));
    }
    // Each update is a frame the stitcher took; a stream that failed sends
    // one without a frame.
    if (message.kind != Kind::failed) {
        autoScroll_->frameCame(now, appendedRows);
    }
    if (message.kind == Kind::limitReached) {
        stopAutoScroll(std::nullopt);
        finishLater();
        return;
    }
    if (message.kind == Kind::tooFast) {
        if (const auto distance = autoScroll_->backOff(now)) {
            postScroll(-*distance);
        }
    }
}

void ScrollingCaptureSession::postScroll(double points) {
    const int clicks = wheel_.clicksFor(points);
    if (clicks != 0) {
        services_.scroller->wheel(clicks);
        if (autoScroll_) {
            autoScroll_->turned(services_.now());
        }
    }
}

} // namespace capture

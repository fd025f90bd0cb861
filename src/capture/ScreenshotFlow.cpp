/*
 * Runs the screenshot side of the coordinator's flows. A full-screen shot first tries the
 * encode-as-read path when the delivery can take bytes, and otherwise takes a pixel snapshot.
 * Selection outcomes are handled by kind, and a window gets its shadow only when picked alone.
 * Each picture becomes an app::Capture with a fresh id, a scale of at least 1 and the current
 * time, and goes to the shared delivery. The coordinator's busy state is cleared before any
 * delivery starts.
 */
#include "capture/ScreenshotFlow.h"

#include "app/Preferences.h"
#include "capture/CaptureCoordinator.h"
#include "capture/CoordinatorTrace.h"
#include "capture/ScreenCapturer.h"
#include "desktop/ScreenGeometry.h"

#include <QUuid>

#include <algorithm>

namespace capture {

namespace {

// Takes a snapshot of the one screen under the pointer. The list can come back empty with no
// error, since a screen without a display identifier is skipped, and that case becomes noDisplays
// too.
std::variant<SelectionPicture, desktop::CaptureError> shootDisplayUnderPointer() {
    QScreen* screen = desktop::ScreenGeometry::screenUnderPointer();
    if (screen == nullptr) {
        return desktop::CaptureError::noDisplays;
    }
    auto taken = ScreenCapturer::displaySnapshots({screen}, app::Preferences::shared().showCursor(),
                                                  ScreenCapturer::keepSet());
    if (const auto* error = std::get_if<desktop::CaptureError>(&taken)) {
        return *error;
    }
    const auto& snapshots = std::get<std::vector<desktop::DisplaySnapshot>>(taken);
    if (snapshots.empty()) {
        return desktop::CaptureError::noDisplays;
    }
    return SelectionPicture{snapshots.front().image, snapshots.front().scale, false};
}

// Nothing when no screen is under the pointer or when ScreenCapturer cannot encode as it reads;
// the caller then falls back to pixels.
std::optional<app::EncodedShot> encodeDisplayUnderPointer() {
    QScreen* screen = desktop::ScreenGeometry::screenUnderPointer();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return ScreenCapturer::encodedDisplayShot(screen, app::Preferences::shared().showCursor(),
                                              ScreenCapturer::keepSet());
}

} // namespace

ScreenshotFlow::Services ScreenshotFlow::defaultServices() {
    Services services;
    services.shootDisplayUnderPointer = &shootDisplayUnderPointer;
    services.encodeDisplayUnderPointer = &encodeDisplayUnderPointer;
    services.windowShadow = [] { return app::Preferences::shared().windowShadow(); };
    services.addWindowShadow = &ScreenCapturer::addWindowShadow;
    services.now = [] { return QDateTime::currentDateTime(); };
    return services;
}

ScreenshotFlow::ScreenshotFlow(std::shared_ptr<const ScreenshotDelivery> delivery,
                               Services services)
    : delivery_(std::move(delivery)), services_(std::move(services)) {
    Q_ASSERT(delivery_ != nullptr);
}

std::optional<CaptureFailure> ScreenshotFlow::captureFullScreen(CaptureCoordinator& coordinator) {
    // Where nothing needs the picture's pixels, the screen goes straight
    // into its PNG: a screen's worth of fresh memory cost a 4K shot more
    // than a third of its CPU time.
    if (services_.encodeDisplayUnderPointer && delivery_->takesEncoded(coordinator.delivery())) {
        // If encoding is not possible, control falls through to the pixel shot with the
        // coordinator still busy.
        if (auto encoded = services_.encodeDisplayUnderPointer()) {
            traceCoordinator(QStringLiteral("full-screen encoded as read"));
            coordinator.clearBusy();
            delivery_->deliverEncoded(std::move(*encoded), now(), coordinator);
            return std::nullopt;
        }
    }
    auto shot = services_.shootDisplayUnderPointer();
    if (const auto* error = std::get_if<desktop::CaptureError>(&shot)) {
        // The error is handed back to the caller without clearing busy here.
        return CaptureFailure::of(*error);
    }
    coordinator.clearBusy();
    deliver(coordinator, std::get<SelectionPicture>(shot));
    return std::nullopt;
}

void ScreenshotFlow::selectionEnded(CaptureCoordinator& coordinator,
                                    const SelectionOutcome& outcome) {
    // Cleared first for every kind, including failed and cancelled.
    coordinator.clearBusy();
    switch (outcome.kind) {
    case SelectionOutcome::Kind::area:
    case SelectionOutcome::Kind::display:
        // An area or display outcome without a picture ends quietly.
        if (outcome.picture) {
            deliver(coordinator, *outcome.picture);
        }
        return;
    case SelectionOutcome::Kind::window:
        if (outcome.picture) {
            SelectionPicture picture = *outcome.picture;
            // Only a window by itself gets the shadow: a cut from the screen
            // would get one around whatever else it shows.
            if (picture.isWindowAlone && services_.windowShadow && services_.windowShadow() &&
                services_.addWindowShadow) {
                picture.image = services_.addWindowShadow(picture.image, picture.scale);
            }
            deliver(coordinator, picture);
        }
        return;
    case SelectionOutcome::Kind::failed:
        coordinator.presentCaptureError(CaptureFailure::of(outcome));
        return;
    case SelectionOutcome::Kind::cancelled:
        return;
    }
}

void ScreenshotFlow::deliver(CaptureCoordinator& coordinator, const SelectionPicture& picture) {
    app::Capture capture;
    capture.id = QUuid::createUuid();
    capture.image = picture.image;
    // The scale is clamped at 1: a reported 0 or 0.5 becomes 1.0, while 2.0 stays 2.0.
    capture.scale = std::max<double>(picture.scale, 1.0);
    capture.date = now();
    delivery_->deliver(std::move(capture), coordinator);
}

QDateTime ScreenshotFlow::now() const {
    // Falls back to the system clock when no now service is set.
    return services_.now ? services_.now() : QDateTime::currentDateTime();
}

} // namespace capture

/*
 * Turns a selection into a scrolling capture session, which the coordinator holds while it runs,
 * and delivers the capture the session hands back. The coordinator stays busy from selectionEnded
 * until finishScrolling. Callbacks given to the session and to the escape key hold only weak
 * references, and the completion also checks that the flow and the coordinator still exist. The
 * session's start is scheduled rather than run inline.
 */
#include "capture/ScrollingFlow.h"

#include "capture/CaptureCoordinator.h"
#include "capture/OutcomeRegion.h"
#include "capture/scrolling/ScrollingCaptureSession.h"
#include "desktop/EscapeKey.h"
#include "desktop/ScreenGeometry.h"

#include <QPointer>

namespace capture {

ScrollingFlow::Services ScrollingFlow::defaultServices() {
    Services services;
    services.makeSession = [](const desktop::CaptureDisplay& display, const QRectF& region,
                              SessionCompletion completion) {
        return std::make_shared<ScrollingCaptureSession>(region, display, std::move(completion));
    };
    services.escapeKey = &desktop::globalEscapeKey();
    services.scheduler = &desktop::mainScheduler();
    return services;
}

ScrollingFlow::ScrollingFlow(std::shared_ptr<const ScreenshotDelivery> delivery, Services services)
    : delivery_(std::move(delivery)), services_(std::move(services)) {
    Q_ASSERT(delivery_ != nullptr && services_.escapeKey != nullptr &&
             services_.scheduler != nullptr);
}

ScrollingFlow::~ScrollingFlow() {
    // Expires the weak copies held by session completions, so a session that finishes after the
    // flow is destroyed does not call into it.
    alive_.reset();
}

void ScrollingFlow::selectionEnded(CaptureCoordinator& coordinator,
                                   const SelectionOutcome& outcome) {
    if (outcome.kind == SelectionOutcome::Kind::failed) {
        coordinator.clearBusy();
        coordinator.presentCaptureError(CaptureFailure::of(outcome));
        return;
    }
    const std::optional<OutcomeRegion> target =
        regionOf(outcome, desktop::ScreenGeometry::captureDisplays());
    // A missing region, or one narrower or shorter than minimumSide, ends with no session and no
    // report.
    if (!target || target->region.width() < minimumSide || target->region.height() < minimumSide) {
        coordinator.clearBusy();
        return;
    }
    // The completion uses the captured this only while both the flow's alive token and the
    // coordinator remain.
    const std::weak_ptr<bool> alive = alive_;
    const QPointer<CaptureCoordinator> owner(&coordinator);
    std::shared_ptr<ScrollingSessionHandle> session =
        services_.makeSession(target->display, target->region,
                              [this, alive, owner](const std::optional<app::Capture>& capture) {
                                  if (!alive.expired() && owner) {
                                      finishScrolling(*owner, capture);
                                  }
                              });
    // The session is registered before its panels show, so the coordinator holds it from the
    // start.
    coordinator.setScrolling(session);
    session->showPanels();
    // Weak, so the escape and start callbacks do not keep the session alive once the coordinator
    // drops it. If the session is already gone they do nothing.
    const std::weak_ptr<ScrollingSessionHandle> weak = session;
    session->setEscape(services_.escapeKey->holdEscape([weak] {
        if (const auto held = weak.lock()) {
            held->cancelOnce();
        }
    }));
    // The coordinator stays busy until the session ends.
    pendingStart_ = services_.scheduler->after(std::chrono::milliseconds(0), [weak] {
        if (const auto held = weak.lock()) {
            held->start();
        }
    });
}

void ScrollingFlow::finishScrolling(CaptureCoordinator& coordinator,
                                    const std::optional<app::Capture>& capture) {
    // The session calls this last thing; dropping it here is its end.
    coordinator.setScrolling(nullptr);
    coordinator.clearBusy();
    // A session that ends without a capture delivers nothing; busy has already been cleared.
    if (!capture) {
        return;
    }
    delivery_->deliver(*capture, coordinator);
}

} // namespace capture

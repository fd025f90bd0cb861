/*
 * Turns a selection outcome into the display it was made on and a region of that display in local
 * points. An outcome without a display, a failed or cancelled one, or a window lying wholly off
 * its display yields nothing.
 */
#include "capture/OutcomeRegion.h"

#include "desktop/ScreenGeometry.h"

namespace capture {

std::optional<OutcomeRegion> regionOf(const SelectionOutcome& outcome,
                                      const QList<desktop::CaptureDisplay>& displays) {
    if (!outcome.display) {
        return std::nullopt;
    }
    const desktop::CaptureDisplay& display = *outcome.display;
    const QRectF whole(QPointF(0, 0), display.frame.size());
    switch (outcome.kind) {
    case SelectionOutcome::Kind::area:
        return OutcomeRegion{display, outcome.rect};
    case SelectionOutcome::Kind::display:
        return OutcomeRegion{display, whole};
    case SelectionOutcome::Kind::window: {
        if (!outcome.window) {
            return std::nullopt;
        }
        // The window's frame is mapped onto the picked display across all displays, then cut to
        // that display. For example, on a 1920×1080 display a window at local (-100, 50) sized
        // 400×300 becomes (0, 50) sized 300×300.
        const QRectF local =
            desktop::ScreenGeometry::toLocalAcross(display, outcome.window->frame, displays);
        const QRectF clipped = local.intersected(whole);
        if (clipped.isEmpty()) {
            return std::nullopt;
        }
        return OutcomeRegion{display, clipped};
    }
    case SelectionOutcome::Kind::failed:
    case SelectionOutcome::Kind::cancelled:
        break;
    }
    return std::nullopt;
}

} // namespace capture

/*
 * Turns a committed pick into a picture cut from the frozen display snapshots. Area picks crop the
 * clicked display's snapshot, and display picks return its whole image. Window picks first ask the
 * window-picture source; if that gives nothing, they crop the window's visible part of the clicked
 * display. Failures come back as CaptureError values.
 */
#include "capture/selection/SelectionPictures.h"

#include "capture/selection/SelectionGeometry.h"
#include "desktop/ScreenGeometry.h"

namespace capture {

namespace {

// A linear search by display id; nullptr when that display has no snapshot.
const desktop::DisplaySnapshot* snapshotOf(const std::vector<desktop::DisplaySnapshot>& snapshots,
                                           std::uint32_t displayID) {
    for (const desktop::DisplaySnapshot& snapshot : snapshots) {
        if (snapshot.displayID == displayID) {
            return &snapshot;
        }
    }
    return nullptr;
}

} // namespace

std::variant<SelectionPicture, desktop::CaptureError>
cropSnapshot(const desktop::DisplaySnapshot& snapshot, const QRectF& rect) {
    // rect is in the display's points; localPixels converts it by the snapshot's scale, and
    // clipping to the image keeps only the on-screen part of a rect that reaches past the display.
    const QRect pixels = desktop::ScreenGeometry::localPixels(rect, snapshot.scale)
                             .intersected(snapshot.image.rect());
    // A rect wholly outside the image yields noDisplays.
    if (pixels.isEmpty()) {
        return desktop::CaptureError::noDisplays;
    }
    QImage image = snapshot.image.copy(pixels);
    // The crop keeps the snapshot's scale so that it paints at point size.
    image.setDevicePixelRatio(snapshot.scale);
    return SelectionPicture{std::move(image), snapshot.scale, false};
}

std::variant<SelectionPicture, desktop::CaptureError>
takeSelectionPicture(const SelectionPick& pick,
                     const std::vector<desktop::DisplaySnapshot>& snapshots,
                     const WindowPictureSource& windowPicture) {
    const desktop::DisplaySnapshot* snapshot = snapshotOf(snapshots, pick.display.displayID);
    switch (pick.kind) {
    case SelectionPick::Kind::area:
        // An area pick on a display with no snapshot cannot be cropped.
        if (!snapshot) {
            return desktop::CaptureError::noDisplays;
        }
        return cropSnapshot(*snapshot, pick.rect);
    case SelectionPick::Kind::display:
        if (!snapshot || snapshot->image.isNull()) {
            return desktop::CaptureError::noDisplays;
        }
        return SelectionPicture{snapshot->image, snapshot->scale, false};
    case SelectionPick::Kind::window: {
        if (windowPicture && pick.window) {
            // The source says whether its picture is of the window alone.
            if (std::optional<SelectionPicture> picture = windowPicture(pick.window->id)) {
                return *picture;
            }
        }
        // Whatever went wrong, the window's visible part on the clicked display
        // is still what the user pointed at.
        if (!pick.window || !snapshot) {
            return desktop::CaptureError::windowNotFound;
        }
        // The whole layout is passed so the window's frame is converted into pick.display's local
        // points, even for a window reaching over from another display, and then clipped to that
        // display's size.
        QList<desktop::CaptureDisplay> displays;
        for (const desktop::DisplaySnapshot& each : snapshots) {
            displays.append(each.display());
        }
        const QRectF visible =
            desktop::ScreenGeometry::toLocalAcross(pick.display, QRectF(pick.window->frame),
                                                   displays)
                .intersected(QRectF(QPointF(0, 0), selection::displaySize(pick.display)));
        // A window that shows nothing on the clicked display yields windowNotFound rather than an
        // empty picture.
        if (visible.isEmpty()) {
            return desktop::CaptureError::windowNotFound;
        }
        return cropSnapshot(*snapshot, visible);
    }
    }
    return desktop::CaptureError::noDisplays;
}

} // namespace capture

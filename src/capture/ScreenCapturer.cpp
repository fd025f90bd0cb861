/*
 * Grabs screen pixels through the shared ScreenGrabber: snapshots of every display, one display
 * encoded straight to PNG, a cropped area, and a single window. Each grabRoot call runs inside the
 * scope of an OwnPanelsAway over the grabbed area. That object is given the keep set: the
 * program's own capturable windows plus any pinned windows from the registered source. A missing
 * grabber, an empty grab or a vanished window comes back as noDisplays or windowNotFound
 * (encodedDisplayShot returns nothing instead). A window picture comes from the compositor's copy
 * if one exists, else from a frozen snapshot holding it, else from a live grab.
 */
#include "capture/ScreenCapturer.h"

#include "capture/WindowShadow.h"
#include "desktop/OwnPanelsAway.h"
#include "desktop/ScreenGeometry.h"
#include "desktop/WindowList.h"

#include "app/ImageEncoding.h"

#include "platform/ClientWindows.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScreenPng.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace capture::ScreenCapturer {

namespace {

// A function-local static, so the source exists on first use; it stays empty until
// setPinnedWindowNumbers sets it.
std::function<QSet<std::uint32_t>()>& pinnedSource() {
    static std::function<QSet<std::uint32_t>()> source;
    return source;
}

// The cursor's global pixel position is shifted by the image's pixel origin. With a display at
// pixel (1920, 0) and the cursor at (2000, 50), the cursor is drawn at (80, 50).
void drawCursor(QImage& image, const QPoint& imageOrigin) {
    platform::ScreenGrabber* grabber = platform::ScreenGrabber::shared();
    const auto cursor = grabber ? grabber->cursor() : std::nullopt;
    if (!cursor) {
        return;
    }
    // Other formats are converted to RGB32 before QPainter draws onto the image.
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    const double ratio = image.devicePixelRatio();
    // The ratio is set to 1 while painting so painter coordinates are device pixels. At scale 2
    // the cursor would otherwise land at twice its offset.
    image.setDevicePixelRatio(1.0);
    QPainter painter(&image);
    painter.drawImage(cursor->topLeft - imageOrigin, cursor->image);
    painter.end();
    image.setDevicePixelRatio(ratio);
}

// Returns the first display whose pixel rect holds the point, else the first display, or null when
// there are none.
const desktop::CaptureDisplay* displayHolding(const QPointF& pixel,
                                              const QList<desktop::CaptureDisplay>& displays) {
    for (const desktop::CaptureDisplay& display : displays) {
        if (desktop::ScreenGeometry::frameContains(
                QRectF(desktop::ScreenGeometry::pixelRect(display)), pixel)) {
            return &display;
        }
    }
    return displays.isEmpty() ? nullptr : &displays.first();
}

// Whether a window that is not ours to take away stands in front of `window`
// and overlaps it.
bool coveredByAnother(const platform::ClientWindow& window, const QSet<std::uint32_t>& keeping) {
    const qint64 ownPid = QCoreApplication::applicationPid();
    // Windows are walked front to back, and reaching `window` itself stops the walk, since
    // everything after it lies behind. The program's own windows outside `keeping` are not
    // counted, because OwnPanelsAway takes those away. A window without a known pid counts as
    // another's.
    for (const platform::ClientWindow& other : platform::clientWindowsFrontToBack()) {
        if (other.id == window.id) {
            return false;
        }
        const bool ours = other.pid && *other.pid == ownPid && !keeping.contains(other.id);
        if (!ours && other.viewable &&
            !other.states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN")) &&
            other.frame.intersects(window.frame)) {
            return true;
        }
    }
    return false;
}

} // namespace

void setPinnedWindowNumbers(std::function<QSet<std::uint32_t>()> source) {
    pinnedSource() = std::move(source);
}

// The keep set is rebuilt on each call, so pinned windows are read fresh every time.
QSet<std::uint32_t> keepSet() {
    QSet<std::uint32_t> keep = desktop::WindowList::ownCapturableWindowIDs();
    if (pinnedSource()) {
        keep.unite(pinnedSource()());
    }
    return keep;
}

std::variant<std::vector<desktop::DisplaySnapshot>, desktop::CaptureError>
displaySnapshots(const QList<QScreen*>& screens, bool showsCursor,
                 const QSet<std::uint32_t>& keeping) {
    platform::ScreenGrabber* grabber = platform::ScreenGrabber::shared();
    if (grabber == nullptr) {
        return desktop::CaptureError::noDisplays;
    }
    std::vector<desktop::CaptureDisplay> displays;
    // The union of all display frames in points, so one OwnPanelsAway covers every display for the
    // whole loop.
    QRectF everything;
    for (QScreen* screen : screens) {
        if (auto display = desktop::ScreenGeometry::captureDisplay(screen)) {
            everything = everything.united(display->frame);
            displays.push_back(*display);
        }
    }
    if (displays.empty()) {
        return desktop::CaptureError::noDisplays;
    }
    std::vector<desktop::DisplaySnapshot> snapshots;
    snapshots.reserve(displays.size());
    {
        // The object lives across every grab; an early return on a failed grab also ends its
        // scope.
        const desktop::OwnPanelsAway away(everything, keeping);
        for (const desktop::CaptureDisplay& display : displays) {
            const QRect pixels = desktop::ScreenGeometry::pixelRect(display);
            QImage image = grabber->grabRoot(pixels);
            if (image.isNull()) {
                return desktop::CaptureError::noDisplays;
            }
            // With the display's scale as the ratio, the image measures in points.
            image.setDevicePixelRatio(display.scale);
            snapshots.push_back(desktop::DisplaySnapshot{display.screen, display.displayID, image,
                                                         display.scale, display.frame});
        }
    }
    // The cursor is painted after the panels are back, onto the stored images, at each display's
    // pixel origin.
    if (showsCursor) {
        for (desktop::DisplaySnapshot& snapshot : snapshots) {
            drawCursor(snapshot.image,
                       desktop::ScreenGeometry::pixelRect(snapshot.display()).topLeft());
        }
    }
    return snapshots;
}

std::optional<app::EncodedShot> encodedDisplayShot(QScreen* screen, bool showsCursor,
                                                   const QSet<std::uint32_t>& keeping) {
    platform::ScreenGrabber* grabber = platform::ScreenGrabber::shared();
    const auto display = desktop::ScreenGeometry::captureDisplay(screen);
    if (grabber == nullptr || !display) {
        return std::nullopt;
    }
    const QRect pixels = desktop::ScreenGeometry::pixelRect(*display);
    const auto cursor = showsCursor ? grabber->cursor() : std::nullopt;
    // Every output of a capture takes the scale it was given, at least 1.
    const double scale = std::max(display->scale, 1.0);
    platform::PngEncoder::Options options;
    options.dotsPerMeter = app::dotsPerMeter(scale);
    platform::ScreenPng encoder(
        pixels.size(), options,
        platform::BandPreview::factorFor(pixels.size(), app::EncodedShot::previewMinimum));
    bool read = false;
    {
        // Only the read runs with the panels away; encoding finishes after they return.
        const desktop::OwnPanelsAway away(display->frame, keeping);
        read = encoder.read(*grabber, pixels, cursor);
    }
    std::optional<platform::ScreenPng::Encoded> encoded = read ? encoder.finish() : std::nullopt;
    if (!encoded) {
        return std::nullopt;
    }
    return app::EncodedShot{std::move(encoded->png), pixels.size(), scale,
                            std::move(encoded->preview)};
}

std::variant<QImage, desktop::CaptureError> shot(const desktop::CaptureDisplay& display,
                                                 const QRectF& rect,
                                                 const QSet<std::uint32_t>& keeping) {
    platform::ScreenGrabber* grabber = platform::ScreenGrabber::shared();
    const QRect full = desktop::ScreenGeometry::pixelRect(display);
    // The area in local points is turned into pixels and cut to the display's own pixel size. A
    // rect partly off the display keeps its visible part; one wholly off gives an empty crop and
    // noDisplays.
    const QRect crop = desktop::ScreenGeometry::localPixels(rect, display.scale)
                           .intersected(QRect(QPoint(0, 0), full.size()));
    if (grabber == nullptr || crop.isEmpty()) {
        return desktop::CaptureError::noDisplays;
    }
    QImage image;
    {
        const desktop::OwnPanelsAway away(desktop::ScreenGeometry::toGlobal(display, rect),
                                          keeping);
        // The local crop is shifted by the display's pixel origin, since grabRoot takes global
        // pixels.
        image = grabber->grabRoot(crop.translated(full.topLeft()));
    }
    if (image.isNull()) {
        return desktop::CaptureError::noDisplays;
    }
    image.setDevicePixelRatio(display.scale);
    return image;
}

std::variant<WindowPicture, desktop::CaptureError>
windowImage(std::uint32_t id, const std::vector<desktop::DisplaySnapshot>& frozen) {
    const auto window = platform::clientWindow(id);
    platform::ScreenGrabber* grabber = platform::ScreenGrabber::shared();
    // An unviewable or hidden window is treated as not found.
    if (!window || grabber == nullptr || !window->viewable ||
        window->states.contains(QStringLiteral("_NET_WM_STATE_HIDDEN"))) {
        return desktop::CaptureError::windowNotFound;
    }
    const QList<desktop::CaptureDisplay> displays = desktop::ScreenGeometry::captureDisplays();
    // The picture's scale is that of the display holding the window's center, or 1 when there are
    // no displays.
    const desktop::CaptureDisplay* home = displayHolding(QRectF(window->frame).center(), displays);
    const double scale = home ? home->scale : 1.0;
    const auto picture = [scale](QImage image, bool alone) {
        image.setDevicePixelRatio(scale);
        return WindowPicture{std::move(image), scale, alone};
    };

    // The compositor's copy holds only the window, so it is marked alone.
    if (grabber->compositorRunning()) {
        if (auto image = grabber->grabRedirectedWindow(window->topLevel, window->frame)) {
            return picture(std::move(*image), true);
        }
    }
    // Without a compositor a window's pixels are only what the screen shows:
    // its part off the displays is not there to read.
    QRegion onDisplays;
    for (const desktop::CaptureDisplay& display : displays) {
        onDisplays += desktop::ScreenGeometry::pixelRect(display);
    }
    QRect frame = window->frame;
    // A window wholly on the displays keeps its whole frame, even across two displays. A window
    // partly off is cut to its home display: a window at x = -50, 400 pixels wide, on a display
    // starting at 0 keeps 0 to 350 and is no longer alone.
    bool alone = QRegion(frame).subtracted(onDisplays).isEmpty();
    if (!alone) {
        frame &= home ? desktop::ScreenGeometry::pixelRect(*home) : QRect();
        if (frame.isEmpty()) {
            return desktop::CaptureError::windowNotFound;
        }
    }
    const QSet<std::uint32_t> keeping = keepSet();
    // Any other window overlapping it in front also makes the picture not alone.
    alone = alone && !coveredByAnother(*window, keeping);
    // A frozen snapshot that holds the whole frame is copied from, with no new grab.
    for (const desktop::DisplaySnapshot& snapshot : frozen) {
        const QRect pixels = desktop::ScreenGeometry::pixelRect(snapshot.display());
        if (pixels.contains(frame) && !snapshot.image.isNull()) {
            return picture(snapshot.image.copy(frame.translated(-pixels.topLeft())), alone);
        }
    }
    QImage image;
    {
        // The pixel frame is turned into points on each display for OwnPanelsAway.
        const desktop::OwnPanelsAway away(
            desktop::ScreenGeometry::pixelsToPointsOnEach(frame, displays), keeping);
        image = grabber->grabRoot(frame);
    }
    if (image.isNull()) {
        // Gone while we read it.
        return desktop::CaptureError::windowNotFound;
    }
    return picture(std::move(image), alone);
}

// Forwards to WindowShadow with the picture's scale.
QImage addWindowShadow(const QImage& image, double scale) {
    return WindowShadow::addWindowShadow(image, scale);
}

} // namespace capture::ScreenCapturer

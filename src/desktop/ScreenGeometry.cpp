/*
 * Maps between Qt screens, RandR display identifiers and three coordinate spaces: global points, a
 * display's own points and root-window pixels. screenUnderPointer, displayID and the two
 * captureDisplay functions read live Qt screens and RandR monitors, and the rest are sums over
 * CaptureDisplay values. Each conversion between points and pixels chooses one display by where
 * the rectangle's centre falls, then uses that display's pixel origin and scale. toLocalAcross and
 * pixelsToPointsOnEach go through pixels so that a rectangle reaching over displays of different
 * scale lands where it is on each one.
 */
#include "desktop/ScreenGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace desktop::ScreenGeometry {

namespace {

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

bool frameContains(const QRectF& frame, const QPointF& point) {
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width() &&
           point.y() >= frame.top() && point.y() < frame.top() + frame.height();
}

std::optional<qsizetype> indexOfFrameAt(const QList<QRectF>& frames, const QPointF& point,
                                        qsizetype fallback) {
    if (frames.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        if (frameContains(frames[i], point)) {
            return i;
        }
    }
    // A fallback out of range, such as -1, falls back to the first frame.
    return fallback >= 0 && fallback < frames.size() ? fallback : 0;
}

QScreen* screenUnderPointer() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRectF> frames;
    frames.reserve(screens.size());
    for (const QScreen* screen : screens) {
        frames.append(QRectF(screen->geometry()));
    }
    // indexOf gives -1 when the primary screen is null or not in the list, and the first screen is
    // then chosen.
    const auto index =
        indexOfFrameAt(frames, QCursor::pos(), screens.indexOf(QGuiApplication::primaryScreen()));
    // Null only when Qt reports no screens, since any other list yields an index.
    return index ? screens[*index] : nullptr;
}

std::optional<std::uint32_t> matchMonitor(const QString& screenName, const QRect& pixelGeometry,
                                          const QList<platform::DisplayMonitor>& monitors) {
    // Name matches come before geometry: first a monitor of that exact name, then one that lists
    // it among its outputs. An empty name skips both, so such a screen matches by geometry alone.
    if (!screenName.isEmpty()) {
        for (const auto& monitor : monitors) {
            if (monitor.name == screenName) {
                return monitor.id;
            }
        }
        for (const auto& monitor : monitors) {
            if (monitor.outputs.contains(screenName)) {
                return monitor.id;
            }
        }
    }
    // Geometry must be equal to the pixel; when two monitors share one rectangle, the first in
    // list order wins.
    for (const auto& monitor : monitors) {
        if (monitor.geometry == pixelGeometry) {
            return monitor.id;
        }
    }
    return std::nullopt;
}

namespace {

std::optional<std::uint32_t> displayIDIn(const QScreen* screen,
                                         const QList<platform::DisplayMonitor>& monitors) {
    if (screen == nullptr) {
        return std::nullopt;
    }
    if (monitors.isEmpty()) {
        // No RandR to ask: the screen list's order is the only stable name.
        const qsizetype index = QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen));
        // Identifiers start at 1, so the second screen in the list is display 2.
        return index >= 0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(index + 1))
                          : std::nullopt;
    }
    // The frame (1920,0,1280,720) at scale 2 becomes the pixel rectangle (1920,0,2560,1440), which
    // is what RandR reports for that output.
    return matchMonitor(screen->name(),
                        pixelRect(QRectF(screen->geometry()), screen->devicePixelRatio()),
                        monitors);
}

} // namespace

std::optional<std::uint32_t> displayID(const QScreen* screen) {
    return displayIDIn(screen, platform::displayMonitors());
}

std::optional<CaptureDisplay> captureDisplay(QScreen* screen) {
    const auto id = displayID(screen);
    if (!id) {
        return std::nullopt;
    }
    // A null screen has no id, so the function has already returned before the screen is
    // dereferenced.
    return CaptureDisplay{screen, *id, screen->devicePixelRatio(), QRectF(screen->geometry())};
}

QList<CaptureDisplay> captureDisplays() {
    // One RandR query serves every screen here, where displayID makes one per call.
    const QList<platform::DisplayMonitor> monitors = platform::displayMonitors();
    QList<CaptureDisplay> displays;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (const auto id = displayIDIn(screen, monitors)) {
            displays.append(CaptureDisplay{screen, *id, screen->devicePixelRatio(),
                                           QRectF(screen->geometry())});
        }
    }
    return displays;
}

QRect pixelRect(const QRectF& frame, double scale) {
    return QRect(roundHalfAway(frame.x()), roundHalfAway(frame.y()),
                 roundHalfAway(frame.width() * scale), roundHalfAway(frame.height() * scale));
}

QRect pixelRect(const CaptureDisplay& display) {
    return pixelRect(display.frame, display.scale);
}

QRect localPixels(const QRectF& localRect, double scale) {
    const QRectF r = localRect.normalized();
    // Left and top are floored and right and bottom are ceiled, so partly covered pixels count.
    // For example, 10.3 to 20.2 at scale 1.5 gives 15.45 and 30.3, which become 15 and 31, a width
    // of 16.
    const int left = static_cast<int>(std::floor(r.left() * scale));
    const int top = static_cast<int>(std::floor(r.top() * scale));
    const int right = static_cast<int>(std::ceil((r.left() + r.width()) * scale));
    const int bottom = static_cast<int>(std::ceil((r.top() + r.height()) * scale));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QRectF toLocal(const CaptureDisplay& display, const QRectF& globalRect) {
    return globalRect.translated(-display.frame.topLeft());
}

QRectF toGlobal(const CaptureDisplay& display, const QRectF& localRect) {
    return localRect.translated(display.frame.topLeft());
}

QRectF pixelsToPoints(const QRect& pixels, const QList<CaptureDisplay>& displays) {
    if (displays.isEmpty()) {
        return QRectF(pixels);
    }
    const CaptureDisplay* chosen = &displays.first();
    const QPointF centre = QRectF(pixels).center();
    for (const CaptureDisplay& display : displays) {
        if (frameContains(QRectF(pixelRect(display)), centre)) {
            chosen = &display;
            break;
        }
    }
    const QPointF origin = QPointF(pixelRect(*chosen).topLeft());
    // A zero or negative scale is treated as 1, so the division stays finite.
    const double scale = chosen->scale > 0 ? chosen->scale : 1.0;
    // The display (1920,0,1280,720) at scale 2 has its pixel origin at (1920,0). Its pixels
    // (2120,100,400,200) therefore become (1920+200/2, 0+100/2) = (2020,50), sized 200×100.
    return QRectF(chosen->frame.topLeft() + (QPointF(pixels.topLeft()) - origin) / scale,
                  QSizeF(pixels.size()) / scale);
}

namespace {

// Uses the same sum as pixelsToPoints, but on the given display even when that display does not
// hold the rectangle.
QRectF onDisplayFromPixels(const QRect& pixels, const CaptureDisplay& display) {
    const double scale = display.scale > 0 ? display.scale : 1.0;
    const QPointF origin = QPointF(pixelRect(display).topLeft());
    return QRectF(display.frame.topLeft() + (QPointF(pixels.topLeft()) - origin) / scale,
                  QSizeF(pixels.size()) / scale);
}

} // namespace

QRect pointsToPixels(const QRectF& points, const QList<CaptureDisplay>& displays) {
    if (displays.isEmpty()) {
        return points.toRect();
    }
    const CaptureDisplay* chosen = &displays.first();
    for (const CaptureDisplay& display : displays) {
        // Here the centre is tested against each frame in points, not against its pixel rectangle.
        if (frameContains(display.frame, points.center())) {
            chosen = &display;
            break;
        }
    }
    const double scale = chosen->scale > 0 ? chosen->scale : 1.0;
    // This is the inverse of pixelsToPoints: (2020,50,200,100) on that display gives
    // (1920,0)+(100,50)×2 = (2120,100), sized 400×200.
    const QPointF topLeft = QPointF(pixelRect(*chosen).topLeft()) +
                            (points.topLeft() - chosen->frame.topLeft()) * scale;
    return QRect(roundHalfAway(topLeft.x()), roundHalfAway(topLeft.y()),
                 roundHalfAway(points.width() * scale), roundHalfAway(points.height() * scale));
}

QRectF toLocalAcross(const CaptureDisplay& display, const QRectF& globalFrame,
                     const QList<CaptureDisplay>& displays) {
    if (displays.isEmpty()) {
        return toLocal(display, globalFrame);
    }
    // The frame goes to pixels through its centre's display, then back to points through
    // `display`'s own origin and scale.
    return toLocal(display, onDisplayFromPixels(pointsToPixels(globalFrame, displays), display));
}

QList<QRectF> pixelsToPointsOnEach(const QRect& pixels, const QList<CaptureDisplay>& displays) {
    QList<QRectF> parts;
    for (const CaptureDisplay& display : displays) {
        // Each display keeps only its own share of the pixels. Displays the rectangle misses add
        // nothing, so the list can be empty.
        const QRect part = pixels.intersected(pixelRect(display));
        if (!part.isEmpty()) {
            parts.append(onDisplayFromPixels(part, display));
        }
    }
    return parts;
}

} // namespace desktop::ScreenGeometry

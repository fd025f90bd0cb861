/*
 * Plain arithmetic on pin frames in global points. A new pin's frame is fitted and cascaded, later
 * frames are clamped into an area or resized about their centre by wheel and pinch factors, and
 * the window manager's resize minimum is worked out in device pixels. Zoom and actual size share
 * aboutCentre, which clamps the width and derives the height from the aspect, so both keep the
 * image's proportions.
 */
#include "delivery/PinGeometry.h"

#include <algorithm>
#include <cmath>

namespace delivery::pinGeometry {

namespace {

QRectF aboutCentre(const QRectF& frame, double width, double aspect) {
    // A zero, negative or NaN aspect counts as square, so the height below is never divided by
    // zero.
    aspect = aspect > 0 ? aspect : 1;
    // narrowestZoom never returns more than maximumZoomWidth, so std::clamp's lower bound never
    // passes its upper one.
    width = std::clamp(width, narrowestZoom(aspect), maximumZoomWidth);
    const double height = width / aspect;
    QRectF result(0, 0, width, height);
    result.moveCenter(frame.center());
    return result;
}

} // namespace

double narrowestZoom(double aspect) {
    // A whole number of points wide: the window's rounding to whole points
    // then never takes the shorter side below minimumEdge.
    const double shorterSide = std::ceil(minimumEdge * std::max(aspect, 1.0) - 1e-9);
    // Aspect 3 gives ceil(40 × 3) = 120, above 60, so 120. Aspect 0.5 counts as 1 and gives 40, so
    // the 60-point floor wins.
    return std::min(std::max(minimumZoomWidth, shorterSide), maximumZoomWidth);
}

QSizeF pointSize(QSize pixels, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) {
        scale = 1;
    }
    return {pixels.width() / scale, pixels.height() / scale};
}

QSize minimumResize(QSize pixels, QSize shown, double scale) {
    const double w = std::max(pixels.width(), 1), h = std::max(pixels.height(), 1);
    // The shorter side's length, then both sides at the proportions.
    double edge = std::ceil(minimumEdge * scale - 1e-9);
    const double fits =
        std::min(std::max(shown.width(), 1) / std::ceil(edge * w / std::min(w, h)),
                 std::max(shown.height(), 1) / std::ceil(edge * h / std::min(w, h)));
    // A 200 × 100 capture at scale 2 gives edge 80 and a minimum of 160 × 80. Shown at 100 × 50,
    // fits is 0.625, so edge becomes 50 and the minimum 100 × 50, just what already shows.
    if (fits < 1) {
        edge *= fits;
    }
    // A hair of rounding is no reason for another pixel.
    const auto side = [](double length) { return static_cast<int>(std::ceil(length - 1e-6)); };
    return {std::max(side(edge * w / std::min(w, h)), 1),
            std::max(side(edge * h / std::min(w, h)), 1)};
}

double aspectOf(QSizeF points) {
    return points.width() / std::max(points.height(), 1.0);
}

QRectF newPinFrame(QSizeF points, const QRectF& available, int openPins) {
    double fit = 1;
    if (points.width() > 0 && points.height() > 0) {
        fit = std::min({0.6 * available.width() / points.width(),
                        0.6 * available.height() / points.height(), 1.0});
    }
    const double width = points.width() * fit;
    const double height = points.height() * fit;
    // Seven open pins give 7 % 6 = 1, one 24-point step. A negative count counts as zero.
    const double offset = cascadeStep * (std::max(openPins, 0) % cascadeLength);
    const QPointF centre = available.center();
    return {centre.x() - width / 2 + offset, centre.y() - height / 2 + offset, width, height};
}

QRectF keptInside(const QRectF& frame, const QRectF& available) {
    const auto along = [](double start, double length, double from, double room) {
        // When length exceeds room, from + room - length falls below from, and the max keeps the
        // start at the area's top or left.
        return std::max(from, std::min(start, from + room - length));
    };
    return {along(frame.x(), frame.width(), available.x(), available.width()),
            along(frame.y(), frame.height(), available.y(), available.height()), frame.width(),
            frame.height()};
}

QRectF zoomed(const QRectF& frame, double factor, double aspect) {
    return aboutCentre(frame, factor * frame.width(), aspect);
}

QRectF actualSize(const QRectF& frame, QSizeF points, double aspect) {
    return aboutCentre(frame, points.width(), aspect);
}

double wheelFactor(QPoint pixelDelta, QPoint angleDelta) {
    if (!pixelDelta.isNull()) {
        // Only the vertical component zooms: a pixel delta of 30 gives 1.1.
        return 1 + pixelDelta.y() / 300.0;
    }
    const double notches = angleDelta.y() / 120.0;
    return 1 + notches / 30.0;
}

double pinchFactor(double magnification) {
    return 1 + magnification;
}

} // namespace delivery::pinGeometry

#pragma once

#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace delivery::pinGeometry {

// The sums behind a pinned screenshot's frame, in global points (top-left
// origin, y down). No widgets, no screens.

// Widths a zoom keeps a pin within.
inline constexpr double minimumZoomWidth = 60;
inline constexpr double maximumZoomWidth = 4000;
// The shorter side a pin is kept to at least, by its zooms and by the window
// manager's resizing.
inline constexpr double minimumEdge = 40;
// The least width a zoom leaves a picture of width : height `aspect` at:
// minimumZoomWidth, and wide enough, in whole points, for minimumEdge on its
// shorter side; a strip too long for that within maximumZoomWidth stops
// there, thinner.
double narrowestZoom(double aspect);
// The least the window manager may resize a picture of `pixels`, shown now
// at `shown` device pixels, to, in device pixels at `scale` pixels a point:
// minimumEdge points on its shorter side and the other at the picture's
// proportions, both rounded up, so that holding the proportions after the
// minimum (as window managers do) never takes a side below it. A picture
// shown smaller than that already (a small capture at its own size, a long
// strip fitted to the screen: never a zoom's doing) is not made to grow by
// the user's first resize: the minimum is then scaled down, in proportion,
// to what shows.
QSize minimumResize(QSize pixels, QSize shown, double scale);

// How far each further pin is moved right and down, and after how many pins
// the cascade starts over at the centre.
inline constexpr double cascadeStep = 24;
inline constexpr int cascadeLength = 6;

// The image's size in points: its pixels over the scale (a scale that is not
// a positive number counts as 1).
QSizeF pointSize(QSize pixels, double scale);

// Width over height, with a height below one point counting as one.
double aspectOf(QSizeF points);

// The frame of a new pin for an image of `points` on a screen whose free
// area is `available`, with `openPins` pins already showing: shrunk to at
// most 60 % of the area each way (never enlarged), centred, then moved
// cascadeStep × (openPins mod cascadeLength) right and down.
QRectF newPinFrame(QSizeF points, const QRectF& available, int openPins);

// `frame` moved the least that puts it inside `available`; one larger than
// `available` either way keeps its top or left edge on that side of it. The
// size never changes.
QRectF keptInside(const QRectF& frame, const QRectF& available);

// `frame` resized about its centre to factor × its width, kept within
// narrowestZoom(aspect)…maximumZoomWidth, with height = width / aspect.
QRectF zoomed(const QRectF& frame, double factor, double aspect);

// `frame` resized about its centre to the image's own size in points, with
// the width kept within the zoom's limits and height = width / aspect.
QRectF actualSize(const QRectF& frame, QSizeF points, double aspect);

// The zoom of one wheel event: a pixel delta (touchpads) of dy gives
// 1 + dy / 300; otherwise the wheel's notches (angleDelta.y / 120) give
// 1 + notches / 30. Up (positive) enlarges.
double wheelFactor(QPoint pixelDelta, QPoint angleDelta);

// The zoom of a pinch step: 1 + its magnification.
double pinchFactor(double magnification);

} // namespace delivery::pinGeometry

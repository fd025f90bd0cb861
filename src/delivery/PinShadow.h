#pragma once

#include "desktop/DropShadow.h"

#include <QMargins>
#include <QPainterPath>

namespace delivery::pinShadow {

// The soft shadow a pin draws below its picture where windows blend. A
// window manager draws no shadow round a frameless window, and compositing
// managers differ (xcompmgr shadows no window with an alpha channel, picom
// does as its configuration says), so the pin draws its own in a margin of
// its window around the picture and tells the desktop where it lies
// (desktop::PanelSurface::drawsOwnShadow): a compositing manager that
// honours that leaves the pin without a second one.

// How soft, how far down and how dark, in points.
inline constexpr double blur = 8;
inline constexpr double drop = 5;
inline constexpr double darkness = 0.55;
// The room around the picture, each side, in points. The shadow has faded to
// nothing well inside it: the window's edge shows just what lies behind it.
inline constexpr int room = 32;

inline QMargins margins() {
    return {room, room, room, room};
}

// The shadow of `outline` (a picture's outline, in points from its top-left
// corner) at `scale` device pixels a point, to be drawn with
// desktop::drawShadow at the picture's top-left corner moved `drop` down.
inline desktop::DropShadow cast(const QPainterPath& outline, qreal scale) {
    return desktop::shapeShadow(outline, scale, blur, darkness);
}

} // namespace delivery::pinShadow

#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace recording {

// Where the countdown goes, in global points (top-left origin): centred on the
// region, and moved no further than it takes to stand whole in the screen's
// visible frame. A region at an edge or in a corner of the screen would
// otherwise leave part of the number off the screen.
//
// `region` is the recorded area and `visible` the visible frame of its screen,
// both global. A panel larger than the frame keeps the frame's top-left.
QPointF countdownPanelOrigin(QSizeF panel, const QRectF& region, const QRectF& visible);

} // namespace recording

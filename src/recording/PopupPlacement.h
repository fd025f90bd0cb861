#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace recording {

// Where a pop-up opened from a button of the control bar goes, in global
// pixels: `gap` under the button and centred on it; above the button when
// there is no room for it below (the bar of a whole-screen recording sits at
// the bottom of the screen); and kept inside `visible`, the work area of the
// button's screen.
QPoint popupOrigin(QSize popup, const QRect& anchor, const QRect& visible, int gap);

} // namespace recording

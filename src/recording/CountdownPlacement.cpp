#include "recording/CountdownPlacement.h"

#include <algorithm>

namespace recording {

QPointF countdownPanelOrigin(QSizeF panel, const QRectF& region, const QRectF& visible) {
    const QPointF centred = region.center() - QPointF(panel.width() / 2, panel.height() / 2);
    // The far edge first, so that the near one wins when the panel is larger.
    const double left =
        std::max(visible.left(), std::min(centred.x(), visible.right() - panel.width()));
    const double top =
        std::max(visible.top(), std::min(centred.y(), visible.bottom() - panel.height()));
    return {left, top};
}

} // namespace recording

#include "recording/PopupPlacement.h"

#include <algorithm>

namespace recording {

QPoint popupOrigin(QSize popup, const QRect& anchor, const QRect& visible, int gap) {
    const int visibleBottom = visible.top() + visible.height();
    const int visibleRight = visible.left() + visible.width();
    int y = anchor.top() + anchor.height() + gap;
    if (y + popup.height() > visibleBottom) {
        const int above = anchor.top() - gap - popup.height();
        // Room neither below nor above: as low as it goes and still shows whole.
        y = above >= visible.top() ? above
                                   : std::max(visible.top(), visibleBottom - popup.height());
    }
    const int centred = anchor.left() + anchor.width() / 2 - popup.width() / 2;
    const int x = std::max(visible.left(), std::min(centred, visibleRight - popup.width()));
    return {x, y};
}

} // namespace recording

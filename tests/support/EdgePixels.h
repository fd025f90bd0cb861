#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace testsupport {

// The pixels of `image` within `band` of its edges that are not fully
// transparent.
inline int visibleAtEdges(const QImage& image, int band) {
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int inside = std::min({x, y, image.width() - 1 - x, image.height() - 1 - y});
            if (inside < band && qAlpha(image.pixel(x, y)) != 0) {
                ++visible;
            }
        }
    }
    return visible;
}

// What `window` paints, children included, on a transparent ground at
// `scale` device pixels a point.
inline QImage paintedAt(QWidget& window, qreal scale) {
    QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace testsupport

#include "delivery/PinPicture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace delivery {

namespace {

// Whether `window` pixels are `image` pixels rounded to whole points either
// way: less than one point apart.
bool isRoundedSize(int image, int window, double ratio) {
    return std::abs(window - image) < std::max(1.0, std::ceil(ratio));
}

} // namespace

QImage pinPicture(const QImage& image, QSize devicePixels, double ratio) {
    // Pixels for pixels: a capture that says how many it has per point would
    // be drawn that much smaller.
    QImage capture = image;
    capture.setDevicePixelRatio(1);
    const QSize own = capture.size();
    if (own == devicePixels || capture.isNull() || devicePixels.isEmpty() ||
        !isRoundedSize(own.width(), devicePixels.width(), ratio) ||
        !isRoundedSize(own.height(), devicePixels.height(), ratio)) {
        return capture.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage picture(devicePixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int width = std::min(own.width(), devicePixels.width());
    const int height = std::min(own.height(), devicePixels.height());
    painter.drawImage(QPoint(0, 0), capture, QRect(0, 0, width, height));
    // The last column and row drawn again over what the window has more.
    if (devicePixels.width() > width) {
        painter.drawImage(QRect(width, 0, devicePixels.width() - width, height), capture,
                          QRect(width - 1, 0, 1, height));
    }
    if (devicePixels.height() > height) {
        painter.drawImage(QRect(0, height, devicePixels.width(), devicePixels.height() - height),
                          picture.copy(0, height - 1, devicePixels.width(), 1));
    }
    return picture;
}

} // namespace delivery

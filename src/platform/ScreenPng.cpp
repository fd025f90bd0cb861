#include "platform/ScreenPng.h"

#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace platform {

ScreenPng::ScreenPng(QSize size, const PngEncoder::Options& options, int previewFactor)
    : png_(size, options), preview_(size, previewFactor) {}

bool ScreenPng::read(ScreenGrabber& grabber, const QRect& rect,
                     const std::optional<ScreenGrabber::Cursor>& cursor) {
    return grabber.streamRoot(rect, [&](ScreenBand& band) {
        if (cursor) {
            // Drawn band by band where it crosses them, to the same pixels
            // as on a whole picture.
            const QPoint at = cursor->topLeft - rect.topLeft() - QPoint(0, band.top);
            if (QRect(at, cursor->image.size()).intersects(QRect(0, 0, band.width, band.rows))) {
                QImage pixels = band.paintable();
                QPainter painter(&pixels);
                painter.drawImage(at, cursor->image);
            }
        }
        // Both read the colours alone, whatever the top bytes hold.
        preview_.addRows(band.pixels, band.rows, band.stride());
        return png_.addRows(band.pixels, band.rows, band.stride());
    });
}

std::optional<ScreenPng::Encoded> ScreenPng::finish() {
    std::optional<QByteArray> png = png_.finish();
    QImage preview = preview_.take();
    if (!png || preview.isNull()) {
        return std::nullopt;
    }
    return Encoded{*std::move(png), std::move(preview)};
}

} // namespace platform

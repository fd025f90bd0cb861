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
    return grabber.streamRoot(rect, [&](QImage& band, int top) {
        if (cursor) {
            // Drawn band by band where it crosses them, to the same pixels
            // as on a whole picture.
            const QPoint at = cursor->topLeft - rect.topLeft() - QPoint(0, top);
            if (QRect(at, cursor->image.size()).intersects(band.rect())) {
                QPainter painter(&band);
                painter.drawImage(at, cursor->image);
            }
        }
        const auto* rows = reinterpret_cast<const std::uint32_t*>(band.constBits());
        const auto stride = static_cast<std::size_t>(band.bytesPerLine());
        preview_.addRows(rows, band.height(), stride);
        return png_.addRows(rows, band.height(), stride);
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

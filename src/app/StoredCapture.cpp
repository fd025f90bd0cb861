#include "app/StoredCapture.h"

#include "app/ImageEncoding.h"

#include <utility>

namespace app {

StoredCapture::StoredCapture(Capture capture, std::optional<QByteArray> png)
    : capture_(std::move(capture))
    , png_(std::move(png))
    , size_(capture_.image.size())
    , format_(capture_.image.format())
    , dotsPerMeterX_(capture_.image.dotsPerMeterX())
    , dotsPerMeterY_(capture_.image.dotsPerMeterY())
    , devicePixelRatio_(capture_.image.devicePixelRatio())
    , colorSpace_(capture_.image.colorSpace()) {
    if (png_ && !capture_.image.isNull()) {
        capture_.image = QImage();
    } else {
        png_.reset();
    }
}

StoredCapture::StoredCapture(Capture capture, QByteArray png, QSize pixels)
    : capture_(std::move(capture))
    , png_(std::move(png))
    , size_(pixels)
    , format_(QImage::Format_RGB32)
    , devicePixelRatio_(capture_.scale) {
    // A grab is an opaque image made on the spot and given its display's
    // scale; it carries the resolution any new image gets (the screen's
    // logical dpi), which is not the one its PNG was written with, and no
    // colour space.
    const QImage fresh(1, 1, format_);
    dotsPerMeterX_ = fresh.dotsPerMeterX();
    dotsPerMeterY_ = fresh.dotsPerMeterY();
    capture_.image = QImage();
}

std::optional<Capture> StoredCapture::capture() const {
    if (!png_) {
        return capture_;
    }
    QImage image = QImage::fromData(*png_, "PNG");
    if (image.isNull() || image.size() != size_) {
        return std::nullopt;
    }
    // The file holds straight alpha; going back to premultiplied gives the
    // very values that were encoded.
    if (image.format() != format_) {
        image.convertTo(format_);
        if (image.isNull()) {
            return std::nullopt;
        }
    }
    image.setDotsPerMeterX(dotsPerMeterX_);
    image.setDotsPerMeterY(dotsPerMeterY_);
    image.setDevicePixelRatio(devicePixelRatio_);
    image.setColorSpace(colorSpace_);
    Capture whole = capture_;
    whole.image = std::move(image);
    return whole;
}

std::optional<QByteArray> StoredCapture::png() const {
    if (png_) {
        return png_;
    }
    return encodeImage(capture_.image, ImageFormat::png, capture_.scale);
}

} // namespace app

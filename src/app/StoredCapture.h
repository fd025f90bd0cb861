#pragma once

#include "app/Capture.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <optional>

namespace app {

// A screenshot kept for what may be done with it later. Given the PNG file of
// its pixels (the saved file's bytes, which the clipboard holds as well), it
// keeps those compressed bytes and lets the pixels go, decoding them again
// when something asks for them: a Quick Access card that held a screen's
// pixels held 8 MB at 1080p and 33 MB at 4K for as long as it stayed, and
// each later screenshot needed fresh memory, which the kernel must zero first.
class StoredCapture {
public:
    // Keeps the pixels when `png` is not given.
    explicit StoredCapture(Capture capture, std::optional<QByteArray> png = std::nullopt);
    // A screen grab whose pixels went straight into `png`, `pixels` in size,
    // and were never held (the capture's image is null): they come back as a
    // grab of the screen would have held them.
    StoredCapture(Capture capture, QByteArray png, QSize pixels);

    // The capture with its pixels, the same as it was given (format,
    // resolution and colour space included); nothing when the kept PNG cannot
    // be decoded (no memory left for its pixels).
    std::optional<Capture> capture() const;
    // The PNG of the pixels: the kept bytes, or an encoding of the pixels.
    std::optional<QByteArray> png() const;

    QSize pixelSize() const { return size_; }
    double scale() const { return capture_.scale; }
    const QDateTime& date() const { return capture_.date; }
    bool keepsPixels() const { return !png_; }

private:
    Capture capture_; // its image is null while png_ is kept
    std::optional<QByteArray> png_;
    QSize size_;
    QImage::Format format_ = QImage::Format_Invalid;
    int dotsPerMeterX_ = 0;
    int dotsPerMeterY_ = 0;
    qreal devicePixelRatio_ = 1;
    QColorSpace colorSpace_;
};

} // namespace app

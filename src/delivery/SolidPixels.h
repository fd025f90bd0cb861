#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QSizeF>

#include <vector>

namespace delivery {

// The pixels of a pinned image that a pin keeps where it cannot blend with
// what lies below it (no compositing manager): the solid ones, alpha above
// 249 as the Quick Access card counts them. A window captured with its drawn
// shadow keeps the window alone, for the shadow is nowhere near solid; a
// screenshot without transparency keeps all of it.
class SolidPixels {
public:
    explicit SolidPixels(const QImage& image);

    // Nothing to leave out: every pixel is solid, or none is (an image that
    // is translucent all over shows whole rather than not at all).
    bool isWhole() const { return whole_; }
    // The box around the solid pixels, in the image's pixels.
    QRect bounds() const { return bounds_; }
    // The solid pixels of the image stretched over `target` pixels: each edge
    // between pixels goes where the stretch puts it, rounded to the nearest.
    QRegion scaledTo(QSize target) const;
    // bounds() in a frame of `frame` points that shows the whole image.
    QRectF boundsIn(QSizeF frame) const;

private:
    QSize imageSize_;
    // Rows of runs, banded: each band's runs share its top and height, bands
    // and runs sorted by y then x, none touching another of its band.
    std::vector<QRect> runs_;
    QRect bounds_;
    bool whole_ = true;
};

} // namespace delivery

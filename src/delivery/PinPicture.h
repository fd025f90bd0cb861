#pragma once

#include <QImage>
#include <QSize>

namespace delivery {

// What a pin paints into its window of `devicePixels`: the capture scaled to
// fill it, except where the window is the capture's own size rounded to
// whole points (a window cannot be half a point wide, so an odd-pixel
// capture at scale 2 gets one pixel more than it has). There the pixels
// stay as they are, one to one, and the missing column or row repeats the
// capture's last one instead of stretching the whole picture by a pixel.
// `ratio` is the window's device pixels per point.
QImage pinPicture(const QImage& capture, QSize devicePixels, double ratio);

} // namespace delivery

/*
 * Turns a band's server pixels, in place, into a paintable RGB32 QImage, first setting every top
 * byte so Qt treats each pixel as opaque.
 */
#include "platform/ScreenBand.h"

#include "platform/ServerPixels.h"

namespace platform {

QImage ScreenBand::paintable() {
    makeQtPixels(pixels, pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(rows),
                 false, true);
    return QImage(reinterpret_cast<uchar*>(pixels), width, rows, static_cast<qsizetype>(stride()),
                  QImage::Format_RGB32);
}

} // namespace platform

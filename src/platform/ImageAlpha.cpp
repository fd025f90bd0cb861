#include "platform/ImageAlpha.h"

namespace platform {

bool hasTranslucentPixels(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return false;
    }
    // Rows are read as 32-bit pixels; alpha sits in the same place
    // premultiplied or not.
    const QImage argb = image.format() == QImage::Format_ARGB32 ||
                                image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    // A whole row is folded with AND before its alpha is looked at: the loop
    // has no exit inside it, so it runs in vectors, and a 4K picture is read
    // at the speed of its memory (a test per pixel took 2 % of an export).
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb all = ~QRgb{0};
        for (int x = 0; x < argb.width(); ++x) {
            all &= row[x];
        }
        if (qAlpha(all) != 255) {
            return true;
        }
    }
    return false;
}

} // namespace platform

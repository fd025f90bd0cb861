#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace app {

// A screenshot whose pixels went into its PNG file as they were read from the
// screen, so that the whole picture never sat in memory: its bytes stand for
// the picture (they decode to the opaque RGB32 pixels the screen showed), and
// a reduced copy stands for it where a small picture is shown.
struct EncodedShot {
    // A PNG of `pixels`, with the resolution of `scale` (as encodeImage writes it).
    QByteArray png;
    QSize pixels;
    // Pixels per point of the display it came from.
    double scale = 1.0;
    // The picture reduced by a whole factor (each pixel the mean of a square
    // of the screen's), at least previewMinimum in both directions where the
    // picture is; never larger than the picture.
    QImage preview;

    static constexpr QSize previewMinimum{720, 480};
};

} // namespace app

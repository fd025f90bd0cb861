#pragma once

#include <QImage>

namespace desktop {

// The blur behind the program's soft shadows: the cards', the pins', the
// toasts', the self-timer's, the editor's canvas, the overlays' and the one
// drawn around a captured window. One blur, so that they all fade alike.
// Three small shadows are stacked rounded rings instead, cheap enough to draw
// on every paint: the scrolling capture's panel, the recording's control bar
// and the selection's magnifier.

// Blurs an 8-bit coverage mask (Format_Alpha8) in place: close to a Gaussian
// of standard deviation `sigma` pixels (three box passes each way), with
// nothing beyond the mask's edges, so a shadow fades out where it has room.
// Other formats, null masks and a sigma below 0.3 are left as they are.
void blurCoverage(QImage& mask, double sigma);

// Black at `alpha` of `mask`'s coverage (Format_Alpha8), as a premultiplied
// ARGB image to draw.
QImage shadeOf(const QImage& mask, double alpha);

} // namespace desktop

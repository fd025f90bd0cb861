#pragma once

#include <QRectF>
#include <QSize>

#include <vector>

namespace videoeditor {

// One picture of the trimming strip: where it is drawn, and the time of the
// movie it shows (the time under its middle).
struct StripSlot {
    QRectF rect;
    double time = 0;
};

// The strip's pictures side by side from its left edge, each as tall as the
// strip and as wide as the movie's shape makes it, as many as it takes to
// fill the width (the last one cut off by the edge). None for a strip or a
// movie without size or length.
std::vector<StripSlot> stripSlots(const QRectF& strip, QSize movieSize, double duration);

} // namespace videoeditor

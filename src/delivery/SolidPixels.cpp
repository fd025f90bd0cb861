/*
 * Records which pixels of an image are nearly opaque, as rectangles that can later be scaled into
 * a region at another size or into bounds within a frame. The constructor scans the alpha channel
 * row by row. Consecutive rows with identical solid runs merge into one band, giving one rectangle
 * per run per band. Images without alpha, or solid everywhere, keep no runs and report the whole
 * image.
 */
#include "delivery/SolidPixels.h"

#include <cmath>

namespace delivery {

namespace {

// Alpha from 250 to 255 counts as solid; 249 and below does not.
constexpr int solidAlphaAbove = 249;

// The solid runs of one row, as [start, end) pairs.
std::vector<std::pair<int, int>> solidRuns(const uchar* alpha, int width) {
    std::vector<std::pair<int, int>> runs;
    int x = 0;
    // Alternately skips clear pixels, then takes solid ones. A fully clear row yields no runs; a
    // fully solid row yields [0, width).
    while (x < width) {
        while (x < width && alpha[x] <= solidAlphaAbove) {
            ++x;
        }
        const int start = x;
        while (x < width && alpha[x] > solidAlphaAbove) {
            ++x;
        }
        // Skips the empty run the loop finds when a row ends in clear pixels.
        if (x > start) {
            runs.emplace_back(start, x);
        }
    }
    return runs;
}

int stretched(int edge, int from, int to) {
    return static_cast<int>(std::lround(static_cast<double>(edge) * to / from));
}

} // namespace

// Bounds start as the whole image, so a null or alpha-less image reports full bounds and no runs.
SolidPixels::SolidPixels(const QImage& image) : imageSize_(image.size()) {
    bounds_ = QRect(QPoint(0, 0), imageSize_);
    if (image.isNull() || !image.hasAlphaChannel()) {
        return;
    }
    // Alpha8 stores one byte per pixel, so each scan line is indexed directly as alpha.
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // Rows with the same runs as the row above make one band.
    std::vector<std::pair<int, int>> band;
    int bandTop = 0;
    const auto closeBand = [&](int bottom) {
        for (const auto& [start, end] : band) {
            runs_.emplace_back(start, bandTop, end - start, bottom - bandTop);
        }
    };
    for (int y = 0; y < alpha.height(); ++y) {
        std::vector<std::pair<int, int>> row = solidRuns(alpha.constScanLine(y), alpha.width());
        // At y == 0 the band is still empty, so closeBand(0) emits nothing. Rows 0–9 that all hold
        // [2,5) become the single rectangle (2, 0, 3, 10).
        if (y == 0 || row != band) {
            closeBand(y);
            band = std::move(row);
            bandTop = y;
        }
    }
    closeBand(alpha.height());
    // No solid pixel at all: bounds stay the whole image.
    if (runs_.empty()) {
        return;
    }
    QRect box;
    for (const QRect& run : runs_) {
        box |= run;
    }
    // One run covering the whole image is handled like an image without alpha, so its runs are
    // dropped.
    if (box == bounds_ && runs_.size() == 1) {
        runs_.clear();
        return;
    }
    bounds_ = box;
    whole_ = false;
}

QRegion SolidPixels::scaledTo(QSize target) const {
    if (whole_ || imageSize_.isEmpty()) {
        return QRegion(QRect(QPoint(0, 0), target));
    }
    const int w = imageSize_.width(), h = imageSize_.height();
    std::vector<QRect> scaled;
    scaled.reserve(runs_.size());
    for (const QRect& run : runs_) {
        // Rounding each edge instead of each size keeps neighbouring runs flush. For example, edge
        // 3 of 10 stretched to 25 gives 7.5, which rounds to 8.
        const int top = stretched(run.top(), h, target.height());
        const int bottom = stretched(run.top() + run.height(), h, target.height());
        const int left = stretched(run.left(), w, target.width());
        const int right = stretched(run.left() + run.width(), w, target.width());
        // Drops a run that shrinks to zero width or height.
        if (bottom <= top || right <= left) {
            continue;
        }
        // Runs a shrink brings together become one, as a region's bands ask.
        if (!scaled.empty() && scaled.back().top() == top && scaled.back().right() + 1 >= left) {
            scaled.back().setRight(right - 1);
            continue;
        }
        scaled.emplace_back(left, top, right - left, bottom - top);
    }
    QRegion region;
    region.setRects(scaled.data(), static_cast<int>(scaled.size()));
    return region;
}

QRectF SolidPixels::boundsIn(QSizeF frame) const {
    if (imageSize_.isEmpty()) {
        return QRectF(QPointF(0, 0), frame);
    }
    const double x = frame.width() / imageSize_.width();
    const double y = frame.height() / imageSize_.height();
    // Bounds (10, 0, 50, 100) of a 100×100 image in a 200×200 frame become (20, 0, 100, 200).
    return QRectF(bounds_.left() * x, bounds_.top() * y, bounds_.width() * x, bounds_.height() * y);
}

} // namespace delivery

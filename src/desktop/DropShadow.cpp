/*
 * Makes soft drop shadows. shadowOf paints the coverage of a shape into an image that is reduced
 * in size and padded by a margin, blurs it with blurCoverage and shades it black. The DropShadow
 * it returns holds that image and a target rectangle in source device pixels, measured from the
 * source's top-left corner. drawShadow maps the target into the painter's units by dividing by the
 * scale. rectShadow keeps the four rectangle shadows it made last.
 */
#include "desktop/DropShadow.h"

#include "desktop/CoverageBlur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace desktop {

namespace {

// Black with the blurred coverage of `coverage` (premultiplied ARGB) as alpha.
QImage blurredCoverage(const QImage& coverage, double sigma, double alpha) {
    QImage mask = coverage.convertToFormat(QImage::Format_Alpha8);
    blurCoverage(mask, sigma);
    return shadeOf(mask, alpha);
}

int reductionFor(double sigma) {
    // Shrinks by sigma / 3, truncated and held to 1..8: sigma 2 gives 1, sigma 12 gives 4 and
    // sigma 30 gives 8.
    return std::clamp(static_cast<int>(sigma / 3), 1, 8);
}

// The shadow of what `paint` covers, drawn in device pixels from the
// top-left corner of a source of `size` device pixels. It is painted straight
// at the blur's lower resolution: a large shape never needs its full size in
// memory.
DropShadow shadowOf(QSizeF size, double sigma, double alpha,
                    const std::function<void(QPainter&)>& paint) {
    const int reduction = reductionFor(sigma);
    // Gives the blur 3 sigma of room to fade out, plus one reduced pixel for rounding: sigma 12
    // gives 36 + 4 = 40.
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + reduction;
    // Rounded up: a source 100 pixels wide at sigma 12 needs (100 + 80) / 4 = 45 reduced pixels.
    const QSize reduced(
        static_cast<int>(std::ceil((std::ceil(size.width()) + 2 * margin) / reduction)),
        static_cast<int>(std::ceil((std::ceil(size.height()) + 2 * margin) / reduction)));
    QImage coverage(reduced, QImage::Format_ARGB32_Premultiplied);
    if (coverage.isNull()) {
        return {};
    }
    coverage.fill(Qt::transparent);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(1.0 / reduction, 1.0 / reduction);
        // Comes after the scale, so the margin is in full device pixels.
        p.translate(margin, margin);
        paint(p);
    }
    DropShadow shadow;
    // The blur runs on reduced pixels, so sigma shrinks with them: 12 / 4 = 3.
    shadow.image = blurredCoverage(coverage, sigma / reduction, alpha);
    // Spans the reduced size times the reduction (45 * 4 = 180), which can run past the margin on
    // the right and bottom by up to reduction - 1.
    shadow.target =
        QRectF(-margin, -margin, reduced.width() * reduction, reduced.height() * reduction);
    return shadow;
}

} // namespace

DropShadow dropShadow(const QImage& source, double sigma, double alpha) {
    return shadowOf(QSizeF(source.size()), sigma, alpha,
                    [&source](QPainter& p) { p.drawImage(QPointF(0, 0), source); });
}

DropShadow shapeShadow(const QPainterPath& shape, qreal scale, double sigma, double alpha) {
    const QRectF bounds = shape.boundingRect();
    // Uses the bounds' right and bottom rather than their width and height, because the path is
    // painted from its own origin.
    return shadowOf(QSizeF(bounds.right(), bounds.bottom()) * scale, sigma * scale, alpha,
                    [&shape, scale](QPainter& p) {
                        p.scale(scale, scale);
                        p.fillPath(shape, Qt::black);
                    });
}

void drawShadow(QPainter& painter, const DropShadow& shadow, QPointF origin, qreal scale) {
    const QRectF& t = shadow.target;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is in device pixels, while the origin is in the painter's units.
    painter.drawImage(QRectF(origin.x() + t.x() / scale, origin.y() + t.y() / scale,
                             t.width() / scale, t.height() / scale),
                      shadow.image);
    painter.restore();
}

const DropShadow& rectShadow(QSizeF size, QPointF fraction, double sigma, double alpha) {
    struct Entry {
        QSizeF size;
        QPointF fraction;
        double sigma;
        double alpha;
        DropShadow shadow;
    };
    // Most recent first, with at most four entries. Deque insertions at the front and removals at
    // the back leave references to the other entries valid, so a returned reference holds until
    // that entry is pushed out.
    static std::deque<Entry> kept;
    for (const Entry& e : kept) {
        // Compares values exactly, so a different fraction or sigma makes a new entry.
        if (e.size == size && e.fraction == fraction && e.sigma == sigma && e.alpha == alpha) {
            return e.shadow;
        }
    }
    DropShadow shadow =
        shadowOf(QSizeF(size.width() + fraction.x(), size.height() + fraction.y()), sigma, alpha,
                 [size, fraction](QPainter& p) { p.fillRect(QRectF(fraction, size), Qt::black); });
    // Moves the target so that, when it is drawn at origin, the rectangle sits at origin itself.
    shadow.target.translate(-fraction);
    kept.push_front(Entry{size, fraction, sigma, alpha, std::move(shadow)});
    if (kept.size() > 4) {
        kept.pop_back();
    }
    return kept.front().shadow;
}

} // namespace desktop

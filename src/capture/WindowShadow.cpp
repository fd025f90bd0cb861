#include "capture/WindowShadow.h"

#include "desktop/CoverageBlur.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace capture::WindowShadow {

namespace {

constexpr double kSide = 40.0;
constexpr double kAbove = 26.0;
constexpr double kBelow = 54.0;

struct Pass {
    double drop;  // points downwards
    double blur;  // points
    double alpha; // of black
};
// A wide, dropped shade, then a thin rim right at the edge.
constexpr std::array<Pass, 2> kPasses{{{16.0, 38.0, 0.42}, {0.0, 1.5, 0.32}}};
// The wide shade's blur reaches further than the margins: over this many
// points along the picture's edges it is faded out, so that it ends at
// nothing instead of being cut where a faint step would show against
// whatever the picture is put on.
constexpr double kEdgeFade = 10.0;

int roundHalfAway(double value) {
    return static_cast<int>(std::lround(value));
}

// The window's coverage, moved by `offset`, on a mask of the canvas's size.
QImage coverage(const QImage& window, QSize canvas, QPoint offset) {
    QImage mask(canvas, QImage::Format_Alpha8);
    mask.fill(0);
    const QRect target = QRect(offset, window.size()).intersected(mask.rect());
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(window.constScanLine(y - offset.y()));
        std::uint8_t* out = mask.scanLine(y);
        for (int x = target.left(); x <= target.right(); ++x) {
            out[x] = static_cast<std::uint8_t>(qAlpha(in[x - offset.x()]));
        }
    }
    return mask;
}

// Fades `mask` to nothing at its edges: a pixel whose centre lies `d` pixels
// in from the nearest edge keeps smoothstep(d / width) of itself.
void fadeEdges(QImage& mask, double width) {
    const int w = mask.width();
    const int h = mask.height();
    const auto keep = [width](int inside) {
        const double t = std::clamp((inside + 0.5) / width, 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = mask.scanLine(y);
        const int fromRow = std::min(y, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const int inside = std::min({x, w - 1 - x, fromRow});
            if (inside + 0.5 >= width) {
                // The rest of the row lies past the fade but for its end.
                x = std::max(x, w - 1 - static_cast<int>(std::ceil(width)));
                continue;
            }
            row[x] = static_cast<std::uint8_t>(std::lround(row[x] * keep(inside)));
        }
    }
}

} // namespace

QMarginsF margins(double scale) {
    return QMarginsF(kSide * scale, kAbove * scale, kSide * scale, kBelow * scale);
}

QSize canvasSize(const QSize& size, double scale) {
    const QMarginsF m = margins(scale);
    return QSize(roundHalfAway(size.width() + m.left() + m.right()),
                 roundHalfAway(size.height() + m.top() + m.bottom()));
}

QImage addWindowShadow(const QImage& window, double scale) {
    if (window.isNull() || !(scale > 0)) {
        return window;
    }
    const QSize size = canvasSize(window.size(), scale);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        return window;
    }
    canvas.fill(Qt::transparent);
    QImage source = window.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1.0);
    // The window keeps whole-pixel positions so that it stays sharp: its
    // margins are 40 points at the sides, 26 above and 54 below.
    const QPoint at(roundHalfAway(kSide * scale),
                    size.height() - roundHalfAway(kBelow * scale) - window.height());

    QPainter painter(&canvas);
    for (const Pass& pass : kPasses) {
        QImage mask = coverage(source, size, at + QPoint(0, roundHalfAway(pass.drop * scale)));
        // A shadow's blur radius spans about two standard deviations.
        desktop::blurCoverage(mask, pass.blur * scale / 2.0);
        fadeEdges(mask, kEdgeFade * scale);
        painter.drawImage(QPoint(0, 0), desktop::shadeOf(mask, pass.alpha));
        painter.drawImage(at, source);
    }
    painter.end();
    canvas.setDevicePixelRatio(window.devicePixelRatio());
    return canvas;
}

} // namespace capture::WindowShadow

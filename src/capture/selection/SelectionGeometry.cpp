/*
 * Pure functions that turn a pointer position, a display's size in points and its device-pixel
 * scale into the points, rectangles and texts that the selection overlay draws and hit-tests. No
 * function keeps state; each result is worked out again from its arguments. The label helpers
 * build on one another: textSize measures, labelPill pads around a centre, and labelCenterInside
 * uses the padded size to keep the pill on the display. The crosshair and magnifier functions snap
 * to the display's device pixels through the scale.
 */
#include "capture/selection/SelectionGeometry.h"

#include "desktop/WindowList.h"

#include <QCoreApplication>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace capture::selection {

namespace {

// The scale rounded to whole device pixels and never less than one. At scale 1.5 lround gives 2,
// and at 0.4 it gives 0, which the max raises to 1.
int pixelLineWidth(qreal scale) {
    return std::max(1, static_cast<int>(std::lround(scale)));
}

// Puts v at the centre of a line pixelLineWidth pixels wide that starts at v's device pixel, then
// converts back to points. At scale 2 and v = 10.3: floor(20.6) = 20, plus 2 / 2 gives 21, and
// over 2 gives 10.5, so a two-pixel line covers pixels 20 and 21. At scale 1 the same v gives
// 10.5, the middle of pixel 10.
qreal alignedLine(qreal v, qreal scale) {
    return (std::floor(v * scale) + pixelLineWidth(scale) / 2.0) / scale;
}

} // namespace

QPointF clampToBounds(QPointF p, QSizeF size) {
    return {std::min(std::max(p.x(), 0.0), size.width()),
            std::min(std::max(p.y(), 0.0), size.height())};
}

QPointF dragCorner(QPointF p, QSizeF size, qreal scale) {
    const QPointF inside = clampToBounds(p, size);
    // A zero or negative scale counts as 1, so the division stays defined.
    const qreal pixel = 1.0 / (scale > 0 ? scale : 1.0);
    // Within one device pixel of the far edge the coordinate jumps to the edge. At width 1440 and
    // scale 2, any x from 1439.5 up becomes 1440.
    return {inside.x() >= size.width() - pixel ? size.width() : inside.x(),
            inside.y() >= size.height() - pixel ? size.height() : inside.y()};
}

QRectF rectBetween(QPointF a, QPointF b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QPointF squareCorner(QPointF origin, QPointF p, QSizeF size) {
    const qreal dx = p.x() - origin.x();
    const qreal dy = p.y() - origin.y();
    // Both axes take the larger absolute distance, each keeping its own sign. From origin (10, 10)
    // towards (40, 20), d is 30 and the corner is (40, 40). The clamp comes only after this, so
    // the result can stop being square at the display's edge.
    const qreal d = std::max(std::abs(dx), std::abs(dy));
    const QPointF square(origin.x() + (dx < 0 ? -d : d), origin.y() + (dy < 0 ? -d : d));
    return clampToBounds(square, size);
}

QString sizeText(const QRectF& rect) {
    return QStringLiteral("%1 × %2").arg(std::lround(rect.width())).arg(std::lround(rect.height()));
}

CrosshairLines crosshairLines(QPointF pointer, qreal scale) {
    // The thickness is the whole-pixel width converted back to points: 2 / 2 = 1 pt at scale 2,
    // and 2 / 1.5 ≈ 1.33 pt at scale 1.5.
    return {QPointF(alignedLine(pointer.x(), scale), alignedLine(pointer.y(), scale)),
            pixelLineWidth(scale) / scale};
}

std::array<QRectF, 2> crosshairRects(QPointF pointer, const QRectF& bounds, qreal scale) {
    const QPointF c = crosshairLines(pointer, scale).center;
    // The first band is horizontal and the second vertical. Each one spans the bounds along its
    // axis and reaches 4 pt either side of the snapped centre.
    return {QRectF(bounds.left(), c.y() - 4, bounds.width(), 8),
            QRectF(c.x() - 4, bounds.top(), 8, bounds.height())};
}

Light lightCurve(double elapsedSeconds) {
    // A negative time counts as the start of a cycle, and fmod folds any later time into a single
    // 4 s cycle.
    const double phase = elapsedSeconds < 0 ? 0.0 : std::fmod(elapsedSeconds, 4.0);
    if (phase >= 2.4) {
        return {1800, 0};
    }
    // The radius eases out along a cubic. At phase 1.2, eased = 1 − 0.5³ = 0.875, which gives a
    // radius of 1575.
    const double eased = 1 - std::pow(1 - phase / 2.4, 3);
    // The intensity rises in a straight line over the first 0.3 s, then falls along a parabola to
    // 0 at 2.4 s. At 1.35 s it is 1 − 0.5² = 0.75.
    double intensity = phase < 0.3 ? phase / 0.3 : 1 - std::pow((phase - 0.3) / 2.1, 2);
    intensity = std::clamp(intensity, 0.0, 1.0);
    return {1800 * eased, intensity};
}

QRectF magnifierFrame(QPointF pointer, QSizeF bounds) {
    // By default the frame sits 24 pt to the right of and below the pointer. It moves to the other
    // side when it would end within 8 pt of the edge. The 144 and 170 are the 120 pt lens width
    // and the 146 pt frame height, each plus that 24 pt gap, so a moved frame ends 24 pt before
    // the pointer.
    const qreal left =
        bounds.width() - 8 < pointer.x() + 144 ? pointer.x() - 144 : pointer.x() + 24;
    const qreal top =
        bounds.height() - 8 < pointer.y() + 170 ? pointer.y() - 170 : pointer.y() + 24;
    return {left, top, lensSize, lensSize + 26};
}

QRectF lensRect(QPointF pointer, QSizeF bounds) {
    // The lens is the square at the top of the frame; the 26 pt below it are left for the label.
    return QRectF(magnifierFrame(pointer, bounds).topLeft(), QSizeF(lensSize, lensSize));
}

QRect magnifierSource(QPointF pointer, qreal scale) {
    // half is 7, so the square runs from 7 pixels before the pointer's device pixel to 7 after it.
    // A pointer at 100.6 pt with scale 2 is on pixel 201, which gives a square from 194 to 208.
    const int half = magnifiedPixels / 2;
    return {static_cast<int>(std::floor(pointer.x() * scale)) - half,
            static_cast<int>(std::floor(pointer.y() * scale)) - half, magnifiedPixels,
            magnifiedPixels};
}

QRectF magnifierReadRegion(QPointF pointer, const QRectF& bounds) {
    // The corner is floored so the read starts on a whole point. Near the edges the intersection
    // trims the square, so it can be smaller than 24 × 24 or even empty.
    const QRectF square(std::floor(pointer.x() - 12), std::floor(pointer.y() - 12), 24, 24);
    return square.intersected(bounds);
}

QFont labelFont(bool large) {
    QFont font;
    font.setPixelSize(large ? 13 : 12);
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF textSize(const QString& text, bool large) {
    const QFontMetricsF metrics(labelFont(large));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

QRectF labelPill(QSizeF textSize, QPointF center, bool large) {
    const qreal padX = large ? 14 : 8;
    const qreal padY = large ? 7 : 4;
    const QSizeF size(textSize.width() + 2 * padX, textSize.height() + 2 * padY);
    return {center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(),
            size.height()};
}

QPointF labelCenterInside(const QString& text, QPointF center, QSizeF bounds) {
    // The pill is measured at the origin only to get its size. Half of that size is how far the
    // centre must stay from the inset on each axis.
    const QSizeF half = labelPill(textSize(text, false), {}, false).size() / 2;
    // The far sides first, so that the near ones win on a display too small.
    return {std::max(labelInset + half.width(),
                     std::min(center.x(), bounds.width() - labelInset - half.width())),
            std::max(labelInset + half.height(),
                     std::min(center.y(), bounds.height() - labelInset - half.height()))};
}

QPointF sizeLabelCenter(const QRectF& selection, QSizeF bounds) {
    qreal y = selection.bottom() + 18;
    // If the centre below the selection would fall within 16 pt of the display's bottom, the label
    // moves inside the selection's bottom edge instead. Only x is then kept inside by
    // labelCenterInside; y is used as chosen.
    if (bounds.height() - 16 < y) {
        y = selection.bottom() - 18;
    }
    // A narrow selection along the left or right edge would leave part of its
    // label off the display.
    const QString text = sizeText(selection);
    return {labelCenterInside(text, QPointF(selection.center().x(), y), bounds).x(), y};
}

QRectF sizeLabelFrame(const QRectF& selection, QSizeF bounds) {
    return labelPill(textSize(sizeText(selection), false), sizeLabelCenter(selection, bounds),
                     false);
}

QRectF hintPillFrame(const QString& hint, qreal boundsWidth) {
    return labelPill(textSize(hint, true), QPointF(boundsWidth / 2, hintCenterY), true);
}

QSizeF displaySize(const desktop::CaptureDisplay& display) {
    return QRectF(display.frame).size();
}

QString windowLabelText(const desktop::WindowInfo& window) {
    const QString name = window.ownerName.isEmpty()
                             //: Fallback name for a window whose app has no name
                             ? QCoreApplication::translate("SelectionView", "Window")
                             : window.ownerName;
    // The size is truncated here, while sizeText rounds: a window 300.7 pt wide reads 300.
    const QRectF frame(window.frame);
    return QStringLiteral("%1  ·  %2 × %3")
        .arg(name)
        .arg(static_cast<long long>(std::trunc(frame.width())))
        .arg(static_cast<long long>(std::trunc(frame.height())));
}

bool windowHasLabel(const QRectF& rectInView) {
    return rectInView.width() > 160 && rectInView.height() > 80;
}

QPointF windowLabelCenter(const desktop::WindowInfo& window, const QRectF& rectInView,
                          const std::vector<QRectF>& occluders, QSizeF bounds) {
    // On the part of the window on this display: a window mostly past its
    // edge has its middle, and so its label, off the display.
    const QRectF shown = rectInView.intersected(QRectF(QPointF(0, 0), bounds));
    // A window lying wholly off this display has an empty intersection, so the whole rectangle is
    // passed to placement instead.
    const QPointF at =
        desktop::WindowList::placement(shown.isEmpty() ? rectInView : shown, occluders);
    return labelCenterInside(windowLabelText(window), at, bounds);
}

} // namespace capture::selection

/*
 * Paints one selection overlay view. It draws the frozen screen picture under the exposed area,
 * then the current mode's decorations, then the hint label. In area mode it dims everything
 * outside a drag's selection, then draws either the crosshair, with an optional light pulse, or
 * the selection's outline and size label, and finally an 8× magnifier lens. In window mode it dims
 * everything but the hovered window's visible part and dims again where windows in front cover it;
 * with no hovered window it highlights the hovered display instead. Every state it uses is read
 * from the SelectionMachine through SelectionPaintState.
 */
#include "capture/selection/SelectionPainter.h"

#include "capture/selection/SelectionGeometry.h"
#include "desktop/ScreenGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace capture {

namespace sel = selection;

namespace {

// Corner radius shared by the window and display highlights and by the occluder shapes.
constexpr qreal cornerRadius = 10;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The odd-even fill turns the selection into a hole, so the view is dimmed everywhere except
// inside a drag's selection; without a drag the whole view is dimmed.
void paintDimmedArea(QPainter& painter, const SelectionViewState& view) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(view.bounds());
    if (view.isDragging()) {
        path.addRect(view.selection());
    }
    painter.fillPath(path, selectionColors::dim());
}

// A radial fill about `center` clipped to `bars`.
void fillBars(QPainter& painter, const QPainterPath& bars, const QRadialGradient& gradient) {
    // The clip is saved and restored so that clipping to the bars does not reach later painting.
    painter.save();
    painter.setClipPath(bars, Qt::IntersectClip);
    // Filling the bounding rectangle under the clip paints only the bars, each point coloured by
    // its distance from the gradient's center.
    painter.fillRect(bars.boundingRect(), gradient);
    painter.restore();
}

// One full-width bar and one full-height bar crossing at center; the winding fill keeps their
// overlap filled rather than making it a hole.
QPainterPath crossBars(const QRectF& bounds, QPointF center, qreal thickness) {
    QPainterPath bars;
    bars.addRect(QRectF(bounds.left(), center.y() - thickness / 2, bounds.width(), thickness));
    bars.addRect(QRectF(center.x() - thickness / 2, bounds.top(), thickness, bounds.height()));
    bars.setFillRule(Qt::WindingFill);
    return bars;
}

// A ring: transparent out to 72% of the radius, peaking at 93% and fading to zero at the edge, and
// pad spread keeps everything beyond it transparent; the radius is held at 1 or more so that a
// zero radius still gives a usable gradient.
QRadialGradient ringGradient(QPointF center, qreal radius, qreal peakAlpha) {
    QRadialGradient gradient(center, std::max<qreal>(1, radius));
    const QColor light(204, 232, 255);
    gradient.setColorAt(0, withAlpha(light, 0));
    gradient.setColorAt(0.72, withAlpha(light, 0));
    gradient.setColorAt(0.93, withAlpha(light, peakAlpha));
    gradient.setColorAt(1.0, withAlpha(light, 0));
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

void paintCrosshair(QPainter& painter, const SelectionPaintState& state,
                    const SelectionViewState& view) {
    const QRectF bounds = view.bounds();
    const sel::CrosshairLines lines = sel::crosshairLines(*view.pointer, view.display.scale);
    const QPointF c = lines.center;

    // The lines fade with distance from the pointer, from alpha 235 at the center to 150 at 490 pt
    // and 70 at 1400 pt and beyond.
    QRadialGradient lineGradient(c, 1400);
    const QColor blue = selectionColors::selectionBlue();
    lineGradient.setColorAt(0, withAlpha(blue, 235 / 255.0));
    lineGradient.setColorAt(0.35, withAlpha(blue, 150 / 255.0));
    lineGradient.setColorAt(1.0, withAlpha(blue, 70 / 255.0));
    lineGradient.setSpread(QGradient::PadSpread);
    const QPainterPath thin = crossBars(bounds, c, lines.thickness);
    fillBars(painter, thin, lineGradient);

    // The thin lines are already painted; the light pulse is added only while lightElapsed is set.
    if (!state.lightElapsed) {
        return;
    }
    const sel::Light light = sel::lightCurve(*state.lightElapsed);
    if (light.intensity <= 0) {
        return;
    }
    // A faint ring on 5 pt bars at 77/255 of the intensity, then the full intensity on the thin
    // lines, so the pulse glows around the lines and brightens them.
    fillBars(painter, crossBars(bounds, c, 5),
             ringGradient(c, light.radius, light.intensity * 77 / 255.0));
    fillBars(painter, thin, ringGradient(c, light.radius, light.intensity));
}

void paintMagnifier(QPainter& painter, const SelectionPaintState& state,
                    const SelectionViewState& view) {
    const QPointF pointer = *view.pointer;
    const qreal scale = view.display.scale;
    const QRectF lens = sel::lensRect(pointer, view.bounds().size());
    const QPainterPath outline = roundedRect(lens, 14);

    // A soft shadow under the lens, 3 pt down.
    for (int i = 0; i < 5; ++i) {
        // Five outlines, each 2 pt wider than the last, with alphas 20, 17, 14, 11 and 8; since
        // they stack, the shadow is darkest close to the lens.
        const qreal grow = 2.0 * (i + 1);
        painter.fillPath(
            roundedRect(lens.translated(0, 3).adjusted(-grow, -grow, grow, grow), 14 + grow),
            QColor(0, 0, 0, 20 - 3 * i));
    }
    // This dark backing stays visible wherever the source rectangle falls outside the pixels that
    // were read.
    painter.fillPath(outline, QColor::fromRgbF(0.1f, 0.1f, 0.1f));

    painter.save();
    painter.setClipPath(outline, Qt::IntersectClip);
    // Nearest-neighbour scaling keeps each screen pixel a sharp 8×8 block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect source = sel::magnifierSource(pointer, scale);
    if (state.magnified && !state.magnified->image.isNull()) {
        // Only the part of source that was read is drawn, shifted inside the lens by how far it
        // starts past source; a part starting 2 px right of source lands 16 pt into the lens.
        const QRect part = source.intersected(state.magnified->pixels);
        if (!part.isEmpty()) {
            const QRect inImage = part.translated(-state.magnified->pixels.topLeft());
            const QRectF target(lens.left() + (part.left() - source.left()) * 8,
                                lens.top() + (part.top() - source.top()) * 8, part.width() * 8.0,
                                part.height() * 8.0);
            QImage pixels = state.magnified->image.copy(inImage);
            // A ratio of 1 lets drawImage map the copied pixels straight onto the target, 8 pt per
            // pixel.
            pixels.setDevicePixelRatio(1);
            painter.drawImage(target, pixels);
        }
    }
    painter.setPen(QPen(QColor(0, 0, 0, qRound(0.12 * 255)), 0.5));
    // Grid lines every 8 pt, one between each pair of magnified pixels.
    for (int i = 1; i < sel::magnifiedPixels; ++i) {
        const qreal x = lens.left() + 8 * i;
        const qreal y = lens.top() + 8 * i;
        painter.drawLine(QPointF(x, lens.top()), QPointF(x, lens.bottom()));
        painter.drawLine(QPointF(lens.left(), y), QPointF(lens.right(), y));
    }
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.95 * 255)), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Outlines the 8×8 cell that starts 56 pt in from the lens corner, that is the eighth cell
    // across and down.
    painter.drawRect(QRectF(lens.topLeft() + QPointF(56, 56), QSizeF(8, 8)));
    painter.restore();

    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.85 * 255)), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);

    // The label shows the pointer's view-local coordinates, truncated toward zero.
    const QString coordinates = QStringLiteral("%1, %2")
                                    .arg(static_cast<long long>(std::trunc(pointer.x())))
                                    .arg(static_cast<long long>(std::trunc(pointer.y())));
    drawLabel(painter, coordinates, false, QPointF(lens.center().x(), lens.bottom() + 14));
}

void paintAreaMode(QPainter& painter, const SelectionPaintState& state,
                   const SelectionViewState& view) {
    const SelectionMachine& machine = *state.machine;
    paintDimmedArea(painter, view);
    // The crosshair only shows before a drag; once dragging, the selection's outline and size
    // label take its place.
    if (!view.isDragging()) {
        if (machine.isCrosshairShown(state.view)) {
            paintCrosshair(painter, state, view);
        }
    } else {
        const QRectF selection = view.selection();
        painter.setPen(QPen(selectionColors::selectionBlue(), 1));
        painter.setBrush(Qt::NoBrush);
        // Growing the rectangle by half a point puts the 1 pt stroke just outside the selection,
        // so the selected pixels stay uncovered.
        painter.drawRect(selection.adjusted(-0.5, -0.5, 0.5, 0.5));
        drawLabel(painter, sel::sizeText(selection), false,
                  sel::sizeLabelCenter(selection, view.bounds().size()));
    }
    if (machine.isMagnifierShown(state.view)) {
        paintMagnifier(painter, state, view);
    }
}

void paintWindowMode(QPainter& painter, const SelectionPaintState& state,
                     const SelectionViewState& view) {
    const SelectionMachine& machine = *state.machine;
    const QRectF bounds = view.bounds();
    const QColor fill = withAlpha(state.accent, 0.28);
    const QPen stroke(withAlpha(state.accent, 0.9), 2);

    if (const std::optional<desktop::WindowInfo>& window = machine.hoveredWindow()) {
        // hoveredWindowIn gives the frame in this view's points, which may lie partly or wholly
        // off this display.
        const QRectF r = machine.hoveredWindowIn(state.view).value_or(QRectF());
        const std::vector<QRectF> occluders = machine.occluders(state.view);
        // Inset by 1 so the 2 pt stroke stays inside the window's frame.
        const QPainterPath shape = roundedRect(r.adjusted(1, 1, -1, -1), cornerRadius);
        QPainterPath covered;
        for (const QRectF& occluder : occluders) {
            covered.addPath(roundedRect(occluder, cornerRadius));
        }
        // Simplified so overlapping occluders merge into one outline.
        covered = covered.simplified();
        // A hovered window that does not reach this display gets no highlight here; the whole view
        // is dimmed.
        const bool meets = r.intersects(bounds);

        // Everything but the window's visible part is dimmed; where windows in
        // front cover it, the dim goes over the highlight and its outline too.
        QPainterPath everything;
        everything.addRect(bounds);
        QPainterPath dimmed = meets ? everything.subtracted(shape) : everything;
        // Adding the occluders to the dimmed path dims the parts of the window that windows in
        // front cover, even inside the highlight.
        dimmed = dimmed.united(covered);
        painter.fillPath(dimmed, selectionColors::dim());
        if (meets) {
            painter.save();
            // Clipping out the covered part keeps the fill and the stroke off the windows in
            // front.
            painter.setClipPath(everything.subtracted(covered), Qt::IntersectClip);
            painter.fillPath(shape, fill);
            painter.strokePath(shape, stroke);
            painter.restore();
            if (sel::windowHasLabel(r)) {
                drawLabel(painter, sel::windowLabelText(*window), false,
                          sel::windowLabelCenter(*window, r, occluders, bounds.size()));
            }
        }
    } else if (machine.hoveredDisplay() == view.display.displayID) {
        const QPainterPath shape = roundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius);
        painter.fillPath(shape, fill);
        painter.strokePath(shape, stroke);
    } else {
        painter.fillRect(bounds, selectionColors::dim());
    }
}

} // namespace

QColor selectionColors::dim() {
    return QColor(0, 0, 0, 80);
}

QColor selectionColors::selectionBlue() {
    return QColor(56, 152, 255);
}

std::optional<Magnified> readMagnifierPixels(const QImage& picture, QPointF pointer,
                                             const QRectF& bounds, qreal scale) {
    // The read region in points is scaled to device pixels and clipped to the picture; at scale 2
    // a 15×15 pt region at (10, 20) becomes 30×30 px at (20, 40).
    const QRectF region = sel::magnifierReadRegion(pointer, bounds);
    if (region.isEmpty() || picture.isNull()) {
        return std::nullopt;
    }
    const QRect pixels = QRect(qRound(scale * region.left()), qRound(scale * region.top()),
                               qRound(scale * region.width()), qRound(scale * region.height()))
                             .intersected(picture.rect());
    if (pixels.isEmpty()) {
        return std::nullopt;
    }
    // The pixel rectangle is returned with the copy so paintMagnifier can place it against its own
    // source rectangle.
    return Magnified{picture.copy(pixels), pixels};
}

void drawLabel(QPainter& painter, const QString& text, bool large, QPointF center) {
    const QSizeF size = sel::textSize(text, large);
    const QRectF pill = sel::labelPill(size, center, large);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, 0.82f));
    // A corner radius of half the height makes the pill's ends fully round.
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setFont(sel::labelFont(large));
    painter.setPen(Qt::white);
    // Large labels, used for the hint, get wider padding than the coordinate and size labels.
    const qreal padX = large ? 14 : 8;
    const qreal padY = large ? 7 : 4;
    painter.drawText(QRectF(pill.topLeft() + QPointF(padX, padY), size),
                     Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void paintSelection(QPainter& painter, const SelectionPaintState& state, const QRectF& exposed) {
    const SelectionMachine& machine = *state.machine;
    const SelectionViewState& view = machine.view(state.view);
    const qreal scale = view.display.scale;

    painter.save();
    if (state.frozen && !state.frozen->isNull()) {
        // Only the exposed part is drawn: it is converted to device pixels, clipped to the frozen
        // image and drawn back at point size, so at scale 2 the pixels at (100, 40) land at (50,
        // 20).
        const QRect source =
            desktop::ScreenGeometry::localPixels(exposed, scale).intersected(state.frozen->rect());
        painter.drawImage(QRectF(QPointF(source.topLeft()) / scale, QSizeF(source.size()) / scale),
                          *state.frozen, source);
    } else {
        // With no frozen picture, the exposed area is cleared: Source mode replaces the pixels
        // with transparency instead of blending, and normal blending is then restored for the
        // decorations.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(exposed, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::Antialiasing);

    if (machine.mode() == SelectionMode::area) {
        paintAreaMode(painter, state, view);
    } else {
        paintWindowMode(painter, state, view);
    }
    // The hint shows only on the hovered display and hides while that view is dragging.
    if (!machine.options().hint.isEmpty() && machine.hoveredDisplay() == view.display.displayID &&
        !view.isDragging()) {
        drawLabel(painter, machine.options().hint, true,
                  QPointF(view.bounds().center().x(), sel::hintCenterY));
    }
    painter.restore();
}

} // namespace capture

/*
 * Builds small single-colour symbol pixmaps and supplies the drawing helpers the program's own
 * glyphs use. themedSymbol paints into a transparent premultiplied image sized in device pixels
 * and uses the first icon the theme has. It tints that icon by filling with the tint in SourceIn
 * mode; with no icon it passes the painter to the caller's drawing and falls back to a centred
 * dot. symbolLine, viewfinderCorners and drawUnitGlyph work in a unit square that drawUnitGlyph
 * scales to the wanted side.
 */
#include "app/ThemedSymbol.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

namespace app {

QPixmap themedSymbol(const QStringList& themeNames, const QColor& tint, int side,
                     qreal devicePixelRatio, const std::function<bool(QPainter&)>& drawOwn) {
    // The buffer is side times the ratio in device pixels, and setting the ratio afterwards lets
    // the painter work in points. A side of 16 at ratio 2 gives a 32×32 image that draws as 16×16.
    QImage image(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QIcon icon;
    for (const QString& name : themeNames) {
        if (QIcon::hasThemeIcon(name)) {
            icon = QIcon::fromTheme(name);
            break;
        }
    }
    if (!icon.isNull()) {
        painter.drawPixmap(QRect(0, 0, side, side),
                           icon.pixmap(QSize(side, side), devicePixelRatio));
        // SourceIn keeps the icon's alpha and replaces its colour with the tint, so pixels the
        // icon left transparent stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, side, side), tint);
    } else if (!drawOwn(painter)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        // The fallback dot is half the side across and centred: on a 16-point symbol it spans 4 to
        // 12 on both axes.
        painter.drawEllipse(QRectF(side * 0.25, side * 0.25, side * 0.5, side * 0.5));
    }
    // The painter must stop drawing into the image before the image is handed to the pixmap.
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

QPen symbolLine(const QColor& tint, qreal width) {
    return QPen(tint, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Each bracket is one subpath from the end of one arm, through the corner, to the end of the other
// arm. With near 0.1, far 0.9 and arm 0.2, the top-left bracket runs (0.1,0.3), (0.1,0.1),
// (0.3,0.1).
QPainterPath viewfinderCorners(qreal near, qreal far, qreal arm) {
    QPainterPath corners;
    corners.moveTo(near, near + arm);
    corners.lineTo(near, near);
    corners.lineTo(near + arm, near);
    corners.moveTo(far - arm, near);
    corners.lineTo(far, near);
    corners.lineTo(far, near + arm);
    corners.moveTo(far, far - arm);
    corners.lineTo(far, far);
    corners.lineTo(far - arm, far);
    corners.moveTo(near + arm, far);
    corners.lineTo(near, far);
    corners.lineTo(near, far - arm);
    return corners;
}

void drawUnitGlyph(QPainter& painter, SymbolGlyph glyph, qreal side, const QColor& tint) {
    // save and restore undo the scale and the render hint, so the caller's painter keeps its own
    // state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side, side);
    glyph(painter, tint);
    painter.restore();
}

} // namespace app

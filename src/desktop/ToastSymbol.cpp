/*
 * Renders a toast's symbol as a pixmap from a symbolic theme icon or a painted glyph. themeNames
 * maps a few symbol names to theme icon names and falls back to the menus' mapping. drawToastGlyph
 * draws this file's own glyphs in a unit square and passes any other name to the menus' drawing.
 * toastSymbol hands the names and the drawing callback to app::themedSymbol.
 */
#include "desktop/ToastSymbol.h"

#include "app/MenuSymbol.h"
#include "app/ThemedSymbol.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace desktop {

namespace {

using app::symbolLine;

// Symbolic (single-colour) theme icons that draw the same idea as each
// symbol; the names the menus share come from them.
QStringList themeNames(const QString& symbol) {
    // "text.viewfinder" has a glyph below but no entry here, so its theme names come from
    // app::symbolThemeNames.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("checkmark.circle.fill"), {QStringLiteral("emblem-ok-symbolic")}},
        {QStringLiteral("link"), {QStringLiteral("insert-link-symbolic")}},
        {QStringLiteral("text.magnifyingglass"), {QStringLiteral("edit-find-symbolic")}},
        {QStringLiteral("qrcode"), {QStringLiteral("view-barcode-qr-symbolic")}},
    };
    const auto found = names.constFind(symbol);
    return found != names.constEnd() ? *found : app::symbolThemeNames(symbol);
}

// Each glyph is drawn in a unit square (the painter scaled to the side).
void checkmarkCircle(QPainter& p, const QColor& tint) {
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // The disc is inset by 0.04 on each side.
    p.drawEllipse(QRectF(0.04, 0.04, 0.92, 0.92));
    // The tick is cut out of the disc.
    QPainterPath tick;
    tick.moveTo(0.29, 0.52);
    tick.lineTo(0.44, 0.67);
    tick.lineTo(0.72, 0.36);
    // Clear mode sets the stroked pixels to transparent, so the tick shows what lies under the
    // toast. SourceOver is restored after it so that later drawing blends.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.strokePath(tick, symbolLine(Qt::black, 0.11));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void chainLink(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.09));
    p.setBrush(Qt::NoBrush);
    // Two oblong links along the rising diagonal, each end through the
    // other's hollow.
    for (const QPointF centre : {QPointF(0.373, 0.627), QPointF(0.627, 0.373)}) {
        p.save();
        p.translate(centre);
        p.rotate(-45);
        // The corner radius of 0.14 is half the link's 0.28 height, so each end is a full half
        // circle.
        p.drawRoundedRect(QRectF(-0.3, -0.14, 0.6, 0.28), 0.14, 0.14);
        p.restore();
    }
}

void textViewfinder(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.09));
    p.strokePath(app::viewfinderCorners(0.08, 0.92, 0.24), p.pen());
    p.setPen(symbolLine(tint, 0.08));
    p.drawLine(QPointF(0.3, 0.37), QPointF(0.7, 0.37));
    p.drawLine(QPointF(0.3, 0.5), QPointF(0.7, 0.5));
    // The last of the three text lines is shorter.
    p.drawLine(QPointF(0.3, 0.63), QPointF(0.56, 0.63));
}

void textMagnifier(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.08));
    // Four text lines that shorten downward, the lens overlapping them.
    p.drawLine(QPointF(0.08, 0.14), QPointF(0.72, 0.14));
    p.drawLine(QPointF(0.08, 0.32), QPointF(0.4, 0.32));
    p.drawLine(QPointF(0.08, 0.5), QPointF(0.3, 0.5));
    p.drawLine(QPointF(0.08, 0.68), QPointF(0.26, 0.68));
    p.setPen(symbolLine(tint, 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.6, 0.58), 0.2, 0.2);
    p.setPen(symbolLine(tint, 0.12));
    // The handle leaves the lens outward along the diagonal, with a thicker line.
    p.drawLine(QPointF(0.75, 0.74), QPointF(0.9, 0.89));
}

void qrCode(QPainter& p, const QColor& tint) {
    // Three finder squares and a few modules in the fourth corner.
    for (const QPointF corner : {QPointF(0.06, 0.06), QPointF(0.58, 0.06), QPointF(0.06, 0.58)}) {
        // The pen is set again on each pass because the inner fill below switches it off.
        p.setPen(QPen(tint, 0.08, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        // The outer square at corner+0.04, 0.28 wide, and the inner one at corner+0.12, 0.12 wide,
        // share the centre corner+0.18.
        p.drawRect(QRectF(corner + QPointF(0.04, 0.04), QSizeF(0.28, 0.28)));
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRect(QRectF(corner + QPointF(0.12, 0.12), QSizeF(0.12, 0.12)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    for (const QPointF module : {QPointF(0.6, 0.6), QPointF(0.82, 0.6), QPointF(0.71, 0.71),
                                 QPointF(0.6, 0.82), QPointF(0.82, 0.82)}) {
        p.drawRect(QRectF(module, QSizeF(0.12, 0.12)));
    }
}

} // namespace

bool drawToastGlyph(QPainter& painter, const QString& symbol, qreal side, const QColor& tint) {
    using Glyph = app::SymbolGlyph;
    static const QHash<QString, Glyph> glyphs{
        {QStringLiteral("checkmark.circle.fill"), checkmarkCircle},
        {QStringLiteral("link"), chainLink},
        {QStringLiteral("text.viewfinder"), textViewfinder},
        {QStringLiteral("text.magnifyingglass"), textMagnifier},
        {QStringLiteral("qrcode"), qrCode},
    };
    // Names missing from the table yield nullptr.
    const Glyph glyph = glyphs.value(symbol, nullptr);
    if (glyph == nullptr) {
        // The window is the menus' own.
        return app::drawSymbolGlyph(painter, symbol, side, tint);
    }
    app::drawUnitGlyph(painter, glyph, side, tint);
    // Every name in this table counts as drawn.
    return true;
}

QPixmap toastSymbol(const QString& symbol, const QColor& tint, int side, qreal devicePixelRatio) {
    return app::themedSymbol(
        themeNames(symbol), tint, side, devicePixelRatio,
        [&](QPainter& painter) { return drawToastGlyph(painter, symbol, side, tint); });
}

} // namespace desktop

/*
 * Draws the symbols of the settings window. settingsSymbol sends two filled symbols to their own
 * drawers. It passes every other name to app::themedSymbol, along with a list of theme icon names
 * and a drawing fallback that calls drawSettingsGlyph. drawSettingsGlyph has hand-drawn glyphs for
 * the settings' own symbols, each drawn in a unit square. Any other name it leaves to the menus'
 * drawing, with camera mapped to video.
 */
#include "settings/SettingsSymbol.h"

#include "app/MenuSymbol.h"
#include "app/ThemedSymbol.h"
#include "app/WarningSymbol.h"
#include "desktop/ToastSymbol.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace settings {

namespace {

using app::symbolLine;

// Symbolic theme icons that draw the same idea as each symbol; the names the
// menus share come from them.
QStringList themeNames(const QString& symbol) {
    // Names missing from this table fall back to the names the menus use for the same symbol.
    // rectangle.stack, hand.raised and lock.shield have no entry here and take that path.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("gearshape"),
         {QStringLiteral("preferences-system-symbolic"), QStringLiteral("emblem-system-symbolic")}},
        {QStringLiteral("camera.viewfinder"), {QStringLiteral("camera-photo-symbolic")}},
        {QStringLiteral("keyboard"), {QStringLiteral("input-keyboard-symbolic")}},
        {QStringLiteral("record.circle"), {QStringLiteral("media-record-symbolic")}},
        {QStringLiteral("cursorarrow.click.2"), {QStringLiteral("input-mouse-symbolic")}},
        {QStringLiteral("info.circle"),
         {QStringLiteral("help-about-symbolic"), QStringLiteral("dialog-information-symbolic")}},
        {QStringLiteral("camera"),
         {QStringLiteral("camera-web-symbolic"), QStringLiteral("camera-video-symbolic")}},
        {QStringLiteral("mic"), {QStringLiteral("audio-input-microphone-symbolic")}},
        {QStringLiteral("cursorarrow.motionlines"), {QStringLiteral("input-mouse-symbolic")}},
    };
    const auto found = names.constFind(symbol);
    return found != names.constEnd() ? *found : app::symbolThemeNames(symbol);
}

// Each glyph is drawn in a unit square (the painter scaled to the side).
void gear(QPainter& p, const QColor& tint) {
    // One tooth is made around the origin, then turned every 45 degrees and moved to the middle,
    // giving eight teeth. It reaches from 0.46 to 0.26 above the center, so it overlaps the ring
    // of radius 0.33. The union joins teeth and ring into one outline before the hole is cut out.
    QPainterPath teeth;
    const QPointF c(0.5, 0.5);
    QPainterPath tooth;
    tooth.addRoundedRect(QRectF(-0.08, -0.46, 0.16, 0.2), 0.03, 0.03);
    for (int i = 0; i < 8; ++i) {
        teeth.addPath(QTransform().translate(c.x(), c.y()).rotate(i * 45.0).map(tooth));
    }
    QPainterPath ring;
    ring.addEllipse(c, 0.33, 0.33);
    QPainterPath hole;
    hole.addEllipse(c, 0.13, 0.13);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawPath(teeth.united(ring).subtracted(hole));
}

// The corner marks come from the shared viewfinder shape. Inside them sit a small outlined camera
// body and its lens.
void viewfinder(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(app::viewfinderCorners(0.08, 0.92, 0.22));
    p.drawRoundedRect(QRectF(0.26, 0.36, 0.48, 0.34), 0.06, 0.06);
    p.drawEllipse(QPointF(0.5, 0.53), 0.08, 0.08);
}

void keyboard(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.05, 0.22, 0.9, 0.56), 0.1, 0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // Two rows of five keys, 0.14 apart. The fifth key starts at 0.17 + 4 × 0.14 = 0.73 and ends
    // at 0.81, inside the case, which ends at 0.95.
    for (int row = 0; row < 2; ++row) {
        for (int key = 0; key < 5; ++key) {
            p.drawRect(QRectF(0.17 + key * 0.14, 0.33 + row * 0.13, 0.08, 0.07));
        }
    }
    // The space bar, below the two rows of keys.
    p.drawRoundedRect(QRectF(0.28, 0.6, 0.44, 0.07), 0.02, 0.02);
}

// One outlined card with two lines above it, each shorter and higher, for the cards behind.
void stack(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.1, 0.36, 0.8, 0.54), 0.08, 0.08);
    p.drawLine(QPointF(0.18, 0.24), QPointF(0.82, 0.24));
    p.drawLine(QPointF(0.26, 0.12), QPointF(0.74, 0.12));
}

void recordCircle(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.5, 0.5), 0.42, 0.42);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(0.5, 0.5), 0.22, 0.22);
}

// The outline is given as offsets from the tip, scaled by size, so each caller can place and size
// the same arrow. At size 1 it is 0.48 wide and 0.75 tall.
void pointerArrow(QPainter& p, const QColor& tint, QPointF tip, qreal size) {
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 0.62 * size));
    arrow.lineTo(tip + QPointF(0.17 * size, 0.47 * size));
    arrow.lineTo(tip + QPointF(0.3 * size, 0.75 * size));
    arrow.lineTo(tip + QPointF(0.4 * size, 0.7 * size));
    arrow.lineTo(tip + QPointF(0.28 * size, 0.43 * size));
    arrow.lineTo(tip + QPointF(0.48 * size, 0.43 * size));
    arrow.closeSubpath();
    p.setPen(symbolLine(tint, 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
}

void clickArrow(QPainter& p, const QColor& tint) {
    // Three short strokes above and to the left of the tip mark the click.
    pointerArrow(p, tint, QPointF(0.38, 0.3), 0.9);
    p.setPen(symbolLine(tint, 0.07));
    p.drawLine(QPointF(0.3, 0.2), QPointF(0.22, 0.1));
    p.drawLine(QPointF(0.22, 0.33), QPointF(0.1, 0.3));
    p.drawLine(QPointF(0.44, 0.18), QPointF(0.48, 0.07));
}

void motionArrow(QPainter& p, const QColor& tint) {
    // A full-size arrow from the top, reaching from 0.12 down to 0.87, with two lines to its left
    // for motion.
    pointerArrow(p, tint, QPointF(0.42, 0.12), 1.0);
    p.setPen(symbolLine(tint, 0.07));
    p.drawLine(QPointF(0.08, 0.42), QPointF(0.28, 0.42));
    p.drawLine(QPointF(0.14, 0.58), QPointF(0.3, 0.58));
}

void raisedHand(QPainter& p, const QColor& tint) {
    QPainterPath hand;
    hand.addRoundedRect(QRectF(0.24, 0.44, 0.52, 0.48), 0.2, 0.2);
    // Four fingers 0.13 apart, each with its own top, so they rise and fall like a hand.
    const qreal tops[] = {0.16, 0.08, 0.1, 0.2};
    for (int i = 0; i < 4; ++i) {
        hand.addRoundedRect(QRectF(0.25 + i * 0.13, tops[i], 0.11, 0.5), 0.055, 0.055);
    }
    // The thumb is built upright around the origin, then turned 35 degrees and moved to the left
    // of the palm.
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-0.055, -0.2, 0.11, 0.34), 0.055, 0.055);
    hand.addPath(QTransform().translate(0.22, 0.6).rotate(-35).map(thumb));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // Under the path's default odd-even fill, the places where fingers, palm and thumb overlap
    // would be left as holes. Merging them first fills the hand whole.
    p.drawPath(hand.simplified());
}

void infoCircle(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.5, 0.5), 0.42, 0.42);
    // The stem gets a thicker pen than the ring.
    p.setPen(symbolLine(tint, 0.09));
    p.drawLine(QPointF(0.5, 0.46), QPointF(0.5, 0.7));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(0.5, 0.31), 0.055, 0.055);
}

void microphone(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.36, 0.06, 0.28, 0.5), 0.14, 0.14);
    QPainterPath cup;
    cup.moveTo(0.22, 0.4);
    cup.cubicTo(0.22, 0.76, 0.78, 0.76, 0.78, 0.4);
    p.drawPath(cup);
    p.drawLine(QPointF(0.5, 0.67), QPointF(0.5, 0.88));
    p.drawLine(QPointF(0.34, 0.9), QPointF(0.66, 0.9));
}

void lockShield(QPainter& p, const QColor& tint) {
    QPainterPath shield;
    // Four curves from the top point trace the shield's right side, its bottom point and its left
    // side. A filled lock body and an arc for the shackle go inside.
    shield.moveTo(0.5, 0.05);
    shield.cubicTo(0.62, 0.14, 0.76, 0.17, 0.88, 0.18);
    shield.cubicTo(0.88, 0.6, 0.74, 0.82, 0.5, 0.95);
    shield.cubicTo(0.26, 0.82, 0.12, 0.6, 0.12, 0.18);
    shield.cubicTo(0.24, 0.17, 0.38, 0.14, 0.5, 0.05);
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0.37, 0.46, 0.26, 0.2), 0.03, 0.03);
    p.setPen(symbolLine(tint, 0.05));
    p.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, so 0 to 180 × 16 draws the upper half.
    p.drawArc(QRectF(0.41, 0.33, 0.18, 0.24), 0, 180 * 16);
}

} // namespace

// Returns true for its own glyphs. For any other name it returns whatever the menus' drawing
// returns.
bool drawSettingsGlyph(QPainter& painter, const QString& symbol, qreal side, const QColor& tint) {
    using Glyph = app::SymbolGlyph;
    static const QHash<QString, Glyph> glyphs{
        {QStringLiteral("gearshape"), gear},
        {QStringLiteral("camera.viewfinder"), viewfinder},
        {QStringLiteral("keyboard"), keyboard},
        {QStringLiteral("rectangle.stack"), stack},
        {QStringLiteral("record.circle"), recordCircle},
        {QStringLiteral("cursorarrow.click.2"), clickArrow},
        {QStringLiteral("hand.raised"), raisedHand},
        {QStringLiteral("info.circle"), infoCircle},
        {QStringLiteral("mic"), microphone},
        {QStringLiteral("cursorarrow.motionlines"), motionArrow},
        {QStringLiteral("lock.shield"), lockShield},
    };
    const Glyph glyph = glyphs.value(symbol, nullptr);
    if (glyph == nullptr) {
        // The menus draw the rest, the camera as the video camera of a
        // recording.
        return app::drawSymbolGlyph(
            painter, symbol == QLatin1String("camera") ? QStringLiteral("video") : symbol, side,
            tint);
    }
    app::drawUnitGlyph(painter, glyph, side, tint);
    return true;
}

// The two filled symbols go to their own drawers before any theme lookup. All others get the theme
// names and the hand-drawn fallback.
QPixmap settingsSymbol(const QString& symbol, const QColor& tint, int side,
                       qreal devicePixelRatio) {
    if (symbol == QLatin1String("checkmark.circle.fill")) {
        return desktop::toastSymbol(symbol, tint, side, devicePixelRatio);
    }
    if (symbol == QLatin1String("exclamationmark.triangle.fill")) {
        return app::warningSymbol(tint, side, devicePixelRatio);
    }
    // The fallback holds the arguments by reference, so it has to be called before settingsSymbol
    // returns.
    return app::themedSymbol(
        themeNames(symbol), tint, side, devicePixelRatio,
        [&](QPainter& painter) { return drawSettingsGlyph(painter, symbol, side, tint); });
}

} // namespace settings

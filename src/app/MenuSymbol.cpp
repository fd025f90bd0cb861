#include "app/MenuSymbol.h"

#include "app/ThemedSymbol.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <utility>

namespace app {

namespace {

// Each glyph is drawn in a unit square (the painter scaled to the side), with
// strokes as heavy as the settings' and the toasts' own.
void dashedRectangle(QPainter& p, const QColor& tint) {
    QPen pen = symbolLine(tint, 0.07);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({1.6, 1.2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.1, 0.2, 0.8, 0.6));
}

void window(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.06, 0.14, 0.88, 0.72), 0.12, 0.12);
    p.drawLine(QPointF(0.06, 0.36), QPointF(0.94, 0.36));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    for (const qreal x : {0.2, 0.31, 0.42}) {
        p.drawEllipse(QPointF(x, 0.25), 0.04, 0.04);
    }
}

void display(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.06, 0.14, 0.88, 0.56), 0.06, 0.06);
    p.drawLine(QPointF(0.5, 0.7), QPointF(0.5, 0.84));
    p.drawLine(QPointF(0.3, 0.86), QPointF(0.7, 0.86));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QPointF(0.5, 0.42), 0.1, 0.1);
}

void arrowDown(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(0.5, 0.1), QPointF(0.5, 0.88));
    QPainterPath head;
    head.moveTo(0.22, 0.6);
    head.lineTo(0.5, 0.88);
    head.lineTo(0.78, 0.6);
    p.drawPath(head);
}

void textFormat(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.08));
    // A capital A and a small a side by side.
    p.drawLine(QPointF(0.06, 0.82), QPointF(0.27, 0.18));
    p.drawLine(QPointF(0.27, 0.18), QPointF(0.48, 0.82));
    p.drawLine(QPointF(0.14, 0.6), QPointF(0.4, 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0.72, 0.66), 0.14, 0.16);
    p.drawLine(QPointF(0.86, 0.46), QPointF(0.86, 0.82));
}

void videoCamera(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.06, 0.26, 0.6, 0.48), 0.1, 0.1);
    QPainterPath lens;
    lens.moveTo(0.68, 0.44);
    lens.lineTo(0.94, 0.3);
    lens.lineTo(0.94, 0.7);
    lens.lineTo(0.68, 0.56);
    p.drawPath(lens);
}

void clipboard(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.16, 0.14, 0.68, 0.8), 0.1, 0.1);
    // The lines of the page the board holds.
    p.drawLine(QPointF(0.33, 0.45), QPointF(0.67, 0.45));
    p.drawLine(QPointF(0.33, 0.6), QPointF(0.67, 0.6));
    p.drawLine(QPointF(0.33, 0.75), QPointF(0.55, 0.75));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(0.34, 0.06, 0.32, 0.17), 0.05, 0.05);
}

void stopwatch(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    const QPointF centre(0.5, 0.56);
    p.drawEllipse(centre, 0.36, 0.36);
    p.drawLine(QPointF(0.5, 0.2), QPointF(0.5, 0.1));
    p.drawLine(QPointF(0.38, 0.07), QPointF(0.62, 0.07));
    p.drawLine(QPointF(0.8, 0.27), QPointF(0.86, 0.21));
    p.setPen(symbolLine(tint, 0.08));
    p.drawLine(centre, QPointF(0.66, 0.4));
}

void pencil(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    p.save();
    p.translate(0.5, 0.5);
    p.rotate(45);
    QPainterPath body;
    body.moveTo(-0.1, -0.42);
    body.lineTo(0.1, -0.42);
    body.lineTo(0.1, 0.26);
    body.lineTo(0, 0.44);
    body.lineTo(-0.1, 0.26);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(-0.1, -0.28), QPointF(0.1, -0.28));
    p.restore();
}

void folder(QPainter& p, const QColor& tint) {
    p.setPen(symbolLine(tint, 0.07));
    p.setBrush(Qt::NoBrush);
    QPainterPath outline;
    outline.moveTo(0.06, 0.82);
    outline.lineTo(0.06, 0.2);
    outline.lineTo(0.37, 0.2);
    outline.lineTo(0.46, 0.31);
    outline.lineTo(0.94, 0.31);
    outline.lineTo(0.94, 0.82);
    outline.closeSubpath();
    p.drawPath(outline);
    p.drawLine(QPointF(0.06, 0.43), QPointF(0.94, 0.43));
}

using Glyph = SymbolGlyph;

Glyph glyphFor(const QString& symbol) {
    static const QHash<QString, Glyph> glyphs{
        {QStringLiteral("rectangle.dashed"), dashedRectangle},
        {QStringLiteral("window"), window},
        {QStringLiteral("display"), display},
        {QStringLiteral("arrow.down"), arrowDown},
        {QStringLiteral("textformat"), textFormat},
        {QStringLiteral("video"), videoCamera},
        {QStringLiteral("doc.on.clipboard"), clipboard},
        {QStringLiteral("timer"), stopwatch},
        {QStringLiteral("pencil"), pencil},
        {QStringLiteral("folder"), folder},
    };
    return glyphs.value(symbol, nullptr);
}

// The menu's text colour for the way the item is shown.
QColor menuInk(QIcon::Mode mode) {
    const QPalette palette = QApplication::palette("QMenu");
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case QIcon::Active:
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
        break;
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

// Draws a symbol at whatever size and scale a menu or a label asks for, in
// the colours of the palette at that moment, so a light or dark desktop and
// any screen get a fitting, sharp picture.
class SymbolIconEngine final : public QIconEngine {
public:
    explicit SymbolIconEngine(QString symbol) : symbol_(std::move(symbol)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State /*state*/) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = qMin(rect.width(), rect.height());
        const QRect square(rect.x() + (rect.width() - side) / 2,
                           rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(square, picture(side, ratio, mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override {
        return picture(qMin(size.width(), size.height()), 1.0, mode);
    }

    // Qt asks for the size in device pixels and for the screen's scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/,
                         qreal scale) override {
        return picture(qRound(qMin(size.width(), size.height()) / scale), scale, mode);
    }

    // Where the theme has the icon, a menu that the desktop draws itself
    // (over D-Bus) takes it by name in its own colours.
    QString iconName() override {
        for (const QString& name : symbolThemeNames(symbol_)) {
            if (QIcon::hasThemeIcon(name)) {
                return name;
            }
        }
        return {};
    }

    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("vexlin.symbol"); }
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }

private:
    QPixmap picture(int side, qreal scale, QIcon::Mode mode) {
        if (side <= 0) {
            return {};
        }
        const QColor ink = menuInk(mode);
        const QString key = QStringLiteral("%1 %2 %3 %4")
                                .arg(side)
                                .arg(scale)
                                .arg(ink.rgba())
                                .arg(QIcon::themeName());
        const auto made = pictures_.constFind(key);
        if (made != pictures_.constEnd()) {
            return *made;
        }
        const QPixmap pixmap =
            themedSymbol(symbolThemeNames(symbol_), ink, side, scale, [&](QPainter& painter) {
                return drawSymbolGlyph(painter, symbol_, side, ink);
            });
        pictures_.insert(key, pixmap);
        return pixmap;
    }

    QString symbol_;
    // By size, scale, colour and theme: a menu paints its pictures on every
    // show and hover.
    QHash<QString, QPixmap> pictures_;
};

} // namespace

bool drawSymbolGlyph(QPainter& painter, const QString& symbol, qreal side, const QColor& tint) {
    const Glyph glyph = glyphFor(symbol);
    if (glyph == nullptr) {
        return false;
    }
    drawUnitGlyph(painter, glyph, side, tint);
    return true;
}

QStringList symbolThemeNames(const QString& symbol) {
    // Only symbolic icons: they take one colour as our drawings do. No common
    // theme has a dashed selection or a stopwatch (nor Adwaita a plain window),
    // and the themes' "go-down" and "insert-text" are a chevron and a cursor
    // glyph that say little of scrolling or of text: our own drawings show
    // those everywhere.
    static const QHash<QString, QStringList> names{
        {QStringLiteral("window"), {QStringLiteral("window-symbolic")}},
        {QStringLiteral("display"), {QStringLiteral("video-display-symbolic")}},
        {QStringLiteral("video"), {QStringLiteral("camera-video-symbolic")}},
        {QStringLiteral("doc.on.clipboard"), {QStringLiteral("edit-copy-symbolic")}},
        {QStringLiteral("pencil"), {QStringLiteral("document-edit-symbolic")}},
        {QStringLiteral("folder"), {QStringLiteral("folder-symbolic")}},
    };
    return names.value(symbol);
}

QIcon menuSymbol(const QString& symbolName) {
    static QHash<QString, QIcon> icons;
    const auto made = icons.constFind(symbolName);
    if (made != icons.constEnd()) {
        return *made;
    }
    const QIcon icon =
        glyphFor(symbolName) == nullptr ? QIcon() : QIcon(new SymbolIconEngine(symbolName));
    icons.insert(symbolName, icon);
    return icon;
}

} // namespace app

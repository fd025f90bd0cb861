/*
 * Draws one toast: the constructor takes a fixed size from ToastLayout, and paintEvent paints the
 * capsule, its border, the symbol, the title and any detail. outline() gives the capsule path that
 * both the shadow and the translucent fill are made from. The shadow image and the symbol pixmap
 * are cached, and each is rebuilt only when the device pixel ratio it was made at no longer
 * matches the screen's.
 */
#include "desktop/ToastView.h"

#include "desktop/ToastSymbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace desktop {

ToastView::ToastView(const QString& title, const std::optional<QString>& detail,
                     const QString& symbol, const QColor& tint, bool translucent, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , symbolName_(symbol)
    , tint_(tint)
    , translucent_(translucent)
    , layout_(ToastLayout::make(title, detail)) {
    // Leaves everything outside what paintEvent draws clear, so the capsule's rounded ends and its
    // shadow show what lies below.
    setAttribute(Qt::WA_TranslucentBackground);
    // The layout decides the size, and QSizeF::toSize rounds it to whole points; the widget never
    // grows or shrinks after that.
    setFixedSize(sizeHint());
}

QSize ToastView::sizeHint() const {
    return layout_.size.toSize();
}

QPainterPath ToastView::outline() const {
    const QRectF capsule = layout_.capsule;
    // A radius of half the height makes both ends full semicircles: a capsule 40 high gets a
    // radius of 20.
    const qreal radius = capsule.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    return shape;
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF capsule = layout_.capsule;
    const qreal radius = capsule.height() / 2;
    QColor material = palette().color(QPalette::Window);
    const qreal ratio = devicePixelRatioF();
    if (translucent_) {
        // The blurred shadow is costly to make, so it is made only when there is none yet or the
        // window has moved to a screen with another pixel ratio.
        if (shadow_.image.isNull() || shadowRatio_ != ratio) {
            shadow_ = shapeShadow(outline().translated(0, ToastLayout::shadowDrop), ratio,
                                  ToastLayout::shadowSigma, ToastLayout::shadowAlpha);
            shadowRatio_ = ratio;
        }
        drawShadow(painter, shadow_, QPointF(0, 0), ratio);
        // 235 of 255, about 92% opaque, so a little of what lies behind shows through.
        material.setAlpha(235);
        painter.fillPath(outline(), material);
    } else {
        // The window is cut to the capsule: every pixel left is the
        // material's, so the cut edge shows no fringe.
        painter.fillRect(rect(), material);
    }
    QPainterPath border;
    // Inset by half a point so the 1-point line falls wholly inside the capsule. The radius
    // shrinks by the same half, so the curve stays parallel to the edge.
    border.addRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    // White at alpha 31 (about 12%) gives a faint light rim.
    painter.strokePath(border, QPen(QColor(255, 255, 255, 31), 1.0));

    // Drawn pixel for pixel on the screen's grid.
    if (symbol_.isNull() || symbol_.devicePixelRatio() != ratio) {
        symbol_ = toastSymbol(symbolName_, tint_, static_cast<int>(ToastLayout::symbolSide), ratio);
    }
    // Snaps the corner to whole device pixels: at ratio 1.5, a left of 10.5 is 15.75 pixels, which
    // rounds to 16, or 10.667 points. The pixmap's pixels then land on the screen's pixels and are
    // not resampled.
    const QPointF corner(std::round(layout_.symbol.left() * ratio) / ratio,
                         std::round(layout_.symbol.top() * ratio) / ratio);
    painter.drawPixmap(corner, symbol_);

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(layout_.titleFont);
    painter.drawText(layout_.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);

    if (!layout_.detailLines.isEmpty()) {
        QColor secondary = palette().color(QPalette::WindowText);
        // The detail uses the text colour at 60% opacity, so it reads as secondary to the title.
        secondary.setAlphaF(0.6f);
        painter.setPen(secondary);
        painter.setFont(layout_.detailFont);
        painter.drawText(layout_.detail, Qt::AlignLeft | Qt::AlignTop,
                         layout_.detailLines.join(u'\n'));
    }
}

} // namespace desktop

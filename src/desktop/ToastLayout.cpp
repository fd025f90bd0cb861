/*
 * Measures a toast's title and its wrapped detail, then lays out the capsule, the symbol square
 * and the text rectangles in panel coordinates. make sizes the text first, then the capsule around
 * the symbol and the text. Next it sizes the panel with outer padding and shadow drop. Last, it
 * centres the symbol and the text block vertically on the capsule's middle.
 */
#include "desktop/ToastLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace desktop {

QFont ToastLayout::defaultTitleFont() {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont ToastLayout::defaultDetailFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}

// Lines break at word boundaries, or anywhere inside a word too long for the width. Once
// maxLines-1 lines are taken, the whole rest goes on one elided line. With maxLines 2, the second
// line holds everything after the first, and with 1 the first line holds all the text elided.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut with an ellipsis if long.
            const QString rest = text.mid(line.textStart()).simplified();
            const QFontMetricsF metrics(font);
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimmed so the space at each break does not start or end a line.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

ToastLayout ToastLayout::make(const QString& title, const std::optional<QString>& detail,
                              const QFont& titleFont, const QFont& detailFont) {
    ToastLayout layout;
    layout.titleFont = titleFont;
    layout.detailFont = detailFont;

    const QFontMetricsF titleMetrics(titleFont);
    // The title is neither wrapped nor elided, so a long title widens the capsule without limit.
    const QSizeF titleSize(std::ceil(titleMetrics.horizontalAdvance(title)),
                           std::ceil(titleMetrics.height()));
    QSizeF detailSize;
    if (detail) {
        layout.detailLines = wrapLines(*detail, detailFont, detailMaxWidth, detailMaxLines);
        const QFontMetricsF detailMetrics(detailFont);
        qreal widest = 0;
        for (const QString& line : layout.detailLines) {
            widest = std::max(widest, detailMetrics.horizontalAdvance(line));
        }
        detailSize = QSizeF(
            std::min(detailMaxWidth, std::ceil(widest)),
            std::ceil(detailMetrics.lineSpacing() * static_cast<qreal>(layout.detailLines.size())));
    }

    const qreal textWidth = std::max(titleSize.width(), detailSize.width());
    // A title 16 high with two detail lines of spacing 15 gives 16 + 2 + 30 = 48.
    const qreal textHeight = titleSize.height() + (detail ? lineSpacing + detailSize.height() : 0);
    // The content is never shorter than the 20-point symbol.
    const qreal contentHeight = std::max(symbolSide, textHeight);
    // A text width of 200 gives a capsule of 32+20+10+200 = 262 by 22+48 = 70. The panel is then
    // 262+24 = 286 by 70+24+4 = 98.
    const QSizeF capsuleSize(horizontalPadding * 2 + symbolSide + spacing + textWidth,
                             verticalPadding * 2 + contentHeight);

    layout.capsule = QRectF(QPointF(outerPadding, outerPadding), capsuleSize);
    layout.size = capsuleSize + QSizeF(outerPadding * 2, outerPadding * 2 + shadowDrop);

    const qreal left = layout.capsule.left() + horizontalPadding;
    const qreal centreY = layout.capsule.center().y();
    layout.symbol = QRectF(left, centreY - symbolSide / 2, symbolSide, symbolSide);
    const qreal textLeft = left + symbolSide + spacing;
    // contentHeight is at least textHeight, so the centred text block stays inside the capsule's
    // padding.
    const qreal textTop = centreY - textHeight / 2;
    layout.title = QRectF(QPointF(textLeft, textTop), titleSize);
    if (detail) {
        layout.detail =
            QRectF(QPointF(textLeft, textTop + titleSize.height() + lineSpacing), detailSize);
    }
    return layout;
}

} // namespace desktop

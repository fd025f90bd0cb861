/*
 * Paints one tile of the recent strip. Every tile has the same fixed size, and paint reads the
 * file, its duration, its thumbnail and the current flag from the model's roles. Inside a rounded
 * clip it draws a faint fill, then the picture fitted and centred, then an optional badge in the
 * bottom-left corner. It then strokes a thin border, and a highlight ring outside the tile when
 * the index is current. badgeFor decides whether a tile gets a badge from the file's kind: a "GIF"
 * label, or a camera symbol with the video's length once that is known.
 */
#include "delivery/RecentTileDelegate.h"

#include "app/Recording.h"
#include "delivery/RecentTileModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace delivery {

namespace {

// Badge and outline geometry in the painter's units. The badge capsule sits kBadgeInset in from
// the tile's bottom-left corner.
constexpr qreal kCornerRadius = 6;
constexpr qreal kRingRadius = 8;
constexpr qreal kRingWidth = 2.5;
constexpr qreal kBadgeHeight = 17;
constexpr qreal kBadgeInset = 5;
constexpr qreal kBadgePadding = 6;
constexpr qreal kBadgeSpacing = 3;
constexpr QSizeF kSymbolSize(14, 9);

// Multiplies the colour's own alpha instead of replacing it, so a half-transparent palette colour
// faded by 0.06 ends up at 0.03 alpha.
QColor fadedBy(QColor colour, qreal alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A fixed pixel size, whatever the base font's size, so the label fits the 17-unit capsule; the
// family stays the base font's.
QFont badgeFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

// A film camera: a rounded body with the lens cone on its trailing side.
void drawVideoSymbol(QPainter& painter, const QRectF& box) {
    // With the 14×9 symbol the body is 9.52 wide and the lens starts 0.84 after it, at 10.36. The
    // lens's narrow end spans the middle 28% of the height, and its wide end spans the full height
    // at the right edge.
    const qreal h = box.height();
    const QRectF body(box.left(), box.top(), box.width() * 0.68, h);
    painter.drawPath(roundedRect(body, 2));
    const qreal lensLeft = body.right() + box.width() * 0.06;
    const QPointF lens[] = {
        {lensLeft, box.top() + h * 0.36},
        {box.right(), box.top()},
        {box.right(), box.bottom()},
        {lensLeft, box.bottom() - h * 0.36},
    };
    painter.drawPolygon(lens, 4);
}

void drawBadge(QPainter& painter, const QRectF& tile, const RecentTileDelegate::Badge& badge,
               const QFont& base) {
    const QFont font = badgeFont(base);
    const QFontMetricsF metrics(font);
    // The spacing counts only when both the symbol and the text are present. A GIF badge is just
    // the text's advance; the capsule adds kBadgePadding on both sides, 12 in all.
    qreal content = 0;
    if (badge.videoSymbol) {
        content += kSymbolSize.width();
    }
    if (!badge.text.isEmpty()) {
        content += (badge.videoSymbol ? kBadgeSpacing : 0) + metrics.horizontalAdvance(badge.text);
    }
    // ceil gives the capsule a whole-unit width, so the text's fractional advance is never cut
    // off. A radius of half the height makes both ends semicircles.
    const QRectF capsule(tile.left() + kBadgeInset, tile.bottom() - kBadgeInset - kBadgeHeight,
                         std::ceil(content) + 2 * kBadgePadding, kBadgeHeight);
    painter.setPen(Qt::NoPen);
    // Black at 153 of 255, about 60% opaque.
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(capsule, kBadgeHeight / 2, kBadgeHeight / 2);

    // The white brush fills the camera shapes while the pen is still NoPen, so they get no
    // outline. The pen turns white only for the text, since drawText paints with the pen.
    painter.setBrush(Qt::white);
    qreal x = capsule.left() + kBadgePadding;
    if (badge.videoSymbol) {
        drawVideoSymbol(painter, QRectF(QPointF(x, capsule.center().y() - kSymbolSize.height() / 2),
                                        kSymbolSize));
        x += kSymbolSize.width() + kBadgeSpacing;
    }
    if (!badge.text.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(font);
        painter.drawText(QRectF(x, capsule.top(), capsule.right() - x, capsule.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, badge.text);
    }
}

} // namespace

// Still images get no badge. A video always gets the symbol, but text only once its length is
// known, so until then the capsule holds the symbol alone. The final return covers a kind value
// outside the enumerators.
std::optional<RecentTileDelegate::Badge>
RecentTileDelegate::badgeFor(app::RecentFile::Kind kind, std::optional<double> seconds) {
    switch (kind) {
    case app::RecentFile::Kind::image:
        return std::nullopt;
    case app::RecentFile::Kind::gif:
        return Badge{false, QStringLiteral("GIF")};
    case app::RecentFile::Kind::video:
        return Badge{true, seconds ? app::durationText(*seconds) : QString()};
    }
    return std::nullopt;
}

QSize RecentTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {tileWidth, tileHeight};
}

void RecentTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Only option.rect's corner is used; the size is always the fixed tile size.
    const QRectF tile = QRectF(option.rect.topLeft(), QSizeF(tileWidth, tileHeight));
    const QColor primary = option.palette.color(QPalette::WindowText);
    const auto file = index.data(RecentTileModel::FileRole).value<app::RecentFile>();
    const QVariant seconds = index.data(RecentTileModel::DurationRole);
    const QImage image = index.data(RecentTileModel::ImageRole).value<QImage>();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // Inside the tile's rounded outline: the fill, the picture and the badge.
    painter->save();
    // IntersectClip keeps any clip the view already set.
    painter->setClipPath(roundedRect(tile, kCornerRadius), Qt::IntersectClip);
    // The faint fill shows through the bands a letterboxed picture leaves, and fills the whole
    // tile while there is no image.
    painter->fillRect(tile, fadedBy(primary, 0.06));
    if (!image.isNull()) {
        QSizeF fitted = image.size();
        // The picture keeps its aspect ratio. An image twice as wide as tall fills the tile's
        // width and is centred vertically, with equal bands above and below.
        fitted.scale(tile.size(), Qt::KeepAspectRatio);
        const QRectF target(tile.center().x() - fitted.width() / 2,
                            tile.center().y() - fitted.height() / 2, fitted.width(),
                            fitted.height());
        painter->drawImage(target, image);
    }
    // An invalid duration becomes nullopt, so a video still being measured shows only the camera
    // symbol.
    if (const std::optional<Badge> badge = badgeFor(
            file.kind, seconds.isValid() ? std::optional(seconds.toDouble()) : std::nullopt)) {
        drawBadge(*painter, tile, *badge, option.font);
    }
    // Ends the clip before the border, so the stroke is not cut by the outline it follows.
    painter->restore();

    // The border, stroked inside the outline.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(fadedBy(primary, 0.10), 1));
    // Moving each edge in by half a unit keeps the whole 1-wide pen inside the outline. The radius
    // shrinks by the same half so the curve stays concentric.
    painter->drawPath(roundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));

    if (index.data(RecentTileModel::CurrentRole).toBool()) {
        // Stroked inward from an outline 3 points out.
        const qreal half = kRingWidth / 2;
        // Insetting by half the ring width puts the stroke's outer edge on the outset outline; the
        // radius shrinks likewise, so the outer curve keeps kRingRadius.
        const QRectF ring = tile.adjusted(-ringOutset + half, -ringOutset + half, ringOutset - half,
                                          ringOutset - half);
        painter->setPen(
            QPen(option.palette.color(QPalette::Active, QPalette::Highlight), kRingWidth));
        painter->drawPath(roundedRect(ring, kRingRadius - half));
    }
    // Returns the pen, brush, render hints and clip to the caller's state.
    painter->restore();
}

} // namespace delivery

/*
 * Paints a Quick Access card's tile and turns pointer input on it into calls of the card's
 * actions. The constructor places the share anchor and follows the model's hover and note signals.
 * `allButtons` computes the layout from the tile rectangle and font metrics; `visibleButtons` and
 * `buttonAt` limit clicks to the hovered, note-free state. A press and a release on the same
 * button run its action through `runBusy`, which counts nested actions and emits `becameIdle` when
 * the last one returns; moving far enough while pressed starts a drag instead. Painting caches the
 * scaled thumbnail and the shadow per device pixel ratio and builds the tile off-screen before
 * drawing it.
 */
#include "delivery/QuickAccessCardView.h"

#include "delivery/QuickAccessCardAccessible.h"
#include "delivery/QuickAccessCardModel.h"
#include "delivery/QuickAccessSymbol.h"
#include "delivery/QuickAccessThumbnail.h"
#include "desktop/ToastSymbol.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace delivery {

namespace {

// Layout sizes in points: round buttons are 28 square, labelled ones are 28 high and at least 68
// wide with 14 of padding on each side, and the corner buttons stand 6 in from the tile edge.
constexpr qreal cornerRadius = 12;
constexpr int roundSide = 28;
constexpr int labelledHeight = 28;
constexpr int labelledMinWidth = 68;
constexpr int labelledPadding = 14;
constexpr int edgeInset = 6;
constexpr int rowSpacing = 6;
constexpr int middleSpacing = 8;

// The tile's fill, which also covers the whole window when it is not translucent.
const QColor backdrop(33, 33, 33);
const QColor border(128, 128, 128, 72);
const QColor plainButton(32, 32, 32, 224);

QString copyTitle() {
    //: Quick Access button: copy the capture to the clipboard
    return QCoreApplication::translate("QuickAccess", "Copy");
}
QString saveTitle() {
    //: Quick Access button: save the capture
    return QCoreApplication::translate("QuickAccess", "Save");
}
QString closeHelp() {
    //: Quick Access button: dismiss the thumbnail
    return QCoreApplication::translate("QuickAccess", "Close");
}
QString shareHelp() {
    //: Button that opens the share menu for the capture
    return QCoreApplication::translate("QuickAccess", "Share");
}
QString saveAsHelp() {
    return QCoreApplication::translate("QuickAccess", "Save As…");
}

// `allButtons` measures titles with `semibold(12)` and `paintButtons` draws them with it, so both
// must use the same size or the titles will not fit their capsules.
QFont semibold(int pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The radius is half the shorter side, so the ends are fully round: a 28×28 rect becomes a circle
// and a 68×28 rect a pill. The same shape is the buttons' hit area.
QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Scales the colour's existing alpha rather than replacing it: white at 0.85 gets alpha 0.85, and
// a colour already at 0.5 would drop to 0.425.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

} // namespace

// The view is the tile plus `padding` on every side for the shadow: a 200×120 tile gives a fixed
// 236×156 widget.
QuickAccessCardView::QuickAccessCardView(const QImage& image, QSize tileSize,
                                         std::optional<Badge> badge, QuickAccessCardModel* model,
                                         QuickAccessActions actions, bool translucent,
                                         QWidget* parent)
    : QWidget(parent)
    , image_(image)
    , tileSize_(tileSize)
    , badge_(std::move(badge))
    , model_(model)
    , actions_(std::move(actions))
    , translucent_(translucent)
    , shareAnchor_(new QWidget(this))
    , hoverFade_(new QVariantAnimation(this)) {
    installQuickAccessCardAccessibility();
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    setMouseTracking(true);
    setFixedSize(tileSize_ + QSize(2 * padding, 2 * padding));

    // Draws nothing and takes no clicks: it only gives the share menu its place.
    shareAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // `share` is always in the list, so the anchor always gets the Share button's frame.
    // `actions_` is already set here, which the layout reads for the optional Edit button.
    for (const ButtonInfo& info : allButtons()) {
        if (info.button == Button::share) {
            shareAnchor_->setGeometry(info.rect);
        }
    }

    // `hoverShown_` follows this fade. `paintTile` uses it as the buttons' opacity and one minus
    // it as the badge's, so the two cross-fade over 120 ms.
    hoverFade_->setDuration(120);
    hoverFade_->setEasingCurve(QEasingCurve::OutQuad);
    connect(hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverShown_ = value.toReal();
        update();
    });
    // A view made while the pointer is already on the card starts with the buttons fully shown and
    // no fade.
    if (model_) {
        hoverShown_ = model_->isHovering() ? 1 : 0;
        connect(model_, &QuickAccessCardModel::isHoveringChanged, this,
                &QuickAccessCardView::followHover);
        // While a note shows there are no buttons, so a pending press is dropped and cannot
        // highlight or trigger when the note ends.
        connect(model_, &QuickAccessCardModel::noteChanged, this, [this] {
            pressed_.reset();
            update();
        });
    }
}

QuickAccessCardView::~QuickAccessCardView() = default;

// Example: with `padding` 18 and a 200×120 tile, this is (18, 18, 200, 120).
QRect QuickAccessCardView::tileRect() const {
    return QRect(QPoint(padding, padding), tileSize_);
}

// Copy and Save form a row centred in the tile; round buttons sit in the corners. Example, tile
// (18, 18, 200, 120) with both titles at 68 wide: rowWidth 68+8+68 = 144, rowLeft 18 + 56/2 = 46,
// rowTop 18 + 92/2 = 64.
QList<QuickAccessCardView::ButtonInfo> QuickAccessCardView::allButtons() const {
    const QRect tile = tileRect();
    const int left = tile.x() + edgeInset;
    const int top = tile.y() + edgeInset;
    const int right = tile.x() + tile.width() - edgeInset;
    const int bottom = tile.y() + tile.height() - edgeInset;

    QList<ButtonInfo> buttons;
    const QFontMetricsF metrics(semibold(12));
    // The title's advance is rounded up, then 28 of padding is added, with a floor of 68. A
    // 30-point title gives 68 and a 50-point title gives 78.
    const auto width = [&](const QString& title) {
        return std::max(labelledMinWidth,
                        static_cast<int>(std::ceil(metrics.horizontalAdvance(title))) +
                            2 * labelledPadding);
    };
    const int copyWidth = width(copyTitle());
    const int saveWidth = width(saveTitle());
    const int rowWidth = copyWidth + middleSpacing + saveWidth;
    const int rowLeft = tile.x() + (tile.width() - rowWidth) / 2;
    const int rowTop = tile.y() + (tile.height() - labelledHeight) / 2;
    buttons.append(
        {Button::copy, copyTitle(), {}, QRect(rowLeft, rowTop, copyWidth, labelledHeight)});
    buttons.append({Button::save,
                    saveTitle(),
                    {},
                    QRect(rowLeft + copyWidth + middleSpacing, rowTop, saveWidth, labelledHeight)});

    const QSize round(roundSide, roundSide);
    buttons.append(
        {Button::close, closeHelp(), QStringLiteral("xmark"), QRect(QPoint(left, top), round)});
    // Edit appears only when the actions provide it; its top-right corner stays empty otherwise.
    if (actions_.edit) {
        buttons.append({Button::edit, actions_.edit->help, actions_.edit->symbol,
                        QRect(QPoint(right - roundSide, top), round)});
    }
    buttons.append({Button::secondary, actions_.secondary.help, actions_.secondary.symbol,
                    QRect(QPoint(left, bottom - roundSide), round)});
    // Share sits one button and the 6-point spacing left of Save As. For the example tile, right =
    // 212, so Share is at x 150 and Save As at x 184.
    buttons.append({Button::share, shareHelp(), QStringLiteral("square.and.arrow.up"),
                    QRect(QPoint(right - 2 * roundSide - rowSpacing, bottom - roundSide), round)});
    buttons.append({Button::saveAs, saveAsHelp(), QStringLiteral("square.and.arrow.down"),
                    QRect(QPoint(right - roundSide, bottom - roundSide), round)});
    return buttons;
}

// Goes straight to `trigger` without the hover or note check that `buttonAt` applies, so assistive
// technology can press a button that is not on screen.
void QuickAccessCardView::press(Button button) {
    trigger(button);
}

QList<QuickAccessCardView::ButtonInfo> QuickAccessCardView::visibleButtons() const {
    if (!model_ || !model_->isHovering() || model_->note()) {
        return {};
    }
    return allButtons();
}

// Depends only on the model's hover state. During the fade, painting still draws the badge until
// `hoverShown_` reaches 1.
bool QuickAccessCardView::badgeShown() const {
    return badge_.has_value() && model_ && !model_->isHovering();
}

QString QuickAccessCardView::badgeText() const {
    if (!badge_) {
        return {};
    }
    return badge_->kind == Badge::Kind::gif ? QStringLiteral("GIF") : badge_->duration;
}

bool QuickAccessCardView::noteShown() const {
    return model_ && model_->note().has_value();
}

std::optional<QuickAccessCardView::ButtonInfo>
QuickAccessCardView::buttonAt(const QPoint& point) const {
    // Only visible buttons can be hit, so clicks miss everything while the pointer is away or a
    // note is shown. Adding 0.5 tests the pixel's centre against the capsule. The first match in
    // list order wins.
    for (const ButtonInfo& info : visibleButtons()) {
        // The capsule is the hit area.
        if (capsule(info.rect).contains(QPointF(point) + QPointF(0.5, 0.5))) {
            return info;
        }
    }
    return std::nullopt;
}

// Leaving clears hover and press so no highlight lingers. The fade starts from the current
// `hoverShown_`, so a reversal mid-fade carries on from where it is. A hidden view jumps straight
// to the end value because the animation would not be seen.
void QuickAccessCardView::followHover(bool hovering) {
    if (!hovering) {
        hovered_.reset();
        pressed_.reset();
    }
    hoverFade_->stop();
    hoverFade_->setStartValue(hoverShown_);
    hoverFade_->setEndValue(hovering ? 1.0 : 0.0);
    if (isVisible()) {
        hoverFade_->start();
    } else {
        hoverShown_ = hovering ? 1 : 0;
    }
    update();
}

// `work` may delete the view, for example when Close dismisses the card; the QPointer keeps the
// counter untouched in that case. The count allows nesting: an action that starts a drag goes
// 1→2→1→0, and `becameIdle` is emitted once.
void QuickAccessCardView::runBusy(const std::function<void()>& work) {
    QPointer<QuickAccessCardView> self(this);
    ++busy_;
    work();
    if (self && --busy_ == 0) {
        Q_EMIT becameIdle();
    }
}

// Edit and Share stay empty when the actions or the anchor are missing; an empty action does
// nothing and does not mark the view busy.
void QuickAccessCardView::trigger(Button button) {
    std::function<void()> action;
    switch (button) {
    case Button::copy:
        action = actions_.copy;
        break;
    case Button::save:
        action = actions_.save;
        break;
    case Button::saveAs:
        action = actions_.saveAs;
        break;
    case Button::close:
        action = actions_.close;
        break;
    case Button::edit:
        if (actions_.edit) {
            action = actions_.edit->action;
        }
        break;
    case Button::secondary:
        action = actions_.secondary.action;
        break;
    case Button::share:
        if (actions_.share && shareAnchor_) {
            action = [share = actions_.share, anchor = shareAnchor_] { share(anchor); };
        }
        break;
    }
    if (action) {
        runBusy(action);
    }
}

// Presses in the shadow margin outside the tile are ignored and passed on. Presses anywhere on the
// tile record `pressPoint_`, so the thumbnail itself can be dragged, not just a button.
void QuickAccessCardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (!tileRect().contains(point)) {
        event->ignore();
        return;
    }
    pressPoint_ = point;
    if (const auto info = buttonAt(point)) {
        pressed_ = info->button;
    }
    update();
}

// Repaints only when the hovered button changes, not on every move.
void QuickAccessCardView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const auto over = buttonAt(point);
    std::optional<Button> now;
    if (over) {
        now = over->button;
    }
    if (now != hovered_) {
        hovered_ = now;
        update();
    }
    // Press state is cleared before the drag, so the release after a drag cannot trigger the
    // button the drag started on.
    if (pressPoint_ && (event->buttons() & Qt::LeftButton) &&
        (point - *pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        pressPoint_.reset();
        pressed_.reset();
        update();
        startDrag();
    }
}

// Triggers only if the release lands on the same button that was pressed: pressing Copy and
// releasing on Save does nothing. State is cleared first, so the highlight is gone while the
// action runs, which may open a modal panel.
void QuickAccessCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const std::optional<Button> pressed = pressed_;
    pressed_.reset();
    pressPoint_.reset();
    update();
    const auto over = buttonAt(event->position().toPoint());
    if (pressed && over && over->button == *pressed) {
        trigger(*pressed);
    }
}

// Clears only the button hover; the model's hover, which shows the buttons, is driven elsewhere.
void QuickAccessCardView::leaveEvent(QEvent* event) {
    hovered_.reset();
    update();
    QWidget::leaveEvent(event);
}

// Tooltips are given only to round buttons, which have a symbol and no visible title. The event is
// reported as handled in both cases.
bool QuickAccessCardView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto info = buttonAt(help->pos());
        if (info && !info->symbol.isEmpty()) {
            QToolTip::showText(help->globalPos(), info->text, this, info->rect);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// Does nothing when there is no drag source or its data has no formats.
void QuickAccessCardView::startDrag() {
    if (!actions_.dragItem) {
        return;
    }
    std::unique_ptr<QMimeData> data = actions_.dragItem();
    if (!data || data->formats().isEmpty()) {
        return;
    }
    // The program a drop lands in asks for the data only after exec has
    // returned, and Qt answers from the drag object and deletes it itself
    // once that exchange is over: deleting it here would drop nothing. As
    // the view's child it still goes with a card that goes meanwhile.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data.release());
    // The drag's nested event loop runs inside `runBusy`, so the view counts as busy until `exec`
    // returns.
    runBusy([drag] { drag->exec(Qt::CopyAction, Qt::CopyAction); });
}

// Rebuilt only when there is none yet or the device pixel ratio changed. The offset is rounded to
// whole device pixels. Example: a 200×120 tile at ratio 2 is 400×240 device pixels; a 400×225 fit
// gives a y offset of round(7.5)/2 = 4 points.
void QuickAccessCardView::prepareThumbnail(qreal ratio) {
    if (image_.isNull()) {
        thumbnail_ = QImage();
        return;
    }
    if (!thumbnail_.isNull() && thumbnail_.devicePixelRatio() == ratio) {
        return;
    }
    // Fitted into the tile keeping its shape, on whole device pixels, and
    // scaled once, so every paint copies pixel for pixel.
    const QSizeF device = QSizeF(tileSize_) * ratio;
    const QSize fitted = thumbnailPixels(image_.size(), tileSize_, ratio);
    const int width = fitted.width();
    const int height = fitted.height();
    thumbnail_ = image_.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    thumbnail_.setDevicePixelRatio(ratio);
    thumbnailOrigin_ = QPointF(std::round((device.width() - width) / 2) / ratio,
                               std::round((device.height() - height) / 2) / ratio);
}

void QuickAccessCardView::prepareShadow(qreal ratio) {
    // `shadowRatio_` starts at 0, so the first paint always builds the shadow; after that it is
    // rebuilt only on a ratio change, such as moving to another screen.
    if (shadowRatio_ == ratio) {
        return;
    }
    // Black at 35 %, blurred by 10, 4 points down.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(tileRect()).translated(0, 4), cornerRadius, cornerRadius);
    shadow_ = desktop::shapeShadow(tile, ratio, 5, 0.35);
    shadowRatio_ = ratio;
}

// Layer order: shadow or opaque backdrop, then the composed tile, then the border. The border is
// inset half a point, with its radius reduced to match, so the 1-point line falls on whole pixels.
void QuickAccessCardView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    prepareThumbnail(ratio);

    QPainter painter(this);
    if (translucent_) {
        prepareShadow(ratio);
        desktop::drawShadow(painter, shadow_, QPointF(0, 0), ratio);
    } else {
        // The window is cut to the tile: every pixel left is painted opaque.
        painter.fillRect(rect(), backdrop);
    }
    paintTile(painter, ratio);

    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath edge;
    edge.addRoundedRect(QRectF(tileRect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                        cornerRadius - 0.5);
    painter.strokePath(edge, QPen(border, 1));
}

void QuickAccessCardView::paintTile(QPainter& painter, qreal ratio) {
    // The layers are put together apart and then cut to the rounded tile, so
    // that the cut edge is smooth.
    QImage layer((QSizeF(tileSize_) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(backdrop);
    {
        QPainter tile(&layer);
        if (!thumbnail_.isNull()) {
            tile.drawImage(thumbnailOrigin_, thumbnail_);
        }
        tile.setRenderHint(QPainter::Antialiasing);
        tile.setRenderHint(QPainter::TextAntialiasing);
        // The badge, button and note painters use view coordinates through `tileRect`, while the
        // layer's origin is the tile's corner, so the painter is shifted back by `padding`.
        tile.translate(-padding, -padding);
        const bool noted = noteShown();
        // Example: at `hoverShown_` 0.4 the badge is drawn at 0.6 opacity and the buttons at 0.4.
        // A note suppresses the buttons and is drawn at full opacity.
        if (badge_ && hoverShown_ < 1) {
            tile.setOpacity(1 - hoverShown_);
            paintBadge(tile);
        }
        if (!noted && hoverShown_ > 0) {
            tile.setOpacity(hoverShown_);
            paintButtons(tile);
        }
        tile.setOpacity(1);
        if (noted) {
            paintNote(tile);
        }
        if (translucent_) {
            // Everything outside the rounded tile is taken away again.
            tile.resetTransform();
            const QRectF whole(QPointF(0, 0), QSizeF(tileSize_));
            QPainterPath rounded;
            rounded.addRoundedRect(whole, cornerRadius, cornerRadius);
            QPainterPath corners;
            corners.addRect(whole);
            // DestinationOut clears the layer wherever the corner shape is filled, leaving
            // transparent pixels outside the rounded tile.
            tile.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            tile.fillPath(corners.subtracted(rounded), Qt::black);
        }
    }
    painter.drawImage(tileRect().topLeft(), layer);
}

void QuickAccessCardView::paintBadge(QPainter& painter) {
    // Only called when `badge_` is set. The height is the text height rounded up plus 6. The width
    // is 7 of padding on each side, plus 14 for the icon and a 4 gap on videos. Example: a text
    // advance of 30.2 on a video gives 7+14+4+31+7 = 63.
    const QFont font = semibold(11);
    const QFontMetricsF metrics(font);
    const QString text = badgeText();
    const bool withIcon = badge_->kind == Badge::Kind::video;
    const qreal iconWidth = withIcon ? 14 : 0;
    const qreal iconGap = withIcon ? 4 : 0;
    const qreal height = std::ceil(metrics.height()) + 6;
    const qreal width = 7 + iconWidth + iconGap + std::ceil(metrics.horizontalAdvance(text)) + 7;
    const QRect tile = tileRect();
    // The capsule sits 8 points in from the tile's left and bottom edges.
    const QRectF box(tile.x() + 8, tile.y() + tile.height() - 8 - height, width, height);
    painter.fillPath(capsule(box), QColor(0, 0, 0, 153));
    qreal x = box.x() + 7;
    if (withIcon) {
        const qreal side = 11;
        drawQuickAccessSymbol(painter, QStringLiteral("video.fill"),
                              QRectF(x, box.center().y() - side / 2, iconWidth, side), Qt::white);
        x += iconWidth + iconGap;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, box.y(), box.right() - x, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void QuickAccessCardView::paintButtons(QPainter& painter) {
    // Dims the whole tile first so the buttons stand out from the thumbnail.
    painter.fillRect(tileRect(), QColor(0, 0, 0, 115));
    const QFont font = semibold(12);
    for (const ButtonInfo& info : allButtons()) {
        const bool accent = info.button == Button::copy;
        // Shows the pressed look only while the pointer is still over the pressed button, matching
        // the rule `mouseReleaseEvent` uses to trigger.
        const bool isPressed = pressed_ == info.button && hovered_ == info.button;
        const QRectF rect(info.rect);
        const QPainterPath shape = capsule(rect);
        painter.fillPath(shape, accent ? palette().color(QPalette::Highlight) : plainButton);
        if (isPressed) {
            painter.fillPath(shape, QColor(0, 0, 0, 46));
        } else if (hovered_ == info.button) {
            painter.fillPath(shape, QColor(255, 255, 255, 36));
        }
        painter.strokePath(capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5)),
                           QPen(QColor(255, 255, 255, accent ? 38 : 64), 1));
        const QColor label = withAlpha(Qt::white, isPressed ? 0.85 : 1);
        // Labelled buttons have no symbol and draw their title; round ones draw only the symbol,
        // 13 points square in the centre.
        if (info.symbol.isEmpty()) {
            painter.setFont(font);
            painter.setPen(label);
            painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, info.text);
        } else {
            const qreal side = 13;
            drawQuickAccessSymbol(
                painter, info.symbol,
                QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), label);
        }
    }
}

// Only called while `noteShown()` is true, so the model and its note are present. The checkmark
// and the text are centred together as one group.
void QuickAccessCardView::paintNote(QPainter& painter) {
    const QRect tile = tileRect();
    painter.fillRect(tile, QColor(0, 0, 0, 128));
    const QFont font = semibold(14);
    const QFontMetricsF metrics(font);
    const QString text = *model_->note();
    const int side = 17;
    const qreal gap = 6;
    const qreal width = side + gap + metrics.horizontalAdvance(text);
    const qreal ratio = devicePixelRatioF();
    // On whole device pixels, so the symbol stays sharp.
    const qreal left = std::round((tile.center().x() + 0.5 - width / 2) * ratio) / ratio;
    const qreal top = std::round((tile.center().y() + 0.5 - side / 2.0) * ratio) / ratio;
    painter.drawPixmap(
        QPointF(left, top),
        desktop::toastSymbol(QStringLiteral("checkmark.circle.fill"), Qt::white, side, ratio));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left + side + gap, tile.y(), tile.width(), tile.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace delivery

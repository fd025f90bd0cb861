/*
 * Shows an annotation document fitted into the widget, passes mouse, keys and menu commands to a
 * CanvasController, and hosts the inline field in which a text label is typed. Document signals
 * are merged into one queued refresh, which repaints the view and lets the controller sync text
 * editing. A paint fills the backdrop and then draws four things in order: the document from a
 * cached layer image with its drop shadow, the text field's frame, the selection or crop chrome,
 * and the Tab focus outline. The layer image is rebuilt only when the shown state, geometry, pixel
 * ratio or crop mode changes. The controller calls back through the CanvasHost methods to open,
 * lay out, close and refocus the text field.
 */
#include "editor/canvas/CanvasView.h"

#include "annotation/EditorDocument.h"
#include "annotation/Renderer.h"
#include "annotation/TextMetrics.h"
#include "editor/canvas/CanvasChrome.h"
#include "editor/canvas/CanvasTextField.h"
#include "editor/canvas/DisplaySources.h"
#include "platform/MainThread.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>
#include <cstring>

namespace editor {

using annotation::EditorDocument;
using annotation::Point;
using annotation::Rect;

namespace {

// Copies an annotation rectangle into Qt's type, component by component, with no rounding.
QRectF toQt(const Rect& r) {
    return QRectF(r.x(), r.y(), r.width(), r.height());
}

Point toPoint(const QPointF& p) {
    return Point{p.x(), p.y()};
}

// The canvas's own shadow: blur 14 (a Gaussian of deviation 7) and 3 down,
// in view points, black at 30 %.
constexpr double kShadowSigma = 7;
constexpr double kShadowOffset = 3;
constexpr double kShadowAlpha = 0.3;

} // namespace

// The controller is given both the document and this view, which it uses as its CanvasHost. The
// display sources wrap the document's sources, and paintDocument asks them for images at the scale
// it is drawing.
CanvasView::CanvasView(EditorDocument& document, QWidget* parent)
    : QWidget(parent)
    , document_(document)
    , controller_(document, *this)
    , display_(std::make_unique<DisplaySources>(document.sources())) {
    // Without mouse tracking, moves with no button held would not arrive, and the hover cursor
    // from cursorAt would never change.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole exposed rectangle itself, so Qt need not erase the widget before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Any change that the canvas shows comes back as one refresh.
    connect(&document_, &EditorDocument::stateChanged, this, &CanvasView::scheduleRefresh);
    connect(&document_, &EditorDocument::selectedIDChanged, this, &CanvasView::scheduleRefresh);
    connect(&document_, &EditorDocument::toolChanged, this, &CanvasView::scheduleRefresh);
    connect(&document_, &EditorDocument::cropDraftChanged, this, &CanvasView::scheduleRefresh);
    connect(&document_, &EditorDocument::editingTextIDChanged, this, &CanvasView::scheduleRefresh);
}

CanvasView::~CanvasView() = default;

CanvasGeometry CanvasView::geometry() const {
    return CanvasGeometry::of(document_, viewSize());
}

void CanvasView::setOnCopyImage(std::function<void()> copy) {
    controller_.setOnCopyImage(std::move(copy));
}

// Picks a neutral grey that is darker or lighter than the window. For example, a window lightness
// of 0.2 is below 0.5 and gives grey 0.115; a lightness of 0.8 gives grey 0.9.
QColor CanvasView::backdropColor(const QColor& windowColor) {
    const float level = windowColor.lightnessF() < 0.5f ? 0.115f : 0.9f;
    return QColor::fromRgbF(level, level, level, 1);
}

// ---- refresh --------------------------------------------------------------

void CanvasView::scheduleRefresh() {
    // Merges refreshes: once one is queued, later signals do nothing until it runs. Five document
    // signals raised in one event-loop pass therefore produce a single refresh.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // Queued, so the refresh runs after the current change has finished and after any further
    // signals it raises.
    QMetaObject::invokeMethod(this, &CanvasView::refreshFromDocument, Qt::QueuedConnection);
}

void CanvasView::refreshFromDocument() {
    platform::assertMainThread();
    // The flag is cleared before the work, so a signal raised while syncing text editing queues a
    // new refresh instead of being lost.
    refreshPending_ = false;
    update();
    controller_.syncTextEditing();
}

// ---- painting ---------------------------------------------------------------

void CanvasView::paintEvent(QPaintEvent* event) {
    platform::assertMainThread();
    QPainter painter(this);
    // Required by WA_OpaquePaintEvent: every pixel of the exposed area must be painted here.
    painter.fillRect(event->rect(), backdropColor(palette().color(QPalette::Window)));
    const CanvasGeometry g = geometry();
    paintDocument(painter, g);
    paintTextFieldFrame(painter, g);

    const QColor accent = palette().color(QPalette::Highlight);
    // Crop chrome needs both the crop tool and a draft. Selection chrome is left out while a text
    // is being edited, because the field stands in its place.
    if (document_.tool() == annotation::Tool::crop && document_.cropDraft()) {
        chrome::drawCropChrome(painter, *document_.cropDraft(), g, accent,
                               document_.sources().scale());
    } else if (!document_.editingTextID()) {
        if (const std::optional<annotation::Annotation> selected = document_.selectedAnnotation()) {
            chrome::drawSelectionChrome(painter, *selected, g, accent);
        }
    }
    // The rectangle is inset by one point so the 2-point pen stays inside the widget.
    if (tabbedTo_ && hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void CanvasView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Only a Tab shows the outline: the canvas holds the keyboard from the
    // start, and a click shows by itself where it went.
    const bool tabbed =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Repaints only when the outline state changes. A click after a Tab clears the outline.
    if (tabbed != tabbedTo_) {
        tabbedTo_ = tabbed;
        update();
    }
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (tabbedTo_) {
        tabbedTo_ = false;
        update();
    }
}

// Renders the document into the layer image in device pixels, then draws the shadow and the layer
// at a 1:1 scale. Work is limited to the part of the canvas that lies inside the view.
void CanvasView::paintDocument(QPainter& painter, const CanvasGeometry& g) {
    const QRectF shown = toQt(g.canvasRect());
    // The comparisons are written as positive tests, so a NaN size fails them and drawing stops.
    if (!(shown.width() > 0 && shown.height() > 0) || !std::isfinite(shown.width()) ||
        !std::isfinite(shown.height())) {
        return;
    }
    const double dpr = devicePixelRatioF();
    // The canvas in device pixels. For example, a canvas at (10.5, 20) sized 100×50 at pixel ratio
    // 2 becomes (21, 40) sized 200×100.
    const QRectF device(shown.topLeft() * dpr, shown.size() * dpr);
    // Clipped to the widget, so a zoomed picture larger than the view never gets a layer larger
    // than the view.
    const QRect box = device.toAlignedRect().intersected(QRect(QPoint(0, 0), size() * dpr));
    if (box.isEmpty()) {
        return;
    }
    const annotation::EditorState& state = document_.state();
    const std::optional<QUuid> leaveOut = document_.editingTextID();
    const bool editingCrop = document_.tool() == annotation::Tool::crop;
    // This copy, without the mark being typed, is used only to compare and to store. The renderer
    // receives the full state with leaveOut instead.
    annotation::EditorState shownState = state;
    if (leaveOut) {
        std::erase_if(shownState.annotations,
                      [&](const annotation::Annotation& a) { return a.id == *leaveOut; });
    }
    // What is drawn decides whether the kept layer still shows it.
    const bool same = layer_.valid && layer_.box == box && layer_.dpr == dpr &&
                      layer_.scale == g.scale && layer_.origin == g.origin &&
                      layer_.editingCrop == editingCrop && layer_.leaveOut == leaveOut &&
                      layer_.state == shownState;
    // Fetched even when the layer is reused, because the opacity test below needs the sources.
    annotation::ImageSources& sources = display_->at(g.scale * dpr);
    if (!same) {
        // The image is reallocated only when its size changes; otherwise its pixels are cleared
        // and reused.
        if (layer_.image.size() != box.size()) {
            layer_.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        }
        // Allocation can fail for a very large box. The layer is marked invalid so the next paint
        // tries again.
        if (layer_.image.isNull()) {
            layer_.valid = false;
            return;
        }
        // A pixel ratio of 1 keeps the image addressed in device pixels, matching the drawing at
        // 1/dpr scale below.
        layer_.image.setDevicePixelRatio(1);
        layer_.image.fill(Qt::transparent);
        {
            QPainter lp(&layer_.image);
            lp.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                              QPainter::TextAntialiasing);
            // Maps a canvas point p to (p·scale + origin)·dpr − box. For example, p = (10, 10),
            // scale 0.5, origin (20, 30), dpr 2 and box at (40, 60) give view (25, 35), device
            // (50, 70), and layer (10, 10).
            lp.translate(-box.x(), -box.y());
            lp.scale(dpr, dpr);
            lp.translate(g.origin.x, g.origin.y);
            lp.scale(g.scale, g.scale);
            annotation::renderer::drawDocument(lp, state, sources, g.layout, leaveOut);
        }
        layer_.box = box;
        layer_.dpr = dpr;
        layer_.scale = g.scale;
        layer_.origin = g.origin;
        layer_.editingCrop = editingCrop;
        layer_.leaveOut = leaveOut;
        layer_.state = std::move(shownState);
        // A cached shadow was built from the old pixels, so it is dropped whenever the layer is
        // redrawn.
        layer_.shadow.reset();
        layer_.valid = true;
    }

    // The whole picture casts one shadow, down the screen. An opaque picture
    // casts that of its rectangle, which is kept; any other that of what its
    // layer covers.
    const std::optional<annotation::BackgroundSettings>& background = g.layout.background;
    // Opaque means the sources are opaque and the background is absent, not a solid colour, or a
    // fully opaque solid. The shadow of such a picture is that of its rectangle.
    const bool opaque = sources.isOpaque() && (!background || !background->fill.asSolid() ||
                                               background->fill.asSolid()->alpha >= 1);
    // The shadow is specified in view points and converted to device pixels. At dpr 2, sigma is 14
    // and the offset is 6.
    const double sigma = kShadowSigma * dpr;
    const double offset = kShadowOffset * dpr;
    painter.save();
    if (opaque) {
        // A picture larger than the view casts, within the view, the shadow
        // of its part near the view: beyond three deviations a Gaussian
        // adds nothing.
        const double reach = 3 * sigma + offset + 2;
        const QRectF cast = device.intersected(
            QRectF(QPointF(0, 0), QSizeF(size()) * dpr).adjusted(-reach, -reach, reach, reach));
        // The fractional part of cast's origin is passed to rectShadow, so the blurred edge lines
        // up with a sub-pixel canvas edge. For example, x = 20.25 gives a whole-pixel part of 20
        // and a fraction of 0.25.
        const QPointF whole(std::floor(cast.x()), std::floor(cast.y()));
        const DropShadow& shadow =
            rectShadow(cast.size(), cast.topLeft() - whole, sigma, kShadowAlpha);
        const QRectF target = shadow.target.translated(cast.topLeft() + QPointF(0, offset));
        // Under the picture the shadow is hidden: draw only around it.
        QRegion around(target.toAlignedRect());
        // Only pixels fully covered by the picture are cut out; antialiased edge pixels keep the
        // shadow beneath them. QRect corners are inclusive, hence the −1. For example,
        // 20.25…120.75 gives 21…119.
        const QRect inner(QPoint(static_cast<int>(std::ceil(cast.left())),
                                 static_cast<int>(std::ceil(cast.top()))),
                          QPoint(static_cast<int>(std::floor(cast.right())) - 1,
                                 static_cast<int>(std::floor(cast.bottom())) - 1));
        around -= QRegion(inner);
        // From here on the painter works in device pixels, like target and the clip region.
        painter.scale(1 / dpr, 1 / dpr);
        painter.setClipRegion(around);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shadow.image);
    } else {
        // The shadow follows the layer's alpha and is computed only once per layer rebuild.
        if (!layer_.shadow) {
            layer_.shadow = dropShadow(layer_.image, sigma, kShadowAlpha);
        }
        const QRectF target = layer_.shadow->target.translated(box.topLeft() + QPointF(0, offset));
        painter.scale(1 / dpr, 1 / dpr);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, layer_.shadow->image);
    }
    painter.restore();

    painter.save();
    painter.scale(1 / dpr, 1 / dpr);
    // The layer goes on top of its shadow, one image pixel to one device pixel.
    painter.drawImage(box.topLeft(), layer_.image);
    painter.restore();
}

// Draws behind the text field, whose base is transparent (see layoutTextField). A filled label
// shows its own fill; any other label shows a translucent highlight outline.
void CanvasView::paintTextFieldFrame(QPainter& painter, const CanvasGeometry& g) {
    if (!field_ || !document_.editingTextID()) {
        return;
    }
    const std::optional<annotation::Annotation> mark =
        document_.annotation(*document_.editingTextID());
    if (!mark || !mark->shape.textLabel()) {
        return;
    }
    const TextFieldLayout field = textFieldLayout(*mark, g);
    const QRectF frame = QRectF(field_->geometry());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (field.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(field.fillColor);
        painter.drawRoundedRect(frame, field.cornerRadius, field.cornerRadius);
    } else {
        QColor border = palette().color(QPalette::Highlight);
        border.setAlphaF(0.7f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1-pixel pen on whole pixels inside the field's rectangle.
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), field.cornerRadius,
                                field.cornerRadius);
    }
    painter.restore();
}

// ---- the text field (CanvasHost) --------------------------------------------

annotation::Size CanvasView::viewSize() const {
    return annotation::Size{static_cast<double>(width()), static_cast<double>(height())};
}

// The field is a child of the view, and field_ is a QPointer, so field_ becomes null if the field
// is destroyed. It is laid out before it is shown so it appears over the label at once. Selecting
// all means the first keystroke replaces the text.
void CanvasView::openTextField(const QString& text) {
    auto* field = new CanvasTextField(this);
    field->setPlainText(text);
    field_ = field;
    connect(field, &QPlainTextEdit::textChanged, this,
            [this, field] { controller_.textChanged(field->text()); });
    connect(field, &CanvasTextField::escapePressed, this,
            [this] { controller_.commitTextEditing(); });
    layoutTextField();
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

// field_ is cleared first so paint and layout stop using the field. Disconnecting stops further
// text or Escape signals from reaching the controller.
void CanvasView::closeTextField() {
    CanvasTextField* field = field_;
    field_ = nullptr;
    if (field != nullptr) {
        field->disconnect(this);
        field->hide();
        // The field may be in the middle of handling the key that ended it.
        field->deleteLater();
    }
}

// Matches the field's font, colour, insets and frame to the label as drawn at the current
// geometry. It runs on open and on every resize.
void CanvasView::layoutTextField() {
    if (!field_ || !document_.editingTextID()) {
        return;
    }
    const std::optional<annotation::Annotation> mark =
        document_.annotation(*document_.editingTextID());
    if (!mark || !mark->shape.textLabel()) {
        return;
    }
    const TextFieldLayout layout = textFieldLayout(*mark, geometry());
    // The renderer's label font at the view's size of it.
    const QFont font = annotation::textMetrics::labelFont(layout.fontPixelSize, field_);
    if (field_->font() != font) {
        field_->setFont(font);
    }
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, layout.textColor);
    // A transparent base lets the frame painted by paintTextFieldFrame show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    field_->setInsets(layout.insetX, layout.insetY);
    const QRectF frame = toQt(layout.frame);
    // The position is rounded and the size rounded up, with at least 1 pixel. For example, a frame
    // at (10.4, 20.6) sized 30.2×0.3 is placed at (10, 21) sized 31×1.
    const QRect placed(QPoint(static_cast<int>(std::lround(frame.left())),
                              static_cast<int>(std::lround(frame.top()))),
                       QSize(std::max(1, static_cast<int>(std::ceil(frame.width()))),
                             std::max(1, static_cast<int>(std::ceil(frame.height())))));
    // Setting an unchanged geometry is skipped, which avoids extra resize and move events.
    if (field_->geometry() != placed) {
        field_->setGeometry(placed);
    }
    // Scrolls back to the start, so the text lines up with the frame laid over the label.
    field_->horizontalScrollBar()->setValue(0);
    field_->verticalScrollBar()->setValue(0);
}

void CanvasView::focusCanvas() {
    setFocus(Qt::OtherFocusReason);
}

// ---- events -------------------------------------------------------------------

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTextField();
    update();
}

void CanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An open text field keeps the keyboard; otherwise the canvas takes it as soon as it is shown.
    if (!field_) {
        setFocus(Qt::OtherFocusReason);
    }
}

// Only the left button reaches the controller; other buttons get QWidget's default handling. A
// press changes the cursor only when the controller returns one.
void CanvasView::press(QMouseEvent* event, int clickCount) {
    platform::assertMainThread();
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const PointerInput input{toPoint(event->position()),
                             event->modifiers().testFlag(Qt::ShiftModifier), clickCount};
    if (const std::optional<CanvasCursor> cursor = controller_.mouseDown(input)) {
        showCursor(*cursor);
    }
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    press(event, 1);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends press, release, double click, release: the double click is
    // the second press.
    press(event, 2);
}

// While the left button is held, moves are drags and the cursor is left alone. Otherwise the hover
// cursor follows the controller's answer for the point.
void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    platform::assertMainThread();
    const Point v = toPoint(event->position());
    if (event->buttons().testFlag(Qt::LeftButton)) {
        controller_.mouseDragged(
            PointerInput{v, event->modifiers().testFlag(Qt::ShiftModifier), 1});
        return;
    }
    showCursor(controller_.cursorAt(v));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    platform::assertMainThread();
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A release always ends with the cursor the controller returns.
    showCursor(controller_.mouseUp(PointerInput{
        toPoint(event->position()), event->modifiers().testFlag(Qt::ShiftModifier), 1}));
}

void CanvasView::showCursor(CanvasCursor cursor) {
    switch (cursor) {
    case CanvasCursor::arrow:
        setCursor(Qt::ArrowCursor);
        break;
    case CanvasCursor::crosshair:
        setCursor(Qt::CrossCursor);
        break;
    case CanvasCursor::openHand:
        setCursor(Qt::OpenHandCursor);
        break;
    case CanvasCursor::closedHand:
        setCursor(Qt::ClosedHandCursor);
        break;
    case CanvasCursor::iBeam:
        setCursor(Qt::IBeamCursor);
        break;
    }
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    platform::assertMainThread();
    // Keys the controller does not use go to QWidget's default, which ignores them so they pass up
    // to the parent.
    if (controller_.keyPress(KeyInput{event->key(), event->modifiers(), event->text()})) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- commands -------------------------------------------------------------------

void CanvasView::undo() {
    controller_.perform(CanvasCommand::undo);
}
void CanvasView::redo() {
    controller_.perform(CanvasCommand::redo);
}
void CanvasView::copy() {
    controller_.perform(CanvasCommand::copy);
}
void CanvasView::deleteSelection() {
    controller_.perform(CanvasCommand::deleteSelection);
}

// Compares the slot signature as text. Copy and any unknown slot are always enabled.
bool CanvasView::validateCommand(const QByteArray& slot) const {
    if (slot == "undo()") {
        return controller_.isEnabled(CanvasCommand::undo);
    }
    if (slot == "redo()") {
        return controller_.isEnabled(CanvasCommand::redo);
    }
    if (slot == "deleteSelection()") {
        return controller_.isEnabled(CanvasCommand::deleteSelection);
    }
    return true;
}

} // namespace editor

/*
 * Builds the editor's bottom bar as one row: the current mode's controls in front, then a flexible
 * spacer, a label with the output size in pixels, a drag handle and the Pin, Share, Copy and Save
 * buttons. Each button click is passed on as one of the bar's own signals. The document's
 * toolChanged swaps the front controls between crop and style controls, and its stateChanged
 * rewrites the size text. FittingLabel leaves its text unpainted whenever the label is narrower
 * than the text needs, so a squeezed bar shows a blank rather than clipped text.
 */
#include "editor/views/EditorBottomBar.h"

#include "annotation/CanvasLayout.h"
#include "annotation/EditorDocument.h"
#include "editor/views/Controls.h"
#include "editor/views/CropControls.h"
#include "editor/views/DragHandle.h"
#include "editor/views/StyleControls.h"
#include "editor/views/ViewKit.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace editor {

using annotation::CanvasLayout;
using annotation::EditorDocument;
using annotation::Tool;

// ---- FittingLabel ---------------------------------------------------------

FittingLabel::FittingLabel(QWidget* parent) : QLabel(parent) {
    // A Preferred policy lets the layout shrink the label below its size hint; paintEvent then
    // leaves it blank.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool FittingLabel::fits() const {
    // True only when the current width holds the whole text; a 90-point label whose text wants 110
    // points does not fit.
    return width() >= sizeHint().width();
}

void FittingLabel::paintEvent(QPaintEvent* event) {
    if (fits()) {
        QLabel::paintEvent(event);
    }
}

// ---- EditorBottomBar ------------------------------------------------------

EditorBottomBar::EditorBottomBar(EditorDocument& document, annotation::CustomColors& custom,
                                 QWidget* parent)
    : QWidget(parent), document_(document), custom_(custom) {
    setFixedHeight(barHeight);
    // The background is filled opaquely in paintEvent instead.
    setAutoFillBackground(false);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 0, 14, 0);
    row_->setSpacing(14);

    // The mode's controls go in front of this flexible space, which keeps
    // at least 12 points.
    row_->addSpacerItem(
        new QSpacerItem(12, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    // Sits right after the spacer, so it is pushed against the drag handle and right-aligned
    // there.
    sizeLabel_ = new FittingLabel(this);
    sizeLabel_->setFont(scaledFont(font(), 0.92));
    QPalette quiet = sizeLabel_->palette();
    quiet.setColor(QPalette::WindowText, secondaryText(quiet));
    sizeLabel_->setPalette(quiet);
    sizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row_->addWidget(sizeLabel_);

    handle_ = new DragHandle(this);
    row_->addWidget(handle_, 0, Qt::AlignVCenter);

    pin_ = new QPushButton(this);
    pin_->setToolTip(tr("Pin to Screen"));
    pin_->setAccessibleName(tr("Pin to Screen"));
    share_ = new QPushButton(this);
    //: Button that opens the share menu for the capture
    share_->setToolTip(tr("Share"));
    share_->setAccessibleName(share_->toolTip());
    //: Button that copies the image to the clipboard
    copy_ = new QPushButton(tr("Copy"), this);
    copy_->setToolTip(tr("Copy to Clipboard (Ctrl+C)"));
    //: Button that saves the image
    save_ = new ProminentButton(tr("Save"), this);
    save_->setToolTip(tr("Save (Ctrl+S). Save As… is Ctrl+Shift+S."));
    // With auto-default off, Enter presses none of the buttons; with TabFocus, they take the focus
    // from Tab but not from a click.
    for (QPushButton* button : {pin_, share_, copy_, save_}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        row_->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Needs pin_ and share_ to exist; it runs again on every palette change.
    refreshIcons();

    connect(pin_, &QPushButton::clicked, this, [this] {
        platform::assertMainThread();
        Q_EMIT pinRequested();
    });
    connect(share_, &QPushButton::clicked, this, [this] {
        platform::assertMainThread();
        // The Share button itself travels with the signal.
        Q_EMIT shareRequested(share_);
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        platform::assertMainThread();
        Q_EMIT copyRequested();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        platform::assertMainThread();
        Q_EMIT saveRequested();
    });

    connect(&document_, &EditorDocument::toolChanged, this, &EditorBottomBar::showModeControls);
    connect(&document_, &EditorDocument::stateChanged, this, &EditorBottomBar::refreshSize);
    // Run once directly, so the bar has controls and size text before the document sends any
    // signal.
    showModeControls();
    refreshSize();
}

// Lays out the canvas, then turns its point size into pixels by the sources' scale, rounding half
// away from zero; a 400.25 × 300 point canvas at scale 2 gives "801 × 600 px".
QString EditorBottomBar::outputSizeText(EditorDocument& document) {
    const double scale = document.sources().scale();
    const CanvasLayout layout = CanvasLayout::make(document.state(), document.imageSize(), false);
    const auto pixels = [scale](double points) {
        return QString::number(static_cast<qint64>(annotation::roundHalfAway(points * scale)));
    };
    return QStringLiteral("%1 × %2 px")
        .arg(pixels(layout.canvasSize.width), pixels(layout.canvasSize.height));
}

void EditorBottomBar::setDragItemProvider(std::function<QMimeData*()> provider) {
    handle_->setItemProvider(std::move(provider));
}

void EditorBottomBar::setCanvasHasFocus(std::function<bool()> canvasHasFocus) {
    // Kept so that crop controls built later by showModeControls get it as well.
    canvasHasFocus_ = std::move(canvasHasFocus);
    if (crop_) {
        crop_->setCanvasHasFocus(canvasHasFocus_);
    }
}

void EditorBottomBar::showModeControls() {
    const bool cropping = document_.tool() == Tool::crop;
    // Returns when the shown controls already match the tool: crop controls while cropping, style
    // controls otherwise. On the first call neither exists, and the second test lets it build
    // them.
    if (cropping == (crop_ != nullptr) && (crop_ || style_)) {
        return;
    }
    // The old controls may be the sender of what brought us here (Crop,
    // Cancel): they go once their event is over.
    for (QWidget* old : {static_cast<QWidget*>(crop_), static_cast<QWidget*>(style_)}) {
        if (old) {
            row_->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    crop_ = nullptr;
    style_ = nullptr;
    QWidget* controls = nullptr;
    if (cropping) {
        crop_ = new CropControls(document_, this);
        crop_->setCanvasHasFocus(canvasHasFocus_);
        controls = crop_;
    } else {
        style_ = new StyleControls(document_, custom_, this);
        controls = style_;
    }
    // Index 0 puts the controls ahead of the spacer, at the row's left end.
    row_->insertWidget(0, controls, 0, Qt::AlignVCenter);
    controls->show();
    // Made after the buttons, the controls would come after Save in the Tab
    // order; they come first, as they stand in the row. Qt orders only
    // widgets that take the focus, so the buttons follow the controls' last.
    QWidget* previous = nullptr;
    // Walks the focus chain through the new controls' descendants and keeps the last one that
    // accepts focus.
    for (QWidget* next = controls->nextInFocusChain(); controls->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() != Qt::NoFocus) {
            previous = next;
        }
    }
    // With no focusable descendant, the buttons keep their existing Tab order.
    if (previous == nullptr) {
        return;
    }
    // Chains the buttons in row order after that last control.
    for (QPushButton* button : {pin_, share_, copy_, save_}) {
        setTabOrder(previous, button);
        previous = button;
    }
}

void EditorBottomBar::refreshSize() {
    sizeLabel_->setText(outputSizeText(document_));
}

void EditorBottomBar::refreshIcons() {
    const QColor ink = palette().color(QPalette::ButtonText);
    pin_->setIcon(symbolIcon(editorSymbol(QStringLiteral("pin")), QSize(16, 16), ink));
    share_->setIcon(symbolIcon(editorSymbol(QStringLiteral("share")), QSize(16, 16), ink));
}

void EditorBottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void EditorBottomBar::changeEvent(QEvent* event) {
    // The icons are tinted with the palette's button text colour, so a palette change redraws
    // them.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
    }
    QWidget::changeEvent(event);
}

CropControls* EditorBottomBar::cropControls() const {
    return crop_;
}

StyleControls* EditorBottomBar::styleControls() const {
    return style_;
}

} // namespace editor

/*
 * Builds the style row for annotation tools: a round colour swatch, a size picker, a shadow check
 * box and a text-style picker, each writing straight to the EditorDocument. Every document signal
 * in the list calls refresh, which reads all values back, shows the text-style picker only for
 * text, and disables and dims the row when the tool or selection takes no style. The swatch
 * toggles a colour popover; a custom-colour request from it closes the popover and opens Qt's
 * colour dialog, whose live picks go to the document. An event filter on the dialog's children
 * groups each left-button drag into one document change.
 */
#include "editor/views/StyleControls.h"

#include "annotation/CustomColors.h"
#include "annotation/EditorDocument.h"
#include "editor/views/ColorPalette.h"
#include "editor/views/Controls.h"
#include "editor/views/ViewKit.h"
#include "platform/MainThread.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace editor {

using annotation::Annotation;
using annotation::EditorDocument;
using annotation::ShapeKind;
using annotation::TextStyle;
using annotation::Tool;
using app::RGBA;

// ---- ColorButton ----------------------------------------------------------

ColorButton::ColorButton(QWidget* parent) : QAbstractButton(parent) {
    // The swatch never resizes; its size is fixed at the hint.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

void ColorButton::setColor(const QColor& colour) {
    // An equal colour skips the repaint.
    if (colour == colour_) {
        return;
    }
    colour_ = colour;
    update();
}

void ColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(circle);
    // Focused, the ring is 2 wide in the accent colour; otherwise it is 1 wide in the text colour
    // at 25 % alpha. Inset by half its width, the stroke stays inside the widget.
    const qreal edge = hasFocus() ? 2 : 1;
    const QColor line = hasFocus() ? accentColor(palette())
                                   : withAlpha(palette().color(QPalette::WindowText), 0.25);
    painter.setPen(QPen(line, edge));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
    // A translucent black disc darkens the swatch while it is pressed.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(circle);
    }
}

// ---- StyleControls --------------------------------------------------------

StyleControls::StyleControls(EditorDocument& document, annotation::CustomColors& custom,
                             QWidget* parent)
    : QWidget(parent), document_(document), custom_(custom) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The widget takes exactly its contents' size, so hiding the text-style picker shrinks it.
    row->setSizeConstraint(QLayout::SetFixedSize);

    colorButton_ = new ColorButton(this);
    colorButton_->setToolTip(tr("Color"));
    colorButton_->setAccessibleName(tr("Color"));
    row->addWidget(colorButton_, 0, Qt::AlignVCenter);
    connect(colorButton_, &QAbstractButton::clicked, this, &StyleControls::toggleColors);

    std::vector<SegmentedControl::Segment> sizes;
    // The handler below indexes sizeSteps with the segment index, so the labels must run in the
    // same order as the steps.
    for (const char* label : sizeStepLabels) {
        sizes.push_back({QString::fromLatin1(label), QString(), QString::fromLatin1(label)});
    }
    sizePicker_ = new SegmentedControl(std::move(sizes), this);
    sizePicker_->setAccessibleName(tr("Size"));
    //: Annotation size picker (stroke width and text size)
    sizePicker_->setToolTip(tr("Size"));
    row->addWidget(sizePicker_, 0, Qt::AlignVCenter);
    connect(sizePicker_, &SegmentedControl::activated, this, [this](int index) {
        platform::assertMainThread();
        document_.setSize(sizeSteps[static_cast<std::size_t>(index)]);
    });

    shadowBox_ = new QCheckBox(tr("Shadow"), this);
    shadowBox_->setFocusPolicy(Qt::TabFocus);
    shadowBox_->setToolTip(tr("Drop shadow under annotations"));
    row->addWidget(shadowBox_, 0, Qt::AlignVCenter);
    // clicked is sent only for user clicks, not by refresh's setChecked, so reading back never
    // writes to the document.
    connect(shadowBox_, &QCheckBox::clicked, this, [this](bool checked) {
        platform::assertMainThread();
        document_.setShadow(checked);
    });

    textStylePicker_ = new SegmentedControl(
        {{QString(), editorSymbol(QStringLiteral("text-plain")), tr("Plain")},
         {QString(), editorSymbol(QStringLiteral("text-filled")), tr("Filled")}},
        this);
    textStylePicker_->setAccessibleName(tr("Text Style"));
    textStylePicker_->setToolTip(tr("Text style: plain or on a filled label"));
    row->addWidget(textStylePicker_, 0, Qt::AlignVCenter);
    connect(textStylePicker_, &SegmentedControl::activated, this, [this](int index) {
        platform::assertMainThread();
        // Index 0 is plain and any other is filled, the same mapping refresh uses in reverse.
        document_.setTextStyle(index == 0 ? TextStyle::plain : TextStyle::filled);
    });

    // Every listed signal runs the same full refresh, including selection and tool changes that
    // alter applicability.
    for (auto signal : {&EditorDocument::colorChanged, &EditorDocument::sizeChanged,
                        &EditorDocument::shadowChanged, &EditorDocument::textStyleChanged,
                        &EditorDocument::toolChanged, &EditorDocument::selectedIDChanged,
                        &EditorDocument::stateChanged}) {
        connect(&document_, signal, this, &StyleControls::refresh);
    }
    refresh();
}

StyleControls::~StyleControls() {
    // Ends a dialog drag's change if one is still open, so the document is not left inside an open
    // change.
    closeDialogChange();
}

// Returns the index of the nearest step. Because the test is strict, a size exactly halfway
// between two steps picks the lower index.
int StyleControls::sizeIndex(double size) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < sizeSteps.size(); ++i) {
        if (std::abs(sizeSteps[i] - size) < std::abs(sizeSteps[best] - size)) {
            best = i;
        }
    }
    return static_cast<int>(best);
}

// A selection decides first: a selected pixelate, blur or spotlight takes no style. Without a
// selection, the crop, pixelate, blur and spotlight tools take none.
bool StyleControls::isStyleApplicable(const EditorDocument& document) {
    if (const std::optional<Annotation> selected = document.selectedAnnotation()) {
        const ShapeKind kind = selected->shape.kind();
        return kind != ShapeKind::pixelate && kind != ShapeKind::blur &&
               kind != ShapeKind::spotlight;
    }
    switch (document.tool()) {
    case Tool::crop:
    case Tool::pixelate:
    case Tool::blur:
    case Tool::spotlight:
        return false;
    default:
        return true;
    }
}

// True for a selected text annotation, and also whenever the text tool is active, whatever is
// selected.
bool StyleControls::showsTextStyle(const EditorDocument& document) {
    const std::optional<Annotation> selected = document.selectedAnnotation();
    if (selected && selected->shape.kind() == ShapeKind::text) {
        return true;
    }
    return document.tool() == Tool::text;
}

void StyleControls::refresh() {
    const RGBA c = document_.color();
    colorButton_->setColor(c.toColor());
    // Maps the size to the nearest step, so a size between steps still highlights one segment.
    sizePicker_->setCurrentIndex(sizeIndex(document_.size()));
    shadowBox_->setChecked(document_.shadow());
    textStylePicker_->setCurrentIndex(document_.textStyle() == TextStyle::plain ? 0 : 1);
    textStylePicker_->setVisible(showsTextStyle(document_));
    const bool applicable = isStyleApplicable(document_);
    setEnabled(applicable);
    // A disabled row also drops to 40 % opacity.
    setOpacity(this, applicable ? 1.0 : 0.4);
}

void StyleControls::toggleColors() {
    platform::assertMainThread();
    // A second click on the swatch closes the open popover instead of opening another one.
    if (popover_) {
        popover_->close();
        return;
    }
    popover_ = new ColorPopover(document_, custom_, this);
    // Whatever way the popover goes, it is deleted later and forgotten, so the next click builds a
    // new one.
    connect(popover_, &ColorPopover::dismissed, this, [this] {
        if (popover_) {
            popover_->deleteLater();
            popover_ = nullptr;
        }
    });
    // The popover is closed before the dialog opens, so the two are never shown together.
    connect(popover_->colorPalette(), &ColorPalette::customRequested, this, [this] {
        if (popover_) {
            popover_->close();
        }
        openCustomColorDialog();
    });
    popover_->popUp(colorButton_);
}

void StyleControls::openCustomColorDialog() {
    platform::assertMainThread();
    // There is only one dialog at a time; asking again brings the open one forward.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // This is the colour that Cancel restores.
    const RGBA before = document_.color();
    auto* dialog = new QColorDialog(this);
    dialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own chooser, which reports every colour as it is picked.
    dialog->setOptions(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(tr("Annotation Color"));
    // Only red, green and blue are handed to the dialog; alpha is left out.
    dialog->setCurrentColor(QColor::fromRgbF(static_cast<float>(before.red),
                                             static_cast<float>(before.green),
                                             static_cast<float>(before.blue)));
    // Shared by the two lambdas; it holds the last colour the dialog wrote, and stays empty if
    // nothing was picked.
    auto lastSet = std::make_shared<std::optional<RGBA>>();
    connect(dialog, &QColorDialog::currentColorChanged, this, [this, lastSet](const QColor& c) {
        platform::assertMainThread();
        const RGBA colour = RGBA::fromColor(c);
        *lastSet = colour;
        document_.setColor(colour);
    });
    // Cancel takes back what the chooser set, unless the colour changed
    // elsewhere since.
    connect(dialog, &QDialog::rejected, this, [this, before, lastSet] {
        closeDialogChange();
        // If the dialog last set red and the document is still red, Cancel restores before. If
        // something else has since set blue, Cancel leaves blue.
        if (*lastSet && document_.color() == **lastSet) {
            document_.setColor(before);
        }
    });
    // finished follows both accept and reject; closeDialogChange only acts while its flag is set,
    // so the second call does nothing.
    connect(dialog, &QDialog::finished, this, [this] { closeDialogChange(); });
    // The filter covers only children that exist at this point.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    dialog->show();
}

bool StyleControls::eventFilter(QObject* watched, QEvent* event) {
    // A drag across the chooser's colour field reports many colours: they
    // make one undo step together.
    if (dialog_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !document_.isChangeOpen()) {
        // A change is opened only when none is open, and the flag records that this class opened
        // it, so a change begun elsewhere is never ended here.
        document_.beginChange();
        dialogChangeOpen_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        closeDialogChange();
    }
    // Events are watched and passed on, never consumed.
    return QWidget::eventFilter(watched, event);
}

void StyleControls::closeDialogChange() {
    // Ends only a change that eventFilter began, and clears the flag first so the end happens
    // once.
    if (dialogChangeOpen_) {
        dialogChangeOpen_ = false;
        document_.endChange();
    }
}

bool StyleControls::showsColors() const {
    return popover_ != nullptr;
}

ColorPopover* StyleControls::popover() const {
    return popover_;
}

} // namespace editor

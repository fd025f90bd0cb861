/*
 * Edits the document's background settings from a side panel: an on/off switch, a grid of fill
 * swatches, padding and corner-radius sliders, a shadow box and an aspect-ratio choice. Every
 * control writes through write(), which copies the document's state, changes its background and
 * sets it back inside one change, unless a change is already open. A slider drag opens one change
 * on press and closes it on release, or when the panel is destroyed. The document's stateChanged
 * signal runs refresh(), which sets each control from the state with the sliders' signals blocked,
 * so showing a value never writes it back.
 */
#include "editor/views/BackgroundPanel.h"

#include "annotation/EditorDocument.h"
#include "desktop/DigitFont.h"
#include "desktop/WheelScrollsPast.h"
#include "editor/views/Controls.h"
#include "editor/views/ViewKit.h"
#include "platform/MainThread.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace editor {

using annotation::BackgroundAspect;
using annotation::BackgroundFill;
using annotation::BackgroundSettings;
using annotation::EditorDocument;
using annotation::EditorState;
using annotation::GradientPreset;
using app::RGBA;

namespace {

constexpr int kSwatchWidth = 48;
constexpr int kSwatchHeight = 34;
constexpr int kRing = 3; // the selection ring lies this far outside a swatch
constexpr int kGap = 8;
constexpr int kColumns = 4;
// The width counts both outer rings: 4 × 48 + 3 × 8 + 2 × 3 = 222. That is also what four 54-point
// swatch widgets with the grid's 2-point spacing add up to (216 + 6).
constexpr int kGridWidth = kColumns * kSwatchWidth + (kColumns - 1) * kGap + 2 * kRing;
constexpr int kMargin = 16;

// Rows other than the fill grid keep the panel's margin; the grid reaches
// into it by the width of its rings.
QWidget* inset(QWidget* widget, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(kRing, 0, kRing, 0);
    layout->addWidget(widget);
    return box;
}

} // namespace

// ---- FillSwatch -----------------------------------------------------------

FillSwatch::FillSwatch(BackgroundFill fill, QWidget* parent)
    : QAbstractButton(parent), fill_(std::move(fill)) {
    // The widget is the visible swatch plus a ring's width on every side, 54 by 40, so the
    // selection ring is drawn inside the widget's own bounds.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
}

QSize FillSwatch::sizeHint() const {
    return {kSwatchWidth + 2 * kRing, kSwatchHeight + 2 * kRing};
}

void FillSwatch::setSelected(bool selected) {
    // An unchanged selection returns early, so refresh() can set every swatch on each state change
    // without repainting them all.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    update();
}

void FillSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The visible swatch lies kRing inside the widget; the band around it is kept for the ring.
    const QRectF swatch = QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing);
    QPainterPath shape;
    shape.addRoundedRect(swatch, 7, 7);
    if (const RGBA* solid = fill_.asSolid()) {
        painter.fillPath(shape, solid->toColor());
    } else {
        // Corner to corner, whatever the preset's own angle: a swatch shows
        // the colours, not the direction.
        const GradientPreset& preset = GradientPreset::clamped(fill_.asGradient()->index);
        QLinearGradient gradient(swatch.topLeft(), swatch.bottomRight());
        for (const auto& [at, colour] : preset.stops()) {
            gradient.setColorAt(at, colour.toColor());
        }
        painter.fillPath(shape, gradient);
    }
    // The hairline is drawn half a pixel inside the fill's edge, with a corner half a point
    // smaller, so a 1-point pen covers whole pixels and follows the fill's curve.
    painter.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.15), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
    // Selection draws a full-strength 2.5-point accent ring, and focus alone a thinner 1.5-point
    // ring at 60 % opacity. A swatch that is both gets the selected ring.
    if (selected_ || hasFocus()) {
        const qreal width = selected_ ? 2.5 : 1.5;
        QColor ring = accentColor(palette());
        if (!selected_) {
            ring = withAlpha(ring, 0.6);
        }
        painter.setPen(QPen(ring, width));
        // The ring's rectangle is inset by half the pen width so the whole stroke falls inside the
        // widget; its corner radius shrinks by the same amount so its curve stays concentric.
        const QRectF outer = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.drawRoundedRect(outer, 9 - width / 2, 9 - width / 2);
    }
    // While pressed, a faint black layer (alpha 30 of 255) darkens the fill shape only, not the
    // ring.
    if (isDown()) {
        painter.fillPath(shape, QColor(0, 0, 0, 30));
    }
}

// ---- BackgroundPanel ------------------------------------------------------

BackgroundPanel::BackgroundPanel(EditorDocument& document, QWidget* parent)
    : QScrollArea(parent), document_(document) {
    setFixedWidth(panelWidth);
    setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the content fill the viewport's height, so the trailing stretch
    // pushes the rows to the top.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // A click on the panel leaves the keyboard with the canvas, whose keys
    // (tool letters, Delete, the arrows) act on the marks; the panel's
    // controls are reached with Tab.
    setFocusPolicy(Qt::NoFocus);
    // The panel's one fill runs under the scroll bar too: a slim bar whose
    // rounded thumb lies on the fill, without a groove or arrows, shown
    // while the panel is taller than its room.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The thumb's colour is read once here, as the window text at 30 % opacity, and written into
    // the style sheet's rgba().
    const QColor thumb = withAlpha(palette().color(QPalette::WindowText), 0.3);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px "
                       "2px 2px 1px; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); "
                       "border-radius: 3px; min-height: 28px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: "
                       "0px; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
                       "background: none; }")
            .arg(thumb.red())
            .arg(thumb.green())
            .arg(thumb.blue())
            .arg(thumb.alpha()));

    content_ = new QWidget;
    content_->setAutoFillBackground(true);
    content_->setBackgroundRole(QPalette::Window);
    auto* stack = new QVBoxLayout(content_);
    // The side margins are kMargin less kRing, 13 points: the fill grid's rings reach into the
    // margin, and inset() adds kRing back for the other rows, so visible swatches and other rows
    // line up at 16.
    stack->setContentsMargins(kMargin - kRing, kMargin, kMargin - kRing, kMargin);
    stack->setSpacing(16);

    // The switch: never disabled.
    auto* header = new QWidget(content_);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Background"), header);
    title->setFont(scaledFont(font(), 1.0, QFont::Bold));
    switch_ = new ToggleSwitch(header);
    switch_->setAccessibleName(title->text());
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(switch_);
    stack->addWidget(inset(header, content_));
    // clicked fires only on the user's toggle, not on setChecked() from refresh(), so showing the
    // state does not write it again.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        platform::assertMainThread();
        document_.setBackgroundEnabled(on);
    });

    group_ = new QWidget(content_);
    auto* items = new QVBoxLayout(group_);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(16);
    stack->addWidget(group_);

    // The fill grid: the twelve gradients, then the four solid colours.
    auto* grid = new QWidget(group_);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(kGap - 2 * kRing);
    // The fills are built in grid order: gradient preset indices from 0 up to the preset count,
    // then each solid colour. A fill's position fixes its cell; with four columns the sixth fill
    // (index 5) lands in row 1, column 1.
    std::vector<BackgroundFill> fills;
    for (std::size_t i = 0; i < GradientPreset::all().size(); ++i) {
        fills.push_back(BackgroundFill::gradient(static_cast<qint64>(i)));
    }
    for (const RGBA& colour : BackgroundSettings::solidColors()) {
        fills.push_back(BackgroundFill::solid(colour));
    }
    for (const BackgroundFill& fill : fills) {
        const int index = static_cast<int>(swatches_.size());
        auto* swatch = new FillSwatch(fill, grid);
        cells->addWidget(swatch, index / kColumns, index % kColumns, Qt::AlignCenter);
        // Each swatch's lambda holds its own copy of the fill, which write() puts into the
        // background.
        connect(swatch, &QAbstractButton::clicked, this, [this, fill] {
            platform::assertMainThread();
            write([&](BackgroundSettings& b) { b.fill = fill; });
        });
        swatches_.push_back(swatch);
    }
    // Fixed at kGridWidth so the grid keeps its size when fitContent() narrows the right margin.
    grid->setFixedWidth(kGridWidth);
    items->addWidget(grid, 0, Qt::AlignLeft);

    items->addWidget(inset(
        makeSliderRow(Slider::padding, tr("Padding"), static_cast<int>(annotation::kMaxPadding)),
        group_));
    items->addWidget(inset(makeSliderRow(Slider::cornerRadius, tr("Corner Radius"),
                                         static_cast<int>(annotation::kMaxCornerRadius)),
                           group_));

    shadow_ = new QCheckBox(tr("Shadow"), group_);
    shadow_->setFocusPolicy(Qt::TabFocus);
    items->addWidget(inset(shadow_, group_));
    connect(shadow_, &QCheckBox::clicked, this, [this](bool on) {
        platform::assertMainThread();
        write([&](BackgroundSettings& b) { b.shadow = on; });
    });

    // The aspect ratio.
    auto* aspectBox = new QWidget(group_);
    auto* aspectStack = new QVBoxLayout(aspectBox);
    aspectStack->setContentsMargins(0, 0, 0, 0);
    aspectStack->setSpacing(6);
    auto* aspectTitle = new QLabel(tr("Aspect Ratio"), aspectBox);
    QPalette quiet = aspectTitle->palette();
    quiet.setColor(QPalette::WindowText, secondaryText(quiet));
    aspectTitle->setPalette(quiet);
    std::vector<SegmentedControl::Segment> segments;
    for (BackgroundAspect aspect : annotation::backgroundAspects::allCases()) {
        QString text;
        // Every case sets the text; only "Auto" goes through tr(), and the ratios are plain
        // strings.
        switch (aspect) {
        case BackgroundAspect::automatic:
            //: Background aspect ratio: fit the screenshot
            text = tr("Auto");
            break;
        case BackgroundAspect::square:
            text = QStringLiteral("1:1");
            break;
        case BackgroundAspect::fourThree:
            text = QStringLiteral("4:3");
            break;
        case BackgroundAspect::sixteenNine:
            text = QStringLiteral("16:9");
            break;
        }
        segments.push_back({text, QString(), text});
    }
    aspect_ = new SegmentedControl(std::move(segments), aspectBox);
    aspect_->setAccessibleName(tr("Aspect Ratio"));
    aspectStack->addWidget(aspectTitle);
    aspectStack->addWidget(aspect_, 0, Qt::AlignLeft);
    items->addWidget(inset(aspectBox, group_));
    // The index maps back through the same allCases() order that built the segments, so the two
    // stay in step.
    connect(aspect_, &SegmentedControl::activated, this, [this](int index) {
        platform::assertMainThread();
        const BackgroundAspect chosen =
            annotation::backgroundAspects::allCases()[static_cast<std::size_t>(index)];
        write([&](BackgroundSettings& b) { b.aspect = chosen; });
    });

    stack->addStretch(1);
    setWidget(content_);
    // The panel scrolls when the window is low: a turn of the wheel over a
    // slider moves the panel, not the background's padding or corners.
    desktop::letWheelScrollPast(content_);

    // refresh() runs once now so the controls show the document's state before any change arrives.
    connect(&document_, &EditorDocument::stateChanged, this, &BackgroundPanel::refresh);
    refresh();
}

// Without this, a panel destroyed during a slider drag would leave the change it opened without
// its end.
BackgroundPanel::~BackgroundPanel() {
    endSliderChange();
}

QWidget* BackgroundPanel::makeSliderRow(Slider which, const QString& title, int maximum) {
    auto* row = new QWidget(group_);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    auto* name = new QLabel(title, row);
    QPalette quiet = name->palette();
    quiet.setColor(QPalette::WindowText, secondaryText(quiet));
    name->setPalette(quiet);
    auto* value = new QLabel(row);
    value->setFont(desktop::withFixedWidthDigits(scaledFont(font(), 0.9)));
    QPalette quieter = value->palette();
    quieter.setColor(QPalette::WindowText, tertiaryText(quieter));
    value->setPalette(quieter);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(value);
    stack->addLayout(line);

    auto* slider = new QSlider(Qt::Horizontal, row);
    // The slider moves in whole steps from 0 to the setting's maximum; refresh() clamps a stored
    // value into this range before showing it.
    slider->setRange(0, maximum);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setAccessibleName(title);
    slider->setFocusPolicy(Qt::TabFocus);
    stack->addWidget(slider);
    connect(slider, &QSlider::valueChanged, this,
            [this, which](int reported) { sliderReported(which, reported); });
    // The press opens a change only when none is open, and sliderChangeOpen_ records that this
    // panel opened it. The release then closes only its own change, never one opened elsewhere.
    // Each valueChanged during the drag writes inside that one change.
    connect(slider, &QSlider::sliderPressed, this, [this] {
        platform::assertMainThread();
        if (!document_.isChangeOpen()) {
            document_.beginChange();
            sliderChangeOpen_ = true;
        }
    });
    connect(slider, &QSlider::sliderReleased, this, &BackgroundPanel::endSliderChange);

    (which == Slider::padding ? padding_ : cornerRadius_) = SliderRow{slider, value};
    return row;
}

QSlider* BackgroundPanel::slider(Slider which) const {
    return which == Slider::padding ? padding_.slider : cornerRadius_.slider;
}

QLabel* BackgroundPanel::valueLabel(Slider which) const {
    return which == Slider::padding ? padding_.value : cornerRadius_.value;
}

void BackgroundPanel::sliderReported(Slider which, double value) {
    platform::assertMainThread();
    // roundHalfAway turns the reported value into a whole number (2.5 becomes 3, −2.5 becomes −3)
    // before it is written.
    const double whole = annotation::roundHalfAway(value);
    write([&](BackgroundSettings& b) {
        (which == Slider::padding ? b.padding : b.cornerRadius) = whole;
    });
}

QString BackgroundPanel::valueText(double value) {
    if (!std::isfinite(value)) {
        return QStringLiteral("0");
    }
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

void BackgroundPanel::write(const std::function<void(BackgroundSettings&)>& edit) {
    // With a change already open (a slider drag), the edit joins it; otherwise the edit gets a
    // change of its own that ends right after setState(). Three swatch clicks make three changes,
    // while a drag across twenty slider values makes one.
    const bool wasOpen = document_.isChangeOpen();
    if (!wasOpen) {
        document_.beginChange();
    }
    EditorState next = document_.state();
    edit(next.background);
    document_.setState(next);
    if (!wasOpen) {
        document_.endChange();
    }
}

void BackgroundPanel::endSliderChange() {
    if (sliderChangeOpen_) {
        sliderChangeOpen_ = false;
        document_.endChange();
    }
}

void BackgroundPanel::refresh() {
    const BackgroundSettings& b = document_.state().background;
    switch_->setChecked(b.isEnabled);
    group_->setEnabled(b.isEnabled);
    // Besides being disabled, the group fades to 45 % opacity while the background is off.
    setOpacity(group_, b.isEnabled ? 1.0 : 0.45);
    for (FillSwatch* swatch : swatches_) {
        swatch->setSelected(swatch->fill() == b.fill);
    }
    for (const auto& [row, value] :
         {std::pair{padding_, b.padding}, std::pair{cornerRadius_, b.cornerRadius}}) {
        // Blocking the slider's signals keeps setValue() from reaching sliderReported() and
        // writing the shown value back as a new change.
        const QSignalBlocker quiet(row.slider);
        // The slider gets the value rounded and clamped, while the label gets valueText()'s
        // truncation: a stored 12.7 puts the slider at 13 and the label at "12"; a NaN shows 0 on
        // both.
        const double shown = std::isfinite(value) ? annotation::roundHalfAway(value) : 0;
        row.slider->setValue(static_cast<int>(
            std::clamp(shown, double(row.slider->minimum()), double(row.slider->maximum()))));
        row.value->setText(valueText(value));
    }
    shadow_->setChecked(b.shadow);
    const auto aspects = annotation::backgroundAspects::allCases();
    // The segment to show is the aspect's position in allCases(), the order the segments were
    // built in.
    aspect_->setCurrentIndex(
        static_cast<int>(std::find(aspects.begin(), aspects.end(), b.aspect) - aspects.begin()));
}

void BackgroundPanel::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitContent();
}

void BackgroundPanel::fitContent() {
    // A vertical scroll bar takes its width from the right margin, so the
    // fill grid keeps its size.
    auto* stack = content_->layout();
    // The right margin is whatever the viewport has beyond the left margin and the grid, kept
    // between 0 and 13: a 241-point viewport gives 241 − 13 − 222 = 6.
    const int available = viewport()->width();
    const int right = std::clamp(available - (kMargin - kRing) - kGridWidth, 0, kMargin - kRing);
    const QMargins m = stack->contentsMargins();
    // The margins are set only when they differ, since each setContentsMargins() call invalidates
    // the layout.
    if (m.right() != right) {
        stack->setContentsMargins(m.left(), m.top(), right, m.bottom());
    }
}

} // namespace editor

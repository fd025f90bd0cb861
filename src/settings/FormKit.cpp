/*
 * Builds settings panes: a FormPane is a scroll area holding a column of FormSections, and each
 * section is an optional bold header over a framed grid of label-and-control rows, with an
 * optional footer. FormSection::toggle and picker bind a control to one store setting through
 * follow, so the control shows the stored value now and after each change, and user actions write
 * back to the store. ChoicePicker gives a pop-up menu and a row of checkable buttons one index
 * interface and one chosen signal. A pane is built by calling section() for each group, filling
 * its rows, then finish() once.
 */
#include "settings/FormKit.h"

#include "desktop/WheelScrollsPast.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

namespace {

// A row's label, greyed out together with its control: a disabled row whose
// label still reads as usable looks like a fault of the control alone.
class RowLabel : public QLabel {
public:
    // Starts from the control's current enabled state, then watches the control so that later
    // changes reach the label.
    RowLabel(const QString& text, QWidget* control) : QLabel(text) {
        setBuddy(control);
        setEnabled(control->isEnabled());
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The enabled-change event arrives on the watched control, so the label re-reads the
        // control's state instead of its own.
        if (event->type() == QEvent::EnabledChange && watched == buddy()) {
            setEnabled(buddy()->isEnabled());
        }
        // The event is never swallowed here; the control still receives it.
        return QLabel::eventFilter(watched, event);
    }
};

} // namespace

// Exactly one of combo_ and group_ is created, and every other method picks its path by testing
// combo_ for null.
ChoicePicker::ChoicePicker(const QStringList& labels, Style style, QWidget* parent)
    : QWidget(parent), labels_(labels) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (style == Style::popUp) {
        combo_ = new QComboBox(this);
        combo_->addItems(labels);
        layout->addWidget(combo_);
        layout->addStretch();
        // activated is emitted for user picks only, not for setCurrentIndex, so showing a stored
        // value never writes it back.
        connect(combo_, &QComboBox::activated, this, &ChoicePicker::chosen);
        return;
    }
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        // Room around the label, so that no style cuts it at the edges.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(labels[i]) + 28);
        // Each button's id is its item index, so checkedId and idClicked report indexes directly.
        group_->addButton(button, i);
        layout->addWidget(button);
    }
    layout->addStretch();
    // idClicked fires on clicks, not on setChecked, matching the pop-up's user-only signal.
    connect(group_, &QButtonGroup::idClicked, this, &ChoicePicker::chosen);
}

int ChoicePicker::currentIndex() const {
    // checkedId gives -1 when no button is down, the same "nothing selected" the pop-up reports.
    return combo_ != nullptr ? combo_->currentIndex() : group_->checkedId();
}

void ChoicePicker::setCurrentIndex(int index) {
    if (combo_ != nullptr) {
        combo_->setCurrentIndex(index);
        return;
    }
    // An exclusive group keeps one button down; none may be down here.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) {
        // An index of -1, or one past the list, leaves every button up.
        button->setChecked(group_->id(button) == index);
    }
    group_->setExclusive(true);
}

// Unlike setCurrentIndex, this emits chosen: the pop-up's activated is raised by hand, and click()
// on a button emits idClicked. An index with no button does nothing.
void ChoicePicker::choose(int index) {
    if (combo_ != nullptr) {
        combo_->setCurrentIndex(index);
        Q_EMIT combo_->activated(index);
    } else if (QAbstractButton* button = group_->button(index)) {
        button->click();
    }
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    // A fixed 40 px minimum lets layouts shrink the label below its text width; refit then elides
    // to whatever width it gets.
    return {40, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit() {
    // Middle elision keeps both the start and the end of a path visible.
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, qMax(0, width())));
}

void styleAsSecondary(QLabel* label, bool smaller) {
    QPalette palette = label->palette();
    // The palette's placeholder colour serves as the dimmer text colour.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    if (smaller) {
        QFont font = label->font();
        // For example, a 13 pt font becomes 11.96 pt.
        font.setPointSizeF(font.pointSizeF() * 0.92);
        label->setFont(font);
    }
}

// Without stretchBetween, one trailing stretch packs the widgets to the left; with it, stretches
// between them push the first to the left edge and the last to the right.
QWidget* hbox(const QList<QWidget*>& widgets, bool stretchBetween) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < widgets.size(); ++i) {
        if (stretchBetween && i > 0) {
            layout->addStretch();
        }
        layout->addWidget(widgets[i]);
    }
    if (!stretchBetween) {
        layout->addStretch();
    }
    return row;
}

FormSection::FormSection(app::Preferences& preferences, const QString& header, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , group_(new QWidget(this))
    , rows_(new QGridLayout(group_))
    , layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header, this);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        layout_->addWidget(title);
    }
    group_->setObjectName(QStringLiteral("formGroup"));
    group_->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the border and background on the group alone, not on its
    // child controls.
    group_->setStyleSheet(QStringLiteral("#formGroup { border: 1px solid palette(mid); "
                                         "border-radius: 6px; background: palette(base); }"));
    rows_->setContentsMargins(12, 10, 12, 10);
    rows_->setHorizontalSpacing(12);
    rows_->setVerticalSpacing(8);
    // Column 1 holds the controls and takes all spare width; the label column stays as narrow as
    // its texts.
    rows_->setColumnStretch(1, 1);
    layout_->addWidget(group_);
}

QCheckBox* FormSection::toggle(const QString& text, Setting<bool> binding) {
    auto* box = new QCheckBox(text);
    addRow(QString(), box);
    follow<bool>(preferences_, binding, box, [box](bool on) {
        // The check avoids setChecked when the box already agrees, so a store change does not
        // bounce back through toggled as a second write.
        if (box->isChecked() != on) {
            box->setChecked(on);
        }
    });
    // The connection lives with the box and holds the store's address, not the section's.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [store = &preferences_, binding](bool on) { (store->*binding.set)(on); });
    return box;
}

void FormSection::addRow(const QString& label, QWidget* control) {
    // Every pane scrolls: the wheel over a row moves the pane, and changes a
    // picker or stepper only once the user has put the focus on it.
    desktop::letWheelScrollPast(control);
    const int row = rows_->rowCount();
    if (label.isEmpty()) {
        // A control without a label spans both grid columns.
        rows_->addWidget(control, row, 0, 1, 2);
        return;
    }
    auto* text = new RowLabel(label, control);
    rows_->addWidget(text, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    rows_->addWidget(control, row, 1);
}

void FormSection::addWidget(QWidget* widget) {
    addRow(QString(), widget);
}

QLabel* FormSection::help(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    styleAsSecondary(label);
    addRow(QString(), label);
    return label;
}

void FormSection::setFooter(const QString& text) {
    // The footer is made once, on the first call, and added after the group so it sits under the
    // frame; later calls only replace its text.
    if (footer_ == nullptr) {
        footer_ = new QLabel(this);
        footer_->setWordWrap(true);
        footer_->setContentsMargins(12, 0, 12, 0);
        styleAsSecondary(footer_);
        layout_->addWidget(footer_);
    }
    footer_->setText(text);
}

FormPane::FormPane(app::Preferences& preferences, QWidget* parent)
    : QScrollArea(parent)
    , preferences_(preferences)
    , column_(new QWidget)
    , layout_(new QVBoxLayout(column_)) {
    // The column follows the scroll area's width, so rows reflow instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control: the pane itself would be a stop that
    // shows nothing, and it scrolls to the control that takes the focus.
    setFocusPolicy(Qt::NoFocus);
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(18);
    setWidget(column_);
}

FormSection* FormPane::section(const QString& header) {
    auto* section = new FormSection(preferences_, header, column_);
    layout_->addWidget(section);
    return section;
}

void FormPane::finish() {
    // The stretch pins the sections to the top; sections added after it would land below the empty
    // space.
    layout_->addStretch();
}

} // namespace settings

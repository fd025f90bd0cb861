#include "settings/RangeStepper.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <limits>

namespace settings {

RangeStepper::RangeStepper(int minimum, int maximum, int lowest, int highest, QWidget* parent)
    : QSpinBox(parent), minimum_(minimum), maximum_(maximum), lowest_(lowest), highest_(highest) {
    setRange(minimum_, maximum_);
    // Once the number is back within the range, the range is the stepper's
    // own again.
    connect(this, &QSpinBox::valueChanged, this, [this](int number) {
        if (!outside(number)) {
            setRange(minimum_, maximum_);
        }
    });
}

void RangeStepper::showNumber(qint64 number) {
    const int shown = static_cast<int>(std::clamp<qint64>(number, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    const QSignalBlocker blocker(this);
    // The spin box holds only what its range holds, so the range stretches to
    // the number for as long as it is shown.
    setRange(std::min(minimum_, shown), std::max(maximum_, shown));
    setValue(shown);
}

void RangeStepper::stepBy(int steps) {
    const int shown = value();
    if (!outside(shown)) {
        QSpinBox::stepBy(steps);
        return;
    }
    if ((shown > maximum_) == (steps < 0)) {
        setValue(std::clamp(shown, minimum_, maximum_));
        selectAll();
    }
}

QSize RangeStepper::sizeHint() const {
    QSize hint = QSpinBox::sizeHint();
    hint.setWidth(widthFor(prefix() + suffix()));
    return hint;
}

QSize RangeStepper::minimumSizeHint() const {
    QSize hint = QSpinBox::minimumSizeHint();
    hint.setWidth(widthFor(prefix()));
    return hint;
}

// Qt sizes a spin box for the ends of the range it holds at the time, and
// that range stretches to a number shown outside the stepper's own; so the
// width is measured as Qt measures it, but over every number that may show.
int RangeStepper::widthFor(const QString& fixedText) const {
    const QFontMetrics metrics = fontMetrics();
    int text = 0;
    for (const int end : {lowest_, minimum_, maximum_, highest_}) {
        text = std::max(text, metrics.horizontalAdvance(textFromValue(end) + fixedText + u' '));
    }
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Two more for the cursor after the last figure, as Qt's own hint keeps.
    const QSize content(text + 2, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this).width();
}

QValidator::State RangeStepper::validate(QString& text, int& position) const {
    const QValidator::State state = QSpinBox::validate(text, position);
    // Only the number shown may lie outside the range; a typed one may not.
    if (state == QValidator::Acceptable) {
        const int typed = valueFromText(text);
        if (outside(typed) && typed != value()) {
            return QValidator::Invalid;
        }
    }
    return state;
}

} // namespace settings

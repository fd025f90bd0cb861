#include "settings/RangeStepper.h"

#include <QSignalBlocker>

#include <algorithm>
#include <limits>

namespace settings {

RangeStepper::RangeStepper(int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent), minimum_(minimum), maximum_(maximum) {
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

#pragma once

#include <QSpinBox>

namespace settings {

// A stepper that steps and takes typed numbers only within its range, yet
// shows a number the store holds outside it (a file edited by hand) as it is,
// so that it reads what the setting does. The first step toward the range
// lands on its nearer end; a step away from it does nothing.
class RangeStepper : public QSpinBox {
public:
    RangeStepper(int minimum, int maximum, QWidget* parent = nullptr);

    // Shows the number without saying it changed.
    void showNumber(qint64 number);

protected:
    void stepBy(int steps) override;
    QValidator::State validate(QString& text, int& position) const override;

private:
    bool outside(int number) const { return number < minimum_ || number > maximum_; }

    int minimum_;
    int maximum_;
};

} // namespace settings

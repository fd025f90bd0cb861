#pragma once

#include <QSpinBox>

namespace settings {

// A stepper that steps and takes typed numbers only within its range, yet
// shows a number the store holds outside it (a file edited by hand) as it is,
// so that it reads what the setting does. The first step toward the range
// lands on its nearer end; a step away from it does nothing.
class RangeStepper : public QSpinBox {
public:
    // A step or a typed number stays within `minimum` to `maximum`; the store
    // may hold any number from `lowest` to `highest`, and the field is always
    // as wide as the longest of them all, so that the words beside it stay
    // put as a step brings a longer number back within the range.
    RangeStepper(int minimum, int maximum, int lowest, int highest, QWidget* parent = nullptr);

    // Shows the number without saying it changed.
    void showNumber(qint64 number);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void stepBy(int steps) override;
    QValidator::State validate(QString& text, int& position) const override;

private:
    bool outside(int number) const { return number < minimum_ || number > maximum_; }
    int widthFor(const QString& fixedText) const;

    int minimum_;
    int maximum_;
    int lowest_;
    int highest_;
};

} // namespace settings

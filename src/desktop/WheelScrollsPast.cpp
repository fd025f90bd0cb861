#include "desktop/WheelScrollsPast.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QScrollBar>
#include <QWidget>

namespace desktop {

namespace {

// Hands a control's wheel events on to its parent while the control has no
// keyboard focus. A child of the control, so it goes with it.
class WheelPasser : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) {
            return false;
        }
        // Qt offers a wheel event that was filtered out and left unaccepted
        // to the parent widgets in turn, up to the scroll area.
        event->ignore();
        return true;
    }
};

bool takesWheel(const QWidget* widget) {
    // A scroll bar is a slider too, but the wheel is what moves it.
    return qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           (qobject_cast<const QAbstractSlider*>(widget) != nullptr &&
            qobject_cast<const QScrollBar*>(widget) == nullptr);
}

void pass(QWidget* control) {
    // (By type: the passer has no meta-object of its own for findChild.)
    for (const QObject* child : control->children()) {
        if (dynamic_cast<const WheelPasser*>(child) != nullptr) {
            return;
        }
    }
    control->installEventFilter(new WheelPasser(control));
    // A wheel focus would hand the control the focus with the first turn,
    // and the focus hands it the wheel.
    if (control->focusPolicy() == Qt::WheelFocus) {
        control->setFocusPolicy(Qt::StrongFocus);
    }
}

} // namespace

void letWheelScrollPast(QWidget* root) {
    if (takesWheel(root)) {
        pass(root);
    }
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (takesWheel(child)) {
            pass(child);
        }
    }
}

} // namespace desktop

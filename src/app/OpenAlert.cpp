#include "app/OpenAlert.h"

#include "platform/WindowManagerRequests.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace app {

QWidget* openAlert() {
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && modal->isVisible()) {
        return modal;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QMessageBox*>(widget) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

void bringAlertForward(QWidget* alert) {
    if (alert == nullptr || !alert->isVisible()) {
        return;
    }
    if (alert->isMinimized()) {
        alert->showNormal();
    }
    // Whatever had the focus in it before, Return presses the default button.
    if (auto* box = qobject_cast<QMessageBox*>(alert)) {
        if (QPushButton* button = box->defaultButton()) {
            button->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    // Here, not on the desktop it was opened on: the activation would
    // otherwise take the user over there.
    platform::moveToCurrentDesktop(alert->windowHandle());
    alert->raise();
    if (!platform::requestWindowActivation(alert->windowHandle())) {
        alert->activateWindow();
    }
}

bool bringOpenAlertForward() {
    QWidget* alert = openAlert();
    if (alert == nullptr) {
        return false;
    }
    QMetaObject::invokeMethod(
        alert, [alert] { bringAlertForward(alert); }, Qt::QueuedConnection);
    return true;
}

} // namespace app

/*
 * Turns an Alert into a QMessageBox and shows it, either blocking through run() or window-modal
 * through show(). makeAlertBox adds the buttons in order, makes the first the default, picks the
 * escape button and stores the button list on the box so run() can turn the clicked button back
 * into an index. AlertPresenter::current() returns the message-box presenter unless a replacement
 * has been put in the static slot.
 */
#include "app/AlertPresenter.h"

#include "app/MainMenu.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace app {

namespace {

// Gives the default button the focus each time the box is shown.
class FocusDefaultButton final : public QObject {
public:
    explicit FocusDefaultButton(QMessageBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Focus is set now and again once the show has finished, because the dialog picks its own
        // focus after showing.
        if (watched == box_ && event->type() == QEvent::Show) {
            if (QPushButton* button = box_->defaultButton()) {
                // After the show is done: the dialog sets its own focus then.
                QMetaObject::invokeMethod(
                    button, [button] { button->setFocus(Qt::ActiveWindowFocusReason); },
                    Qt::QueuedConnection);
                button->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMessageBox* box_;
};

// Critical wins when both flags are set.
QMessageBox::Icon iconOf(const Alert& alert) {
    if (alert.critical) {
        return QMessageBox::Critical;
    }
    return alert.warning ? QMessageBox::Warning : QMessageBox::Information;
}

class MessageBoxPresenter : public AlertPresenter {
public:
    int run(const Alert& alert) override {
        // The box is deleted when run() returns.
        std::unique_ptr<QMessageBox> box(makeAlertBox(alert));
        standAboveFloatingWindows(box.get());
        QApplication::setActiveWindow(box.get());
        box->exec();
        const QList<QAbstractButton*> buttons =
            box->property("vexlinButtons").value<QList<QAbstractButton*>>();
        // If no listed button was clicked, chosen is -1.
        const qsizetype chosen = buttons.indexOf(box->clickedButton());
        // With buttons {Save, Cancel} and escapeButton 1, closing without a click gives 1; with
        // escapeButton -1 it gives 0.
        return chosen < 0 ? (alert.escapeButton >= 0 ? alert.escapeButton : 0) : int(chosen);
    }

    void show(const Alert& alert, QWidget* window) override {
        if (window == nullptr) {
            run(alert);
            return;
        }
        QMessageBox* box = makeAlertBox(alert, window);
        // Nothing here waits for the answer, so the box deletes itself on close.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    }
};

} // namespace

void standAboveFloatingWindows(QWidget* dialog) {
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
}

QMessageBox* makeAlertBox(const Alert& alert, QWidget* parent) {
    auto* box =
        new QMessageBox(iconOf(alert), QString(), alert.message, QMessageBox::NoButton, parent);
    box->setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    const QStringList titles =
        alert.buttons.isEmpty() ? QStringList{QObject::tr("OK")} : alert.buttons;
    for (const QString& title : titles) {
        buttons.append(box->addButton(title, QMessageBox::ActionRole));
    }
    box->setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    // An escape index out of range is ignored; a lone button then answers Escape.
    if (alert.escapeButton >= 0 && alert.escapeButton < buttons.size()) {
        box->setEscapeButton(buttons[alert.escapeButton]);
    } else if (buttons.size() == 1) {
        box->setEscapeButton(buttons.first());
    }
    box->setProperty("vexlinButtons", QVariant::fromValue(buttons));
    keepDefaultButtonFocused(box);
    MainMenu::installKeysIn(box);
    return box;
}

void keepDefaultButtonFocused(QMessageBox* box) {
    // The filter's parent is the box, so it is deleted with it.
    box->installEventFilter(new FocusDefaultButton(box));
}

AlertPresenter*& AlertPresenter::replacement() {
    static AlertPresenter* slot = nullptr;
    return slot;
}

AlertPresenter& AlertPresenter::current() {
    static MessageBoxPresenter real;
    AlertPresenter* replaced = replacement();
    return replaced ? *replaced : real;
}

} // namespace app

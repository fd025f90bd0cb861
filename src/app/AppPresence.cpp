#include "app/AppPresence.h"

#include "platform/WorkerPools.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace app {

AppPresence::AppPresence(QObject* parent) : QObject(parent) {}

AppPresence& AppPresence::shared() {
    // Lives for the whole process, like the counter it stands for.
    static auto* instance = new AppPresence;
    return *instance;
}

void AppPresence::appWindowDidOpen() {
    ++openAppWindowCount_;
    setPolicy(ActivationPolicy::regular);
    // Activation on X11 belongs to a window: the show operation that called
    // this gives its window the focus through bringWindowToFront().
}

void AppPresence::appWindowDidClose() {
    openAppWindowCount_ = std::max(0, openAppWindowCount_ - 1);
    if (openAppWindowCount_ > 0) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { returnToAccessoryIfNoWindow(); }, Qt::QueuedConnection);
}

void AppPresence::activateAsRegularApp() {
    setPolicy(ActivationPolicy::regular);
}

void AppPresence::returnToAccessoryIfNoWindow() {
    if (openAppWindowCount_ == 0) {
        setPolicy(ActivationPolicy::accessory);
    }
}

void AppPresence::setPolicy(ActivationPolicy policy) {
    if (policy_ == policy) {
        return;
    }
    policy_ = policy;
    Q_EMIT activationPolicyChanged(policy);
}

void appWindowDidOpen() {
    AppPresence::shared().appWindowDidOpen();
}
void appWindowDidClose() {
    AppPresence::shared().appWindowDidClose();
}
void activateAsRegularApp() {
    AppPresence::shared().activateAsRegularApp();
}

void terminateApplication() {
    // Qt tells of the quit (aboutToQuit) only once the event loop has
    // returned, which may take a while: work off the main thread sees it
    // from the moment it is asked for, and begins nothing new. The waits
    // for that work, then, need not tell it again.
    platform::WorkerPools::beginStopping();
    QCoreApplication::exit(0);
    // exit() ends Qt's own loops, a modal dialog's too, but a dialog of the
    // desktop's (GTK's file chooser) runs a loop of its own that only ends
    // when the dialog goes away: left up, it would hold the quit, a SIGTERM
    // at logout included, for as long as nobody answers it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* dialog = qobject_cast<QDialog*>(window);
            dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
}

namespace {

// Turns Qt's quit event into the program's own quit.
class QuitEventRoute final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            terminateApplication();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void quitOnlyThroughTerminate() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new QuitEventRoute(application));
}

namespace {

// The modal panel that blocks WINDOW, if one is up.
QWidget* panelBlocking(const QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == window || !modal->isVisible()) {
        return nullptr;
    }
    if (modal->windowModality() == Qt::ApplicationModal) {
        return modal;
    }
    const QWidget* owner = modal->parentWidget();
    return modal->windowModality() == Qt::WindowModal && owner != nullptr &&
                   owner->window() == window
               ? modal
               : nullptr;
}

void makeKeyAndOrderFront(QWidget* window) {
    window->show();
    window->raise();
    // A window that opens while a modal panel blocks it (a hot key's capture
    // while the open panel is up) would cover the panel and take keys it
    // cannot answer: the panel stays above it and keeps the keyboard.
    if (QWidget* panel = panelBlocking(window)) {
        panel->raise();
        panel->activateWindow();
        return;
    }
    window->activateWindow();
}

} // namespace

void bringWindowToFront(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    makeKeyAndOrderFront(window);
    const QPointer<QWidget> held(window);
    QMetaObject::invokeMethod(
        window,
        [held] {
            if (held.isNull()) {
                return;
            }
            makeKeyAndOrderFront(held);
            QTimer::singleShot(150, held, [held] {
                if (!held.isNull() && held->isVisible() &&
                    QGuiApplication::applicationState() != Qt::ApplicationActive) {
                    makeKeyAndOrderFront(held);
                }
            });
        },
        Qt::QueuedConnection);
}

void centreOnScreen(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    QPoint at(area.x() + (area.width() - size.width()) / 2,
              area.y() + (area.height() - size.height()) / 2);
    at.setX(std::max(area.left(), at.x()));
    at.setY(std::max(area.top(), at.y()));
    window->move(at);
}

} // namespace app

#include "delivery/SharePicker.h"

#include "app/Workspace.h"
#include "platform/DefaultApplications.h"
#include "platform/MainThread.h"
#include "platform/WindowManagerRequests.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <memory>

namespace delivery {

namespace {

void raiseWindowOf(QWidget* anchor) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (window == nullptr) {
        return;
    }
    window->raise();
    if (!platform::requestWindowActivation(window->windowHandle())) {
        window->activateWindow();
    }
}

// The window a failed entry's alert stands over. The window manager keeps
// a dialog above the window it belongs to, but not above a window it does
// not manage (a Quick Access card), which stays in front of the dialog and
// would hide it: such an alert stands alone in the middle of the screen.
QWidget* alertWindow(QWidget* anchor) {
    QWidget* window = anchor->window();
    if (window == nullptr || window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
        return nullptr;
    }
    return window;
}

} // namespace

QPointer<QMenu>& SharePicker::currentPicker() {
    static QPointer<QMenu> picker;
    return picker;
}

QMenu* SharePicker::current() {
    return currentPicker().data();
}

std::vector<SharePicker::Entry> SharePicker::entries(const QString& file, QWidget* window) {
    const QPointer<QWidget> guard(window);
    std::vector<Entry> list;

    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    const QString application = platform::defaultApplicationName(type);
    list.push_back(
        {application.isEmpty()
             //: Share menu item: open the file with the program the desktop opens its type with
             ? QCoreApplication::translate("SharePicker", "Open With Default Application")
             //: Share menu item; %1 is the program the desktop opens the file's type with
             : QCoreApplication::translate("SharePicker", "Open With %1").arg(application),
         [file, guard] { app::Workspace::openFile(file, guard.data()); }});

    const QString email = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!email.isEmpty()) {
        //: Share menu item: a new e-mail in the user's mail program, with the file attached
        list.push_back({QCoreApplication::translate("SharePicker", "Email…"), [email, file] {
                            QProcess::startDetached(email, {QStringLiteral("--attach"), file});
                        }});
    }

    //: Share menu item: the file manager opens the file's folder with the file selected
    list.push_back({QCoreApplication::translate("SharePicker", "Show in File Manager"),
                    [file, guard] { app::Workspace::reveal(file, guard.data()); }});
    return list;
}

void SharePicker::show(const QString& file, QWidget* anchor) {
    platform::assertMainThread();
    if (anchor == nullptr) {
        return;
    }
    QPointer<QMenu>& current = currentPicker();
    if (current) {
        // Its report follows; it no longer concerns the picker on screen.
        current->hide();
    }
    auto* menu = new QMenu;
    const ShareAnchor guard(anchor);
    // The menu hides before its entry runs, and reports once both are over.
    // An entry may wait in a loop of its own (the alert of a file no program
    // opens), where the report, which deletes the menu, would come while the
    // menu is still triggering the entry: it waits for the entry's end.
    struct Progress {
        bool chosen = false;
        bool running = false;
        bool reportDue = false;
    };
    auto progress = std::make_shared<Progress>();
    for (Entry& entry : entries(file, alertWindow(anchor))) {
        QAction* action = menu->addAction(entry.text);
        QObject::connect(action, &QAction::triggered, menu,
                         [menu, progress, guard, choose = std::move(entry.choose)] {
                             progress->chosen = true;
                             progress->running = true;
                             choose();
                             progress->running = false;
                             if (progress->reportDue) {
                                 report(menu, true, guard);
                             }
                         });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, progress, guard] {
        QMetaObject::invokeMethod(
            menu,
            [menu, progress, guard] {
                if (progress->running) {
                    progress->reportDue = true;
                    return;
                }
                report(menu, progress->chosen, guard);
            },
            Qt::QueuedConnection);
    });
    current = menu;
    // Below the button; above it where the screen ends first (a button at
    // the bottom of a window at the bottom of the screen), never over it.
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QScreen* screen = anchor->screen();
    const int height = menu->sizeHint().height();
    if (screen != nullptr && at.y() + height > screen->availableGeometry().bottom() + 1) {
        at = anchor->mapToGlobal(QPoint(0, -height));
    }
    menu->popup(at);
}

void SharePicker::report(QMenu* picker, bool chosen, const ShareAnchor& anchor) {
    if (chosen) {
        raiseWindowOf(anchor.data());
    }
    // A picker replaced by a newer one reports late; the newer one stays.
    QPointer<QMenu>& current = currentPicker();
    if (current == picker) {
        current = nullptr;
    }
    picker->deleteLater();
}

} // namespace delivery

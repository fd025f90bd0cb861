/*
 * Builds the editor's services from the program's own shared objects, and keeps the set that is in
 * use. current() makes a copy of defaults() on its first call and hands out that same object from
 * then on, so any change made through the reference stays in force.
 */
#include "editor/EditorServices.h"

#include "editor/DefaultProgram.h"

#include "annotation/EditStore.h"
#include "delivery/RecentCaptures.h"
#include "platform/ClientWindows.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace editor {

namespace {

// On X11 (the "xcb" platform) the ids come from the window manager's client stacking order. On
// other platforms the list holds only the active window, or is empty when no window is active.
std::vector<WId> stackingOrder() {
    std::vector<WId> order;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        for (const std::uint32_t id : platform::clientStackingOrder()) {
            order.push_back(WId(id));
        }
    } else if (QWidget* active = QApplication::activeWindow()) {
        // Without a window manager to ask, the active window is in front.
        order.push_back(active->winId());
    }
    return order;
}

} // namespace

EditorServices EditorServices::defaults() {
    EditorServices services;
    services.store = &annotation::EditStore::shared();
    services.recentLibrary = &delivery::RecentCaptures::shared();
    // Each call looks up the shared listing afresh rather than holding on to a pointer to it.
    services.editorOpened = [] { delivery::RecentCaptures::shared().editorOpened(); };
    services.editorClosed = [] { delivery::RecentCaptures::shared().editorClosed(); };
    services.refreshRecent = [] { delivery::RecentCaptures::shared().refresh(); };
    services.newestCapture = [](std::function<void(std::optional<QString>)> done) {
        delivery::RecentCaptures::shared().newestCapture(std::move(done));
    };
    services.beep = [] { QApplication::beep(); };
    services.openWithDefaultApp = [](const QString& path, std::function<void(bool)> done) {
        askDefaultProgram(path, [path, done = std::move(done)](bool named) {
            // Reports true only when the question named a program (or could not be asked) and
            // QDesktopServices says it launched the file. When no program was named, openUrl is
            // never called.
            done(named && QDesktopServices::openUrl(QUrl::fromLocalFile(path)));
        });
    };
    services.windowOrder = stackingOrder;
    return services;
}

EditorServices& EditorServices::current() {
    // A function-local static: it is built once, on the first call, and every later call returns
    // the same object.
    static EditorServices services = defaults();
    return services;
}

} // namespace editor

/*
 * Sends every open request through openUrl, which uses a Services override when that override
 * holds an openUrl and QDesktopServices otherwise. The open helpers turn a false result into a
 * FilePanels alert naming what failed. reveal asks the file manager to select the file, falls back
 * to opening its folder, and raises the alert only when that fails too.
 */
#include "app/Workspace.h"

#include "app/FileError.h"
#include "app/FilePanels.h"
#include "platform/FileManager.h"
#include "platform/MainThread.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace app {

// This function-local static holds the override that ScopedServices installs and restores; while
// it is empty, the real desktop services run.
std::optional<Workspace::Services>& Workspace::replacement() {
    static std::optional<Services> services;
    return services;
}

bool Workspace::openUrl(const QUrl& url) {
    Q_ASSERT(platform::onMainThread());
    // An override whose openUrl is empty still falls through to QDesktopServices.
    if (replacement() && replacement()->openUrl) {
        return replacement()->openUrl(url);
    }
    // Without a launcher (xdg-open and the like) Qt only prints a warning.
    return QDesktopServices::openUrl(url);
}

bool Workspace::openFolder(const QString& folder, QWidget* window) {
    if (openUrl(QUrl::fromLocalFile(folder))) {
        return true;
    }
    FilePanels::current().showError(window, FileError::cannotOpenFolder(folder));
    return false;
}

bool Workspace::openFile(const QString& file, QWidget* window) {
    if (openUrl(QUrl::fromLocalFile(file))) {
        return true;
    }
    FilePanels::current().showError(window, FileError::cannotOpenFile(file));
    return false;
}

bool Workspace::openWebPage(const QUrl& url, QWidget* window) {
    if (openUrl(url)) {
        return true;
    }
    FilePanels::current().showError(window,
                                    FileError::cannotOpenWebPage(url.toString(QUrl::FullyEncoded)));
    return false;
}

void Workspace::reveal(const QString& file, QWidget* window, std::function<void(bool)> done) {
    Q_ASSERT(platform::onMainThread());
    // The window may have closed by the time the file manager answered; the
    // alert then stands alone.
    const QPointer<QWidget> guard(window);
    // fallBack owns done and copies the path and a guarded window pointer, because it may run
    // after reveal has returned. If the window has gone by then, the guard reads null.
    auto fallBack = [file, guard, done = std::move(done)](bool shown) {
        if (!shown) {
            shown = openFolder(QFileInfo(file).absolutePath(), guard.data());
        }
        if (done) {
            done(shown);
        }
    };
    // As with openUrl, an override without showInFileManager falls through to the platform call,
    // which takes the file as a one-item list.
    if (replacement() && replacement()->showInFileManager) {
        replacement()->showInFileManager(file, std::move(fallBack));
        return;
    }
    platform::showInFileManager(QStringList{file}, std::move(fallBack));
}

} // namespace app

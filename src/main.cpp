#include "app/BrandIcon.h"
#include "platform/DisplayServer.h"
#include "platform/MemoryRelease.h"
#include "platform/SingleInstance.h"
#include "shell/AppDelegate.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    // Before any thread: the allocator's arenas are made as threads need them.
    platform::configureAllocator();

    // Capture, hot keys and the window list all speak X11, so the xcb platform
    // is the only one that works; an explicit choice (tests use offscreen)
    // still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const platform::DisplayServer server = platform::detectDisplayServer();
        if (server != platform::DisplayServer::X11) {
            std::fprintf(stderr, "%s\n", qPrintable(platform::displayServerProblem(server)));
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexlin Capture"));
    QApplication::setOrganizationName(QStringLiteral("Vexlin"));
    QApplication::setApplicationVersion(QStringLiteral(VEXLIN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(app::BrandIcon::applicationIcon());

    // A second start only asks the running program to come forward.
    platform::SingleInstance instance(platform::SingleInstance::defaultSocketPath());
    switch (instance.claim()) {
    case platform::SingleInstance::Role::Primary:
        break;
    case platform::SingleInstance::Role::Secondary:
        return 0;
    case platform::SingleInstance::Role::Unanswered:
        std::fprintf(stderr,
                     "Vexlin Capture is already running but did not answer within %d seconds; "
                     "this start ends.\n",
                     int(std::chrono::duration_cast<std::chrono::seconds>(
                             platform::SingleInstance::defaultPatience)
                             .count()));
        return 1;
    case platform::SingleInstance::Role::LockUnusable:
        std::fprintf(stderr,
                     "Vexlin Capture cannot tell whether it is already running: its lock %s, "
                     "and no running Vexlin Capture answered; if none runs, remove it and "
                     "start again.\n",
                     qPrintable(instance.lockProblem()));
        return 1;
    }

    // The one delegate lives as long as the event loop.
    shell::AppDelegate delegate;
    QObject::connect(&instance, &platform::SingleInstance::reopenRequested, &delegate, [&delegate] {
        delegate.applicationShouldHandleReopen(shell::AppDelegate::hasVisibleWindows());
    });
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

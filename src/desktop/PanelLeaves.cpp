#include "desktop/PanelLeaves.h"

#include "platform/UncoveredRepaint.h"
#include "platform/X11Server.h"

#include <QGuiApplication>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <vector>

namespace desktop {

void leaveBeforePicture(QWidget& panel, std::chrono::milliseconds limit) {
    QWindow* window = panel.windowHandle();
    // Off X11 (the offscreen platform of the tests) nothing shows on a screen.
    if (!panel.isVisible() || window == nullptr || window->handle() == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        panel.hide();
        return;
    }
    QSet<std::uint32_t> ours;
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
        if (top->handle() != nullptr) {
            ours.insert(static_cast<std::uint32_t>(top->winId()));
        }
    }
    // Made while the panel still covers its place, so that the place is read.
    platform::UncoveredRepaint repaint({static_cast<std::uint32_t>(window->winId())}, ours);
    panel.hide();
    platform::syncQtWindowSystem();
    repaint.wait(limit);
}

} // namespace desktop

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

void leaveBeforePicture(const QList<QWidget*>& panels, std::chrono::milliseconds limit) {
    std::vector<std::uint32_t> leaving;
    for (QWidget* panel : panels) {
        const QWindow* window = panel->windowHandle();
        if (panel->isVisible() && window != nullptr && window->handle() != nullptr) {
            leaving.push_back(static_cast<std::uint32_t>(window->winId()));
        }
    }
    // Off X11 (the offscreen platform of the tests) nothing shows on a screen.
    if (leaving.empty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        for (QWidget* panel : panels) {
            panel->hide();
        }
        return;
    }
    QSet<std::uint32_t> ours;
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
        if (top->handle() != nullptr) {
            ours.insert(static_cast<std::uint32_t>(top->winId()));
        }
    }
    // Made while the panels still cover their places, so that those are read.
    platform::UncoveredRepaint repaint(leaving, ours);
    for (QWidget* panel : panels) {
        panel->hide();
    }
    platform::syncQtWindowSystem();
    repaint.wait(limit);
}

void leaveBeforePicture(QWidget& panel, std::chrono::milliseconds limit) {
    leaveBeforePicture(QList<QWidget*>{&panel}, limit);
}

} // namespace desktop

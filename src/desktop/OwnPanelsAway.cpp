#include "desktop/OwnPanelsAway.h"

#include "platform/QuietWindowMap.h"
#include "platform/UncoveredRepaint.h"
#include "platform/X11Server.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace desktop {

namespace {

// The longest wait for the windows that our panels uncover to paint themselves
// again (the X server keeps no copy of what was beneath): a program that has
// not repainted by then is busy, and the picture takes what it shows.
constexpr std::chrono::milliseconds kRepaintLimit{100};

} // namespace

OwnPanelsAway::OwnPanelsAway(const QRectF& area, const QSet<std::uint32_t>& keep)
    : OwnPanelsAway(QList<QRectF>{area}, keep) {}

OwnPanelsAway::OwnPanelsAway(const QList<QRectF>& areas, const QSet<std::uint32_t>& keep) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->handle() == nullptr) {
            continue;
        }
        if (keep.contains(static_cast<std::uint32_t>(window->winId()))) {
            continue;
        }
        const QRectF frame(window->frameGeometry());
        if (std::none_of(areas.begin(), areas.end(),
                         [&](const QRectF& area) { return frame.intersects(area); })) {
            continue;
        }
        hidden_.append(Hidden{window});
    }
    if (hidden_.isEmpty()) {
        return;
    }
    // Off X11 (the offscreen platform of the tests) nothing shows on a screen.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        for (const Hidden& hidden : hidden_) {
            hidden.window->hide();
        }
        return;
    }
    QSet<std::uint32_t> ours;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr) {
            ours.insert(static_cast<std::uint32_t>(window->winId()));
        }
    }
    std::vector<std::uint32_t> leaving;
    for (const Hidden& hidden : hidden_) {
        leaving.push_back(static_cast<std::uint32_t>(hidden.window->winId()));
    }
    platform::UncoveredRepaint repaint(leaving, ours);
    for (Hidden& hidden : hidden_) {
        // A window the window manager leaves alone comes back where and as it
        // was, so Qt need not know: through Qt, every card of a stack would be
        // painted and cut again for each picture.
        hidden.quietly = (hidden.window->flags() & Qt::X11BypassWindowManagerHint) &&
                         platform::unmapWindowQuietly(hidden.window->winId());
        if (!hidden.quietly) {
            hidden.window->hide();
        }
    }
    platform::syncQtWindowSystem();
    repaint.wait(kRepaintLimit);
}

OwnPanelsAway::~OwnPanelsAway() {
    bool shown = false;
    for (const Hidden& hidden : hidden_) {
        if (hidden.window) {
            if (!hidden.quietly || !platform::mapWindowQuietly(hidden.window->winId())) {
                hidden.window->show();
            }
            shown = true;
        }
    }
    if (!shown || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    // A window mapped again shows nothing of its own until it paints on its
    // Expose event, and the caller goes on with the picture (encoding, saving)
    // before this thread gets back to its events: without a compositing
    // manager the panels would stand there unpainted meanwhile. Their last
    // painting is still in their backing stores, so it goes back at once.
    platform::syncQtWindowSystem();
    for (const Hidden& hidden : hidden_) {
        const QPointer<QWindow>& window = hidden.window;
        QWidget* widget = window ? QWidget::find(window->winId()) : nullptr;
        QBackingStore* store = widget != nullptr ? widget->backingStore() : nullptr;
        if (store != nullptr && widget->isVisible()) {
            store->flush(QRegion(QRect(QPoint(), window->size())), window);
        }
    }
    platform::syncQtWindowSystem();
}

} // namespace desktop

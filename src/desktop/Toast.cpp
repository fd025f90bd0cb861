/*
 * Shows one transient notification panel at a time near the top centre of a screen, fading it in
 * and, after visibleFor, fading it out. ToastCenter keeps the current panel and the pending
 * dismissal. Each show drops both before it builds a new ToastPanel, sized to its ToastView. The
 * scheduler, fade, screen and surface-kind services are injected, and shared() wires in the real
 * ones. Calls must come from the main thread.
 */
#include "desktop/Toast.h"

#include "desktop/PointerScreen.h"
#include "desktop/ToastView.h"
#include "platform/MainThread.h"

#include <QScreen>

#include <cmath>

namespace desktop {

ToastPanel::ToastPanel(const QString& title, const std::optional<QString>& detail,
                       const QString& symbol, const QColor& tint, PanelSurface::Kind kind)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint)
    , view_(
          new ToastView(title, detail, symbol, tint, kind == PanelSurface::Kind::translucent, this))
    , surface_(new PanelSurface(
          this, [view = view_] { return view->outline(); }, kind)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(view_->size());
    surface_->drawsOwnShadow();
}

ToastCenter::ToastCenter(Services services) : services_(std::move(services)) {}

ToastCenter::~ToastCenter() {
    pendingDismissal_.reset();
    if (current_) {
        current_->hide();
        current_->deleteLater();
    }
}

ToastCenter& ToastCenter::shared() {
    // Allocated once and never deleted, so the destructor does not run at exit.
    static auto* center =
        new ToastCenter(Services{&mainScheduler(), fadeWindow, screenUnderPointerOrFirst});
    return *center;
}

void ToastCenter::show(const QString& title, const std::optional<QString>& detail,
                       const QString& symbol, const QColor& tint) {
    platform::assertMainThread();
    // Dropping the earlier toast's dismissal means its timer never acts on the panel it held.
    pendingDismissal_.reset();
    if (current_) {
        // Replaced at once, without fading.
        current_->hide();
        current_->deleteLater();
        current_ = nullptr;
    }
    // Without a screen, the old toast is gone and nothing replaces it.
    QScreen* screen = services_.screen ? services_.screen() : nullptr;
    if (screen == nullptr) {
        return;
    }

    auto* panel =
        new ToastPanel(title, detail, symbol, tint,
                       services_.surfaceKind ? services_.surfaceKind() : PanelSurface::kindNow());
    const QRect area = screen->availableGeometry();
    // The panel is centred in the available area: with x 0, width 1920 and a panel 300 wide, x
    // comes to 810.
    const int x =
        static_cast<int>(std::round(area.x() + area.width() / 2.0 - panel->width() / 2.0));
    panel->move(x, area.y() + topMargin);
    if (services_.fade) {
        panel->surface().prepareFadeIn();
    }
    panel->show();
    panel->surface().fade(1.0, fadeInDuration, {}, services_.fade);
    current_ = panel;

    // A QPointer, so a panel deleted before the timer fires is seen as null in dismiss.
    const QPointer<ToastPanel> held(panel);
    pendingDismissal_ = services_.scheduler->after(visibleFor, [this, held] { dismiss(held); });
}

void ToastCenter::dismiss(QPointer<ToastPanel> panel) {
    if (panel.isNull()) {
        return;
    }
    // Runs when the fade-out ends. By then a newer show may have deleted the panel or replaced
    // current_, so it checks both.
    auto orderOut = [this, panel] {
        // Only this panel: a newer toast has its own dismissal.
        if (panel.isNull()) {
            return;
        }
        panel->hide();
        if (current_ == panel) {
            current_ = nullptr;
        }
        panel->deleteLater();
    };
    panel->surface().fade(0.0, fadeOutDuration, orderOut, services_.fade);
}

void showToast(const QString& title, const std::optional<QString>& detail, const QString& symbol,
               const QColor& tint) {
    ToastCenter::shared().show(title, detail, symbol, tint);
}

} // namespace desktop

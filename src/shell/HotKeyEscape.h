#pragma once

#include "app/HotKeyCenter.h"
#include "capture/CoordinatorTrace.h"
#include "desktop/EscapeKey.h"

namespace shell {

// Lends the overlays of capture the global Escape of the hot-key center.
class HotKeyEscape final : public desktop::EscapeKey {
public:
    int holdEscape(std::function<void()> handler) override {
        app::HotKeyCenter& center = app::HotKeyCenter::shared();
        const int token = center.holdEscape(std::move(handler));
        // Traced so that a test looks at the grab from another client only
        // once ours is made: its own try would take the key from under ours.
        capture::traceCoordinator(QStringLiteral("escape held=") + (center.isEscapeRegistered()
                                                                        ? QStringLiteral("true")
                                                                        : QStringLiteral("false")));
        return token;
    }
    void releaseEscape(int token) override { app::HotKeyCenter::shared().releaseEscape(token); }
};

} // namespace shell

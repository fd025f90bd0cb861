/*
 * Keeps the open pins in order of creation and is where they are made and dropped. pin() sizes a
 * window on the screen under the pointer and appends it. close() takes a pin off the list, then
 * defers its deletion. Removing a screen schedules a pass that moves each pin whose centre no
 * screen shows onto the screen in use.
 */
#include "delivery/PinManager.h"

#include "delivery/PinGeometry.h"
#include "delivery/PinWindow.h"
#include "desktop/ScreenGeometry.h"
#include "platform/MainThread.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace delivery {

PinManager& PinManager::shared() {
    // Never destroyed: its pins are windows, which must not outlive the
    // application object a static would outlive.
    static PinManager* instance = new PinManager;
    return *instance;
}

PinManager::PinManager() {
    if (qGuiApp != nullptr) {
        // Looked at once Qt has moved its own bookkeeping off the screen.
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
            // The zero delay runs the pass on a later turn of the main loop. The callback clears
            // pendingRescue_ once it has run.
            pendingRescue_ = desktop::mainScheduler().after(std::chrono::milliseconds(0), [this] {
                bringBackStranded();
                pendingRescue_.reset();
            });
        });
    }
}

PinManager::~PinManager() {
    pendingRescue_.reset();
    for (PinWindow* pin : pins_) {
        delete pin;
    }
}

void PinManager::pin(const app::Capture& capture) {
    platform::assertMainThread();
    if (capture.image.isNull()) {
        return;
    }
    QScreen* screen = desktop::ScreenGeometry::screenUnderPointer();
    // With no screen under the pointer, the first screen serves.
    if (screen == nullptr && !QGuiApplication::screens().isEmpty()) {
        screen = QGuiApplication::screens().first();
    }
    if (screen == nullptr) {
        return;
    }
    const QRectF frame =
        pinGeometry::newPinFrame(pinGeometry::pointSize(capture.image.size(), capture.scale),
                                 screen->availableGeometry(), static_cast<int>(pins_.size()));
    auto* pin = new PinWindow(capture, this, frame);
    pins_.push_back(pin);
    pin->present();
}

void PinManager::bringBackStranded() {
    QScreen* screen = desktop::ScreenGeometry::screenUnderPointer();
    if (screen == nullptr && !QGuiApplication::screens().isEmpty()) {
        screen = QGuiApplication::screens().first();
    }
    if (screen == nullptr) {
        return;
    }
    for (PinWindow* pin : pins_) {
        // Only a pin whose picture centre lies on no screen moves. One partly off-screen stays
        // put.
        if (QGuiApplication::screenAt(pin->pictureGeometry().center()) == nullptr) {
            pin->keepInside(screen->availableGeometry());
        }
    }
}

void PinManager::close(PinWindow* pin) {
    platform::assertMainThread();
    const auto found = std::find(pins_.begin(), pins_.end(), pin);
    if (found == pins_.end()) {
        return;
    }
    // It leaves the list before deletion, so closing the same pin again finds nothing and returns.
    pins_.erase(found);
    pin->hide();
    // Closing comes from the pin's own button, menu or keys, whose handlers
    // are still running.
    pin->deleteLater();
}

std::set<std::uint32_t> PinManager::windowNumbers() const {
    std::set<std::uint32_t> numbers;
    for (const PinWindow* pin : pins_) {
        numbers.insert(static_cast<std::uint32_t>(pin->winId()));
    }
    return numbers;
}

} // namespace delivery

#include "platform/TrayIconPresses.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include "platform/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Whether id is the icon window Qt makes for a tray icon on X11; the xcb
// platform plugin knows it by this name too.
bool isTrayIconWindow(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSysWindow") &&
            window->handle() != nullptr && static_cast<xcb_window_t>(window->winId()) == id) {
            return true;
        }
    }
    return false;
}

// Qt reads the pointer through XInput 2 where the server has it: a press
// comes as a generic event of that extension. Its device events begin alike
// (the X Input 2 protocol's DeviceEvent; xcb puts its full sequence number
// at byte 32, after these fields).
constexpr std::uint16_t kXiButtonPress = 4;
constexpr std::uint16_t kXiButtonRelease = 5;
struct XiDeviceEventHead {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t deviceId;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
};
static_assert(sizeof(XiDeviceEventHead) == 32);

// The major opcode of the X Input extension; 0 without it.
std::uint8_t inputExtensionOpcode() {
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return 0;
    }
    static constexpr char name[] = "XInputExtension";
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(x11->get(),
                                  xcb_query_extension(x11->get(), sizeof name - 1, name), nullptr),
        &std::free);
    return reply && reply->present ? reply->major_opcode : 0;
}

} // namespace

TrayIconPresses::TrayIconPresses(std::function<bool()> take, QObject* parent)
    : QObject(parent), take_(std::move(take)) {
    if (QCoreApplication* application = QCoreApplication::instance();
        application != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
        inputOpcode_ = inputExtensionOpcode();
        application->installNativeEventFilter(this);
    }
}

TrayIconPresses::~TrayIconPresses() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

bool TrayIconPresses::nativeEventFilter(const QByteArray& eventType, void* message,
                                        qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    bool press = false;
    std::uint32_t button = 0;
    std::uint32_t window = 0;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* core = reinterpret_cast<const xcb_button_press_event_t*>(event);
        press = type == XCB_BUTTON_PRESS;
        button = core->detail;
        window = core->event;
    } else if (type == XCB_GE_GENERIC && inputOpcode_ != 0) {
        XiDeviceEventHead head{};
        std::memcpy(&head, event, sizeof head);
        if (head.extension != inputOpcode_ ||
            (head.eventType != kXiButtonPress && head.eventType != kXiButtonRelease)) {
            return false;
        }
        press = head.eventType == kXiButtonPress;
        button = head.detail;
        window = head.event;
    } else {
        return false;
    }
    if (!press) {
        if (takenButton_ != 0 && button == takenButton_) {
            takenButton_ = 0;
            return true;
        }
        return false;
    }
    // Buttons 4 to 7 are the wheel, which a tray passes on as it goes by.
    if (button < 1 || button > 3 || !isTrayIconWindow(window) || !take_ || !take_()) {
        return false;
    }
    takenButton_ = button;
    return true;
}

} // namespace platform

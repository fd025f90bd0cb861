/*
 * Asks the X window manager, as a pager would, to activate a window or move one to the current
 * desktop, and reads which window it reports as active. The requests intern atoms and read root
 * properties through the shared X11Connection, then send a 32-bit client message to the root
 * window and flush it. True means only that the connection shows no error afterwards, not that the
 * manager did what was asked.
 */
#include "platform/WindowManagerRequests.h"

#include "platform/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

namespace {

// _NET_ACTIVE_WINDOW's source indication for a pager or task bar.
constexpr std::uint32_t kSourcePager = 2;

} // namespace

bool requestWindowActivation(QWindow* window) {
    // Only on xcb is Qt's window id an X window.
    if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    // The cast keeps the 32 bits an X window id has.
    return requestWindowActivation(static_cast<std::uint32_t>(window->winId()));
}

bool requestWindowActivation(std::uint32_t window) {
    // An id of 0 is refused before the shared connection is opened or reused.
    X11Connection* x11 = window != 0 ? X11Connection::shared() : nullptr;
    if (x11 == nullptr) {
        return false;
    }
    const xcb_atom_t type = x11->atom("_NET_ACTIVE_WINDOW");
    if (type == XCB_ATOM_NONE) {
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // The zeroed event leaves data32[2], the requester's currently active window, at 0.
    event.data.data32[0] = kSourcePager;
    // No X event of the user's led here (the second start came from a terminal
    // or a launcher, a popover closed), so there is no time of a user action
    // to give.
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root with the substructure masks, where window managers listen, rather than to
    // the target window; propagate is 0.
    xcb_send_event(x11->get(), 0, x11->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x11->get());
    return !x11->hasError();
}

bool moveToCurrentDesktop(QWindow* window) {
    if (window == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return false;
    }
    const xcb_atom_t current = x11->atom("_NET_CURRENT_DESKTOP");
    const xcb_atom_t desktop = x11->atom("_NET_WM_DESKTOP");
    if (current == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) {
        return false;
    }
    // A missing property, or one not of format 32, gives no words, and then false.
    const auto here = x11->property(x11->root(), current, 1);
    const std::vector<std::uint32_t> words = here ? here->words() : std::vector<std::uint32_t>{};
    if (words.empty()) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    const auto where = x11->property(id, desktop, 1);
    const std::vector<std::uint32_t> on = where ? where->words() : std::vector<std::uint32_t>{};
    // Already on the current desktop or on all of them (kAllDesktops): nothing is sent. A window
    // without _NET_WM_DESKTOP yet falls through and is moved.
    if (!on.empty() && (on[0] == kAllDesktops || on[0] == words[0])) {
        return true;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = desktop;
    // For _NET_WM_DESKTOP the desktop comes first and the source indication second, the reverse of
    // the activation message's layout.
    event.data.data32[0] = words[0];
    event.data.data32[1] = kSourcePager;
    xcb_send_event(x11->get(), 0, x11->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x11->get());
    return !x11->hasError();
}

std::optional<std::uint32_t> activeWindow() {
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t name = x11->atom("_NET_ACTIVE_WINDOW");
    if (name == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto property = x11->property(x11->root(), name, 1);
    if (!property) {
        return std::nullopt;
    }
    const std::vector<std::uint32_t> words = property->words();
    // A property holding XCB_WINDOW_NONE (0) means no focused window and is treated like an absent
    // property.
    if (words.empty() || words[0] == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    return words[0];
}

} // namespace platform

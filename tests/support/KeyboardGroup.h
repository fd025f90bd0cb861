#pragma once

// Switches the X server's keyboard to another layout of its keymap (group),
// as a layout switcher does. Programs that include this link xcb-xkb.
#include <xcb/xcb.h>
// xkb.h names a field "explicit"; rename it while the header is read.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <cstdint>
#include <cstdlib>

namespace testsupport {

// Locks the core keyboard to a group over a connection of its own; false
// when the server refused.
inline bool lockKeyboardGroup(std::uint8_t group) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    free(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    const xcb_void_cookie_t cookie = xcb_xkb_latch_lock_state_checked(
        connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, true, group, 0, false, 0);
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    free(error);
    xcb_disconnect(connection);
    return error == nullptr;
}

} // namespace testsupport

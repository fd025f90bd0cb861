/*
 * Sends a bare unmap or map request for the window on Qt's own X connection, from the main thread
 * only; false when qtConnection() gives null or the id is zero.
 */
#include "platform/QuietWindowMap.h"

#include "platform/MainThread.h"
#include "platform/X11Connection.h"

#include <xcb/xcb.h>

namespace platform {

bool unmapWindowQuietly(std::uint64_t window) {
    assertMainThread();
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return false;
    }
    // Nothing here flushes the connection.
    xcb_unmap_window(c, static_cast<xcb_window_t>(window));
    return true;
}

bool mapWindowQuietly(std::uint64_t window) {
    assertMainThread();
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return false;
    }
    xcb_map_window(c, static_cast<xcb_window_t>(window));
    return true;
}

} // namespace platform

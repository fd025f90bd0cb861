// Whether another client can have the keyboard now: tries to grab it, as a
// program's menu or another program's hot-key prompt would, and lets go at
// once. An active grab held by any client (a popup of ours that keeps it
// while nothing shows) makes the grab fail.
//
//   x11_keyboard_grab    exits 0 when the keyboard was free, 1 when another
//                        client holds it (says which status), 2 without X.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "x11_keyboard_grab: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_grab_keyboard_reply_t* reply =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const int status = reply ? reply->status : -1;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        return 0;
    }
    // 1 AlreadyGrabbed, 2 InvalidTime, 3 NotViewable, 4 Frozen.
    std::printf("the keyboard could not be grabbed: status %d\n", status);
    return 1;
}

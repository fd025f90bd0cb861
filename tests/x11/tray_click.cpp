// Clicks a window once, and only where the click reaches it:
//   x11_tray_click WINDOW
// With the server held, so that no other client maps, moves or restacks a
// window meanwhile, puts the pointer on the window's middle and, when that
// window is then the one under the pointer, presses and releases button 1
// there by XTEST: the press is the window's, however late its owner reads it.
// Exits 0 once it clicked; 1, having pressed nothing, while the window is not
// viewable or another window takes the pointer at its middle (an icon that
// still settles in its tray); 2 on a wrong call or without a server.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

struct Point {
    std::int16_t x;
    std::int16_t y;
};

// The middle of a viewable window in root coordinates.
std::optional<Point> viewableMiddle(xcb_connection_t* connection, xcb_window_t root,
                                    xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr)};
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return std::nullopt;
    }
    const Reply<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)};
    if (!geometry) {
        return std::nullopt;
    }
    const Reply<xcb_translate_coordinates_reply_t> place{xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, window, root,
                                  static_cast<std::int16_t>(geometry->width / 2),
                                  static_cast<std::int16_t>(geometry->height / 2)),
        nullptr)};
    if (!place) {
        return std::nullopt;
    }
    return Point{place->dst_x, place->dst_y};
}

// The deepest window under the pointer, the one a press goes to (grabs
// aside), while the pointer is at `at`; none where it is elsewhere.
xcb_window_t underPointerAt(xcb_connection_t* connection, xcb_window_t root, Point at) {
    xcb_window_t window = root;
    for (;;) {
        const Reply<xcb_query_pointer_reply_t> pointer{
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr)};
        if (!pointer || pointer->root_x != at.x || pointer->root_y != at.y) {
            return XCB_WINDOW_NONE;
        }
        if (pointer->child == XCB_WINDOW_NONE) {
            return window;
        }
        window = pointer->child;
    }
}

void fake(xcb_connection_t* connection, xcb_window_t root, std::uint8_t type, std::uint8_t detail,
          Point at = {0, 0}) {
    xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, root, at.x, at.y, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "no X server\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;

    xcb_grab_server(connection);
    bool clicked = false;
    if (const std::optional<Point> middle = viewableMiddle(connection, root, window)) {
        fake(connection, root, XCB_MOTION_NOTIFY, 0, *middle);
        if (underPointerAt(connection, root, *middle) == window) {
            fake(connection, root, XCB_BUTTON_PRESS, 1);
            fake(connection, root, XCB_BUTTON_RELEASE, 1);
            clicked = true;
        }
    }
    xcb_ungrab_server(connection);
    // A round trip: the server has dealt out the click before we go.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return clicked ? 0 : 1;
}

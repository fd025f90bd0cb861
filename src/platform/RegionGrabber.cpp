/*
 * Grabs rectangles of the X root window as QImages over a private xcb connection of its own.
 * open() makes that connection, works out the server's pixel layout for the root visual and checks
 * whether the MIT-SHM extension answers a version query. State owns the connection and the
 * FrameSegments. grab() checks the rectangle against the root's current size, then leaves the
 * reading to FrameSegments.
 */
#include "platform/RegionGrabber.h"

#include "platform/FrameSegments.h"
#include "platform/ServerPixels.h"
#include "platform/X11Connection.h"

#include <xcb/shm.h>

#include <cstdlib>

namespace platform {

struct RegionGrabber::State {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    PixelLayout layout;
    bool shm = false;
    FrameSegments frames;

    ~State() {
        if (connection != nullptr) {
            // The segments are released while the connection still lives, since releasing them
            // needs it.
            frames.release(connection);
            xcb_disconnect(connection);
        }
    }
};

std::unique_ptr<RegionGrabber> RegionGrabber::open() {
    const std::optional<PrivateConnection> opened = openPrivateConnection();
    if (!opened) {
        return nullptr;
    }
    xcb_connection_t* connection = opened->connection;
    std::unique_ptr<RegionGrabber> grabber(new RegionGrabber());
    State& s = *grabber->d;
    s.connection = connection;
    s.screen = opened->screen;
    s.layout = serverPixelLayout(connection, s.screen, s.screen->root_depth, s.screen->root_visual);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm != nullptr && shm->present) {
        xcb_generic_error_t* error = nullptr;
        auto* version =
            xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), &error);
        // Shared memory counts only when the version query got a reply; the reply and the error
        // are freed either way.
        s.shm = version != nullptr;
        std::free(version);
        std::free(error);
    }
    return grabber;
}

RegionGrabber::RegionGrabber() : d(std::make_unique<State>()) {}

RegionGrabber::~RegionGrabber() = default;

bool RegionGrabber::isBroken() const {
    return xcb_connection_has_error(d->connection) != 0;
}

bool RegionGrabber::usesSharedMemory() const {
    // False once the frames report refused(), even with the extension present.
    return d->shm && !d->frames.refused();
}

QImage RegionGrabber::grab(const QRect& rect) {
    if (rect.isEmpty() || isBroken()) {
        return {};
    }
    xcb_connection_t* c = d->connection;
    // The root may have changed size since the last frame (RandR): only an
    // area wholly on it makes a frame.
    xcb_generic_error_t* error = nullptr;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, d->screen->root), &error);
    std::free(error);
    if (geometry == nullptr) {
        return {};
    }
    const QRect root(0, 0, geometry->width, geometry->height);
    std::free(geometry);
    // A 1920x1080 root turns away a rect at x 1900 that is 40 wide, its right edge reaching 1939.
    if (!root.contains(rect)) {
        return {};
    }
    return d->frames.read(c, d->screen->root, rect, d->layout, d->shm);
}

} // namespace platform

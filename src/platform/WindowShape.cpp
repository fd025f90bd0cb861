/*
 * Detects a compositing manager and sets or clears X Shape regions on Qt's native windows. The
 * check uses the program's shared connection: it builds the _NET_WM_CM_S<n> selection name from
 * the root's screen index and asks whether the selection has an owner. The shape requests go on
 * Qt's own connection, so they follow Qt's requests that made the window, and are flushed without
 * waiting for a reply.
 */
#include "platform/WindowShape.h"

#include "platform/X11Connection.h"

#include <QGuiApplication>

#include <xcb/shape.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::uint32_t compositingSelection() {
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return XCB_ATOM_NONE;
    }
    int number = 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x11->get()));
    // Counts the screens before the one whose root is the connection's; with no match the number
    // ends at the screen count.
    for (; it.rem > 0 && it.data->root != x11->root(); xcb_screen_next(&it)) {
        ++number;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    return x11->atom(name.constData());
}

bool compositingManagerRunning() {
    const xcb_atom_t selection = compositingSelection();
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_connection_t* c = X11Connection::shared()->get();
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), &error);
    std::free(error);
    // The error is freed unread: a failed request counts as no owner, hence no compositing
    // manager.
    const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

namespace {

bool setShape(std::uint64_t window, const QRegion& pixels, xcb_shape_kind_t kind) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr || window == 0) {
        return false;
    }
    std::vector<xcb_rectangle_t> rectangles;
    rectangles.reserve(static_cast<std::size_t>(pixels.rectCount()));
    for (const QRect& rect : pixels) {
        rectangles.push_back(
            {static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
             static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height())});
    }
    // SO_SET replaces that kind's previous shape; offsets 0, 0 keep the region relative to the
    // window's corner. An empty region sends no rectangles and so makes the shape empty.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window), 0, 0,
                         static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    xcb_flush(c);
    return true;
}

} // namespace

bool setWindowShape(std::uint64_t window, const QRegion& pixels) {
    return setShape(window, pixels, XCB_SHAPE_SK_BOUNDING);
}

bool setWindowInputShape(std::uint64_t window, const QRegion& pixels) {
    return setShape(window, pixels, XCB_SHAPE_SK_INPUT);
}

bool clearWindowShape(std::uint64_t window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr || window == 0) {
        return false;
    }
    // A mask of XCB_NONE removes the bounding shape, restoring the plain rectangle; the input
    // shape stays as it was.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, static_cast<xcb_window_t>(window), 0,
                   0, XCB_NONE);
    xcb_flush(c);
    return true;
}

} // namespace platform

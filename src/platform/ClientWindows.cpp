/*
 * Describes the X11 client windows listed on the root window. For each window id, send queues a
 * batch of requests: attributes, geometry, origin relative to the root, tree and eight properties.
 * receive then collects the replies into a ClientWindow, or nothing when a core reply failed.
 * Because a whole list is queued before any reply is read, the list costs one round trip plus the
 * climbs to each top-level window. The ids come from the root's _NET_CLIENT_LIST_STACKING,
 * reversed to run front to back, or from _NET_CLIENT_LIST. Every entry point returns empty when
 * there is no shared X11Connection.
 */
#include "platform/ClientWindows.h"

#include "platform/X11Connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The requests for one window, all sent before any reply is awaited so that a
// whole list costs one round trip.
struct Pending {
    xcb_window_t window = 0;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_query_tree_cookie_t tree{};
    xcb_get_property_cookie_t extents{}, netName{}, name{}, pid{}, wmClass{}, types{}, states{},
        opacity{};
};

struct Atoms {
    xcb_atom_t extents, netName, utf8, pid, types, states, opacity;
    explicit Atoms(X11Connection& x11)
        : extents(x11.atom("_NET_FRAME_EXTENTS"))
        , netName(x11.atom("_NET_WM_NAME"))
        , utf8(x11.atom("UTF8_STRING"))
        , pid(x11.atom("_NET_WM_PID"))
        , types(x11.atom("_NET_WM_WINDOW_TYPE"))
        , states(x11.atom("_NET_WM_STATE"))
        , opacity(x11.atom("_NET_WM_WINDOW_OPACITY")) {}
};

// Asks for the property with any type, from offset 0, without deleting it. `words` caps the value
// in 32-bit units, so longer values come back cut to 4096 bytes by default.
xcb_get_property_cookie_t ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                              std::uint32_t words = 1024) {
    return xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
}

// Nothing here waits, so calling it for every id before the first receive keeps all the requests
// in flight together.
Pending send(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, xcb_window_t window) {
    Pending p;
    p.window = window;
    p.attributes = xcb_get_window_attributes(c, window);
    p.geometry = xcb_get_geometry(c, window);
    p.origin = xcb_translate_coordinates(c, window, root, 0, 0);
    p.tree = xcb_query_tree(c, window);
    // Four words are exactly the left, right, top and bottom extents; frameAroundClient ignores
    // any other count.
    p.extents = ask(c, window, atoms.extents, 4);
    p.netName = ask(c, window, atoms.netName);
    p.name = ask(c, window, XCB_ATOM_WM_NAME);
    p.pid = ask(c, window, atoms.pid, 1);
    p.wmClass = ask(c, window, XCB_ATOM_WM_CLASS);
    p.types = ask(c, window, atoms.types, 32);
    p.states = ask(c, window, atoms.states, 32);
    p.opacity = ask(c, window, atoms.opacity, 1);
    return p;
}

// Owns one property reply and frees it once; copying is deleted so two owners can never free the
// same reply. ok() is false both for a failed request and for a property the window does not have
// (type None).
struct Reply {
    xcb_get_property_reply_t* reply;
    explicit Reply(xcb_get_property_reply_t* r) : reply(r) {}
    ~Reply() { std::free(reply); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    bool ok() const { return reply != nullptr && reply->type != XCB_ATOM_NONE; }
    int length() const { return ok() ? xcb_get_property_value_length(reply) : 0; }
    const char* bytes() const { return static_cast<const char*>(xcb_get_property_value(reply)); }
    // Only 32-bit format values are read; length() is in bytes, so three atoms arrive as 12 bytes
    // and give three words. Any other format, or an absent property, gives an empty list.
    std::vector<std::uint32_t> words() const {
        std::vector<std::uint32_t> out;
        if (ok() && reply->format == 32) {
            out.resize(static_cast<std::size_t>(length()) / 4);
            if (!out.empty()) {
                std::memcpy(out.data(), bytes(), out.size() * 4);
            }
        }
        return out;
    }
};

Reply take(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return Reply(fetchReply(c, xcb_get_property_reply, cookie));
}

QStringList atomNames(X11Connection& x11, const std::vector<std::uint32_t>& atoms) {
    QStringList names;
    for (std::uint32_t atom : atoms) {
        names.append(x11.atomName(atom));
    }
    return names;
}

// All twelve replies are taken, even when an early one failed, so none is left unread on the
// connection. A window yields a record only when attributes, geometry, origin and tree all
// arrived, for example not when it was destroyed after being listed.
std::optional<ClientWindow> receive(X11Connection& x11, const Atoms& atoms, const Pending& p) {
    xcb_connection_t* c = x11.get();
    auto* attributes = fetchReply(c, xcb_get_window_attributes_reply, p.attributes);
    auto* geometry = fetchReply(c, xcb_get_geometry_reply, p.geometry);
    auto* origin = fetchReply(c, xcb_translate_coordinates_reply, p.origin);
    auto* tree = fetchReply(c, xcb_query_tree_reply, p.tree);
    Reply extents = take(c, p.extents), netName = take(c, p.netName), name = take(c, p.name),
          pid = take(c, p.pid), wmClass = take(c, p.wmClass), types = take(c, p.types),
          states = take(c, p.states), opacity = take(c, p.opacity);

    std::optional<ClientWindow> result;
    if (attributes != nullptr && geometry != nullptr && origin != nullptr && tree != nullptr) {
        ClientWindow w;
        w.id = p.window;
        w.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        w.frame = frameAroundClient(
            QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
            extents.words());
        // _NET_WM_NAME is used only when typed UTF8_STRING; otherwise WM_NAME is the title, and a
        // window with neither keeps the default.
        if (netName.ok() && netName.reply->type == atoms.utf8) {
            w.title = QString::fromUtf8(netName.bytes(), netName.length());
        } else if (name.ok()) {
            // WM_NAME is STRING (Latin-1) or, rarely, COMPOUND_TEXT; read the
            // latter as UTF-8, which is right for its ASCII part.
            w.title = name.reply->type == XCB_ATOM_STRING
                          ? QString::fromLatin1(name.bytes(), name.length())
                          : QString::fromUtf8(name.bytes(), name.length());
        }
        if (const auto words = pid.words(); !words.empty()) {
            w.pid = static_cast<std::int32_t>(words[0]);
        }
        if (wmClass.ok()) {
            // "instance\0class\0"
            const QByteArray both(wmClass.bytes(), wmClass.length());
            const QList<QByteArray> parts = both.split('\0');
            w.instanceName = QString::fromLocal8Bit(parts.value(0));
            // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail, giving instance
            // xterm and class XTerm. A value with no NUL uses its one part for both.
            w.className = QString::fromLocal8Bit(parts.size() > 1 ? parts[1] : parts.value(0));
        }
        w.types = atomNames(x11, types.words());
        w.states = atomNames(x11, states.words());
        if (const auto words = opacity.words(); !words.empty()) {
            // The property runs from 0 to 0xFFFFFFFF for fully opaque, so 0xFFFFFFFF gives 1.0 and
            // 0x7FFFFFFF about 0.5.
            w.opacity = static_cast<double>(words[0]) / 4294967295.0;
        }
        // Climb to the child of the root: the manager's frame when reparented.
        xcb_window_t child = p.window;
        xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        // Each step costs one more round trip. A failed query stops the climb, and topLevel stays
        // at the last window reached; a window whose parent is the root is its own topLevel.
        while (parent != root && parent != XCB_WINDOW_NONE) {
            auto* up = fetchReply(c, xcb_query_tree_reply, xcb_query_tree(c, parent));
            if (up == nullptr) {
                break;
            }
            child = parent;
            parent = up->parent;
            std::free(up);
        }
        w.topLevel = child;
        result = w;
    }
    std::free(attributes);
    std::free(geometry);
    std::free(origin);
    std::free(tree);
    return result;
}

} // namespace

QRect frameAroundClient(const QRect& client, const std::vector<std::uint32_t>& extents) {
    if (extents.size() != 4) {
        return client;
    }
    const std::uint32_t left = extents[0], right = extents[1], top = extents[2],
                        bottom = extents[3];
    const auto width = static_cast<std::uint32_t>(std::max(client.width(), 0));
    const auto height = static_cast<std::uint32_t>(std::max(client.height(), 0));
    // Every extent must be at most maxFrameExtent, and neither side pair may exceed the client's
    // size. For an 800×600 client at (100,100) with extents {4,4,30,4}, all checks pass and the
    // frame becomes 808×634 at (96,70).
    const bool believable = std::max({left, right, top, bottom}) <= maxFrameExtent &&
                            std::max(left, right) <= width && std::max(top, bottom) <= height;
    if (!believable) {
        return client;
    }
    return client.adjusted(-static_cast<int>(left), -static_cast<int>(top), static_cast<int>(right),
                           static_cast<int>(bottom));
}

// Has no fallback to _NET_CLIENT_LIST: without a stacking list the result is empty. Otherwise the
// topmost window comes first.
std::vector<std::uint32_t> clientStackingOrder() {
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return {};
    }
    auto list = x11->property(x11->root(), x11->atom("_NET_CLIENT_LIST_STACKING"));
    if (!list) {
        return {};
    }
    std::vector<std::uint32_t> ids = list->words();
    // The property runs bottom to top.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

namespace {

// Queues every window's requests first, then reads the replies in the same order. Windows that
// give no record are skipped, so the result can be shorter than `ids` but keeps their order.
QList<ClientWindow> readClientWindows(X11Connection& x11, const std::vector<std::uint32_t>& ids) {
    QList<ClientWindow> windows;
    const Atoms atoms(x11);
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    for (std::uint32_t id : ids) {
        pending.push_back(send(x11.get(), x11.root(), atoms, id));
    }
    for (const Pending& p : pending) {
        if (auto window = receive(x11, atoms, p)) {
            windows.append(*window);
        }
    }
    return windows;
}

} // namespace

QList<ClientWindow> clientWindowsFrontToBack() {
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return {};
    }
    auto list = x11->property(x11->root(), x11->atom("_NET_CLIENT_LIST_STACKING"));
    // Without a stacking list, the mapping-order list stands in and is reversed the same way.
    if (!list) {
        list = x11->property(x11->root(), x11->atom("_NET_CLIENT_LIST"));
    }
    if (!list) {
        return {};
    }
    std::vector<std::uint32_t> ids = list->words();
    // The stacking list runs bottom to top.
    std::reverse(ids.begin(), ids.end());
    return readClientWindows(*x11, ids);
}

QList<ClientWindow> clientWindowsInMappingOrder() {
    X11Connection* x11 = X11Connection::shared();
    if (x11 == nullptr) {
        return {};
    }
    const auto list = x11->property(x11->root(), x11->atom("_NET_CLIENT_LIST"));
    if (!list) {
        return {};
    }
    return readClientWindows(*x11, list->words());
}

std::optional<ClientWindow> clientWindow(std::uint32_t id) {
    X11Connection* x11 = X11Connection::shared();
    // Id 0 is no window, so it is refused before any request is sent.
    if (x11 == nullptr || id == 0) {
        return std::nullopt;
    }
    const Atoms atoms(*x11);
    // One window's batch is sent and read back at once, so this costs a round trip of its own.
    return receive(*x11, atoms, send(x11->get(), x11->root(), atoms, id));
}

} // namespace platform

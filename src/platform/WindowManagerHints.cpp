#include "platform/WindowManagerHints.h"

#include "platform/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QScopeGuard>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace platform {

namespace {

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): flags, four obsolete words, minimum and
// maximum size, increments, then the minimum and maximum aspect as
// numerator and denominator, base size and gravity; 18 words.
constexpr std::size_t kHintWords = 18;
constexpr std::uint32_t kMinSizeFlag = 1u << 4;
constexpr std::uint32_t kAspectFlag = 1u << 7;
constexpr std::size_t kMinSize = 5;
constexpr std::size_t kMinAspect = 11;
constexpr std::size_t kMaxAspect = 13;
constexpr std::uint32_t kBaseSizeFlag = 1u << 8;
constexpr std::size_t kBaseSize = 15;

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t result = XCB_ATOM_NONE;
    if (reply != nullptr) {
        result = reply->atom;
    }
    std::free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    auto* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_window_t root = XCB_WINDOW_NONE;
    if (reply != nullptr) {
        root = reply->root;
    }
    std::free(reply);
    return root;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                std::array<std::uint32_t, 5> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

struct ResizeHints {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
    QSize minimum;
    QSize base;

    // The property's words with these hints in them, or nothing when they
    // are there already.
    std::optional<std::array<std::uint32_t, kHintWords>>
    mergedInto(std::array<std::uint32_t, kHintWords> hints) const {
        const auto before = hints;
        hints[0] |= kAspectFlag | kMinSizeFlag;
        hints[kMinSize] = static_cast<std::uint32_t>(minimum.width() + base.width());
        hints[kMinSize + 1] = static_cast<std::uint32_t>(minimum.height() + base.height());
        // Qt sends resize increments of whole points, where a point is more
        // than a pixel, with a base size of 0 x 0: without a base, window
        // managers would count the increments from the minimum instead, off
        // the whole points.
        if (!base.isNull()) {
            // Window managers take the base off before they hold the ratio.
            hints[0] |= kBaseSizeFlag;
        }
        hints[kBaseSize] = static_cast<std::uint32_t>(base.width());
        hints[kBaseSize + 1] = static_cast<std::uint32_t>(base.height());
        hints[kMinAspect] = hints[kMaxAspect] = numerator;
        hints[kMinAspect + 1] = hints[kMaxAspect + 1] = denominator;
        if (hints == before) {
            return std::nullopt;
        }
        return hints;
    }
};

// Writes `kept` into the window's WM_NORMAL_HINTS, keeping what Qt wrote
// there (position, size, maximum, gravity); nothing when they are there.
void writeResizeHints(xcb_connection_t* c, xcb_window_t window, const ResizeHints& kept) {
    std::array<std::uint32_t, kHintWords> hints{};
    auto* reply = fetchReply(c, xcb_get_property_reply,
                             xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                              XCB_ATOM_WM_SIZE_HINTS, 0, kHintWords));
    if (reply != nullptr && reply->format == 32) {
        const auto words = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
        std::memcpy(hints.data(), xcb_get_property_value(reply), std::min(words, kHintWords) * 4);
    }
    std::free(reply);
    if (const auto merged = kept.mergedInto(hints)) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, kHintWords, merged->data());
        xcb_flush(c);
    }
}

// The hints each window keeps, written again whenever its WM_NORMAL_HINTS
// change without them (Qt's own rewrites), forgotten with the window. Qt
// asks for property and structure changes on every window it makes.
class KeptResizeHints final : public QAbstractNativeEventFilter {
public:
    static KeptResizeHints& shared() {
        static auto* kept = [] {
            auto* made = new KeptResizeHints;
            qGuiApp->installNativeEventFilter(made);
            return made;
        }();
        return *kept;
    }

    void keep(xcb_window_t window, const ResizeHints& hints) { windows_[window] = hints; }
    // A copy: what is kept may be asked anew while it is in use.
    std::optional<ResizeHints> kept(xcb_window_t window) const {
        const auto found = windows_.find(window);
        if (found == windows_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || windows_.empty()) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            const auto found = windows_.find(change->window);
            if (found != windows_.end() && change->atom == XCB_ATOM_WM_NORMAL_HINTS &&
                change->state == XCB_PROPERTY_NEW_VALUE) {
                if (xcb_connection_t* c = qtConnection()) {
                    writeResizeHints(c, found->first, found->second);
                }
            }
            break;
        }
        case XCB_DESTROY_NOTIFY:
            windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::unordered_map<xcb_window_t, ResizeHints> windows_;
};

} // namespace

bool setResizeHints(std::uint64_t window, QSize ratio, QSize minimum, QSize base) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0 || ratio.width() <= 0 || ratio.height() <= 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const int divisor = std::gcd(ratio.width(), ratio.height());
    ResizeHints hints;
    hints.numerator = static_cast<std::uint32_t>(ratio.width() / divisor);
    hints.denominator = static_cast<std::uint32_t>(ratio.height() / divisor);
    hints.minimum = minimum.expandedTo(QSize(1, 1));
    hints.base = base.isEmpty() ? QSize(0, 0) : base;
    KeptResizeHints::shared().keep(id, hints);
    writeResizeHints(c, id, hints);
    return true;
}

void keepResizeHintsThrough(std::uint64_t window, const std::function<void()>& change) {
    xcb_connection_t* c = qtConnection();
    const auto id = static_cast<xcb_window_t>(window);
    if (c == nullptr || window == 0 || !KeptResizeHints::shared().kept(id)) {
        change();
        return;
    }
    // Held only while requests of our own are made: Qt's move or resize
    // waits for no other client, nor does a look at the property.
    xcb_grab_server(c);
    const auto ungrab = qScopeGuard([c] {
        xcb_ungrab_server(c);
        xcb_flush(c);
    });
    change();
    // Looked up again: the change may have asked for other hints (another
    // margin), or the window may have gone.
    if (const std::optional<ResizeHints> kept = KeptResizeHints::shared().kept(id)) {
        writeResizeHints(c, id, *kept);
    }
}

bool setFrameExtents(std::uint64_t window, QMargins margins) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    static const xcb_atom_t extents = atom(c, "_GTK_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE) {
        return false;
    }
    if (margins.isNull()) {
        xcb_delete_property(c, id, extents);
    } else {
        const std::array<std::uint32_t, 4> words{
            static_cast<std::uint32_t>(std::max(margins.left(), 0)),
            static_cast<std::uint32_t>(std::max(margins.right(), 0)),
            static_cast<std::uint32_t>(std::max(margins.top(), 0)),
            static_cast<std::uint32_t>(std::max(margins.bottom(), 0))};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, extents, XCB_ATOM_CARDINAL, 32,
                            words.size(), words.data());
    }
    xcb_flush(c);
    return true;
}

bool declineCompositorShadow(std::uint64_t window) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return false;
    }
    static const xcb_atom_t shadow = atom(c, "_COMPTON_SHADOW");
    if (shadow == XCB_ATOM_NONE) {
        return false;
    }
    const std::uint32_t none = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), shadow,
                        XCB_ATOM_CARDINAL, 32, 1, &none);
    xcb_flush(c);
    return true;
}

bool showOnAllDesktops(std::uint64_t window) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    if (root == XCB_WINDOW_NONE || desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE ||
        sticky == XCB_ATOM_NONE) {
        return false;
    }
    // A window manager reads the property when it maps the window and takes
    // the messages once it manages it; either way the window ends up sticky.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    sendToRoot(c, root, id, desktop, {kAllDesktops, kSourceApplication, 0, 0, 0});
    sendToRoot(c, root, id, state, {kStateAdd, sticky, 0, kSourceApplication, 0});
    xcb_flush(c);
    return true;
}

} // namespace platform

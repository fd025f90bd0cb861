#include "platform/WindowOpacity.h"

#include "platform/X11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace platform {

bool setWindowOpacityLevel(std::uint64_t window, double level) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || window == 0) {
        return false;
    }
    // Atoms are the server's: one interned on the program's own connection
    // names the same property.
    X11Connection* own = X11Connection::shared();
    const xcb_atom_t opacity =
        own != nullptr ? own->atom("_NET_WM_WINDOW_OPACITY") : xcb_atom_t(XCB_ATOM_NONE);
    if (opacity == XCB_ATOM_NONE) {
        return false;
    }
    // The scale Qt uses: 0xffffffff is opaque.
    const auto value =
        static_cast<std::uint32_t>(std::llround(std::clamp(level, 0.0, 1.0) * 0xffffffffU));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), opacity,
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    return true;
}

} // namespace platform

#pragma once

#include <cstdint>

namespace platform {

// Tells compositing managers the opacity of one of Qt's own native windows,
// `level` from 0 to 1, as _NET_WM_WINDOW_OPACITY, full opacity included: Qt
// writes the property only for a level below 1 set after the window was
// made, and a compositing manager that finds none applies rules of its own
// (picom's inactive-opacity shows every inactive window at 80 % in its
// example configuration) where the program's choice should hold. Sent on
// Qt's own connection; false, and nothing done, when Qt does not run on X11.
bool setWindowOpacityLevel(std::uint64_t window, double level);

} // namespace platform

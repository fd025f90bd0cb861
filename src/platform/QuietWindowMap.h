#pragma once

#include <cstdint>

namespace platform {

// Takes one of Qt's own top-level windows that no window manager handles off
// the screen, or puts it back, on Qt's connection and without telling Qt: for
// a window that leaves for a moment (a picture of the screen) and comes back
// as it was. Qt hears the server's notices afterwards and keeps the window
// shown, with its painting and its shape: hidden and shown through Qt it
// would be painted, cut and laid out again from the start. False, and
// nothing done, when Qt does not run on X11. Main thread only.
bool unmapWindowQuietly(std::uint64_t window);
bool mapWindowQuietly(std::uint64_t window);

} // namespace platform

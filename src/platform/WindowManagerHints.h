#pragma once

#include <QMargins>
#include <QSize>

#include <cstdint>
#include <functional>

namespace platform {

// Hints to the window manager about one of Qt's own native windows that Qt
// has no call for. Sent on Qt's own connection, after the requests that made
// and sized the window. False, and nothing done, when Qt does not run on X11.

// Asks that resizing by the edges keep width : height at `ratio` (the aspect
// fields of WM_NORMAL_HINTS, minimum and maximum alike) and stop at
// `minimum` device pixels. Qt writes the whole property again whenever it
// moves or resizes the window itself, dropping both: the hints are kept, and
// written again each time the property changes without them, until the
// window is destroyed or they are asked anew (a move or resize of the
// program's own goes through keepResizeHintsThrough, which leaves no moment
// without them). The minimum binds the user's resizing only: the program may
// still make the window smaller. A window with room around what it shows (a
// margin for a shadow) gives that room as `base`: the ratio and the minimum
// then hold for the window less the base.
bool setResizeHints(std::uint64_t window, QSize ratio, QSize minimum, QSize base = {});

// Runs `change`, Qt's own move or resize of `window` (which rewrites
// WM_NORMAL_HINTS), and writes the window's kept resize hints back in the
// same step: the server serves no other client between Qt's write and ours,
// so a window manager, or anyone else, that reads the property on its change
// finds the hints. Just runs `change` where none are kept or not on X11.
void keepResizeHintsThrough(std::uint64_t window, const std::function<void()>& change);

// Tells the desktop that the window draws its own shadow in `margins`
// (device pixels) around what it shows, as _GTK_FRAME_EXTENTS: compositing
// managers that honour it draw no second shadow round the window, and window
// managers that read it place and snap what shows, not the margin. Null
// margins take the property away.
bool setFrameExtents(std::uint64_t window, QMargins margins);

// Asks compositing managers of the compton line (picom) to draw no shadow for
// the window at all (_COMPTON_SHADOW 0), before it is mapped. For a window
// over the whole display that shows only a few marks, cut to them or clear
// elsewhere: such a manager draws a shadow under every part the shape leaves
// out, which darkens the whole desktop, and the recordings of it too.
bool declineCompositorShadow(std::uint64_t window);

// Puts a mapped window on every virtual desktop: _NET_WM_DESKTOP 0xFFFFFFFF
// and the sticky state, asked of the window manager the way EWMH says.
bool showOnAllDesktops(std::uint64_t window);

} // namespace platform

#pragma once

#include "app/EncodedShot.h"
#include "desktop/CaptureDisplay.h"
#include "desktop/CaptureError.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QScreen;

namespace capture {

// A picture of one window by itself.
struct WindowPicture {
    QImage image;
    double scale = 1.0; // pixels per point
    // Whether the picture shows the window by itself: false when it is what
    // the screen shows of it, cut by the screen's edge or with another
    // window in front (it then gets no drawn shadow).
    bool alone = true;
};

// Still pictures of the screen: whole displays, an area of one display, one
// window alone, and the shadow drawn around a window picture. Pictures are
// RGB32 (ARGB32 premultiplied where a window has transparency) with the
// display's scale as device pixel ratio. Main thread only.
//
// Own-window rule: no window of ours shows in a picture except those in the
// keep set, i.e. our titled normal windows (WindowList::ownCapturableWindowIDs)
// and the pinned screenshots. See OwnPanelsAway for how.
namespace ScreenCapturer {

// The window numbers of the open pinned screenshots, given by the delivery
// library at start-up; none until then.
void setPinnedWindowNumbers(std::function<QSet<std::uint32_t>()> source);

// Our windows that may appear in pictures: own capturable windows ∪ pins.
QSet<std::uint32_t> keepSet();

// One picture per screen, in the screens' order; a screen without a display
// identifier is skipped. `showsCursor` draws the pointer in. None at all, or
// a display the server cannot read: noDisplays.
std::variant<std::vector<desktop::DisplaySnapshot>, desktop::CaptureError>
displaySnapshots(const QList<QScreen*>& screens, bool showsCursor,
                 const QSet<std::uint32_t>& keeping);

// The display's picture as in displaySnapshots, encoded to PNG with the
// resolution of its scale as it is read from the screen, so that the whole
// picture is never made (see app::EncodedShot). Nothing when the screen
// cannot be read so (no shared memory with the server, another pixel layout,
// no display identifier, memory running out): then the caller takes a picture.
std::optional<app::EncodedShot> encodedDisplayShot(QScreen* screen, bool showsCursor,
                                                   const QSet<std::uint32_t>& keeping);

// The part `rect` (the display's own points) of a display as it is now, in
// whole pixels. Nothing of it on the display: noDisplays.
std::variant<QImage, desktop::CaptureError> shot(const desktop::CaptureDisplay& display,
                                                 const QRectF& rect,
                                                 const QSet<std::uint32_t>& keeping);

// A window alone, with its frame, at the scale of the display that holds its
// centre. Read from its own pixmap when a compositing manager redirects
// windows (nothing in front of it shows); otherwise cut from the screen:
// from `frozen` (pictures of the displays taken before our overlay appeared)
// when one of them holds the whole window, else from the screen now with our
// panels away. Cut from the screen, a window partly off the displays is its
// part on the display that holds its centre, and one with another window in
// front is what the screen shows; neither is alone. A window that is gone,
// unmapped, minimised or wholly off the displays: windowNotFound.
std::variant<WindowPicture, desktop::CaptureError>
windowImage(std::uint32_t id, const std::vector<desktop::DisplaySnapshot>& frozen = {});

// The window picture with its drawn shadow (see WindowShadow).
QImage addWindowShadow(const QImage& image, double scale);

} // namespace ScreenCapturer

} // namespace capture

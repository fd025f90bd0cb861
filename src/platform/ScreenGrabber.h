#pragma once

#include "platform/ScreenBand.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Reads pixels from the X server: the root window (what the screen shows) and
// a redirected window's own pixmap. Main thread only; one shared instance.
//
// Reads go through MIT-SHM into shared segments that are kept and reused
// for a while after the last read: the root's pictures a band of rows at a
// time through a small segment of their own (BandReader), other reads whole
// through one that grows when a larger read comes. Without MIT-SHM (a remote
// server, or no extension) the pixels come in the reply of a plain GetImage.
class ScreenGrabber {
public:
    static constexpr std::chrono::milliseconds segmentLifetime{2000};
    // The root's small band segment (2 MiB) stays longer: made anew, its
    // pages fault in one by one on both sides, which cost a shot some 8 ms.
    static constexpr std::chrono::milliseconds bandSegmentLifetime{10000};

    // Null without an X server.
    static ScreenGrabber* shared();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    // The root window's size in pixels.
    QSize rootSize() const;

    // The pixels of the root window inside `rect` (clipped to the root) as
    // RGB32; null when nothing of it is on the root or the server refuses.
    QImage grabRoot(const QRect& rect);
    // The same pixels handed on a band of rows at a time, top to bottom, as
    // they are read, without a picture of the whole (see BandReader::stream):
    // `take` gets each band (see ScreenBand) and may draw on it. False when
    // they cannot be read so (no MIT-SHM, a server of another pixel layout,
    // nothing of `rect` on the root) or a band failed midway: then the
    // caller reads with grabRoot.
    bool streamRoot(const QRect& rect, const std::function<bool(ScreenBand& band)>& take);

    // Whether a compositing manager runs (owns _NET_WM_CM_S<screen>): then
    // every top-level window is redirected and its pixmap holds all of it,
    // even the parts other windows cover.
    bool compositorRunning();

    // The pixels of `rect` (root-window pixels) of a redirected top-level
    // window's own pixmap, clipped to the window: ARGB32 premultiplied for a
    // window with an alpha channel, else RGB32. Nothing when the window is not
    // redirected, gone or the server refuses.
    std::optional<QImage> grabRedirectedWindow(std::uint32_t topLevel, const QRect& rect);

    // The pointer's picture (ARGB32 premultiplied) and where its top-left
    // corner is on the root, from XFixes; nothing without XFixes.
    struct Cursor {
        QImage image;
        QPoint topLeft;
    };
    std::optional<Cursor> cursor();

    // For tests and the benchmark: turn MIT-SHM off to use the GetImage path.
    void setSharedMemoryEnabled(bool enabled);
    bool sharedMemoryEnabled() const;
    // The size of the segment held now; 0 when none is.
    std::size_t segmentBytes() const;

private:
    ScreenGrabber();
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform

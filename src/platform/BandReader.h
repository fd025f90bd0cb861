#pragma once

#include "platform/ScreenBand.h"
#include "platform/ServerPixels.h"
#include "platform/SharedSegment.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// Reads a large area of a drawable (a whole screen) a band of rows at a time
// through one small shared-memory segment, into memory of our own in 2 MiB
// pages (PageRoom). The server fills one half of the segment while the other
// half is copied out, and the picture's fresh pages are filled as the bands
// come, by the reading thread and a few helpers.
//
// A screen's worth of fresh shared memory is dear: its 4 KiB pages (shared
// memory gets no larger ones from the kernel's defaults) are faulted in one
// by one, by the server as it writes and by us as we read. On the virtual
// machine this was measured on, a new 33 MB segment for a 4K shot cost the
// server some 90 ms and us 45 ms, where 33 MB in 2 MiB pages cost 5 ms and the
// copy a few more. The small segment is kept, so its pages are warm for the
// next shot, and the picture never holds it: a shot taken while the previous
// one's card is open does not need a new segment.
class BandReader {
public:
    // Each half of the segment.
    static constexpr std::size_t bandBytes = std::size_t{1} << 20;

    // The pixels of `rect` of `drawable` as RGB32 (ARGB32 premultiplied at
    // depth 32). Null when the layout is not the common 32-bit one, when no
    // segment or memory can be had or the server refuses (then the caller
    // reads another way).
    QImage read(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& rect,
                const PixelLayout& layout);

    // Hands the rows of `rect` of `drawable` on a band at a time, from top
    // to bottom, in the segment itself (no copy is made): a band is valid
    // during the call that takes it, which may draw on it and returns false
    // to stop. False when a band could not be read or was refused, or for
    // any layout but the common opaque one (then the caller reads another
    // way).
    using BandSink = std::function<bool(ScreenBand& band)>;
    bool stream(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& rect,
                const PixelLayout& layout, const BandSink& take);

    // Lets go of the segment on both sides.
    void release(xcb_connection_t* connection) { segment_.detach(connection); }
    bool refused() const { return segment_.refused(); }
    std::size_t size() const { return segment_.size(); }

private:
    // The rows of `rect` in each half of the segment.
    static int rowsPerBand(const QRect& rect);
    bool ensureSegment(xcb_connection_t* connection, const QRect& rect);
    // Asks for the bands two at a time and hands each to `take`, which
    // returns false to stop; false when a band did not come whole or was
    // refused.
    bool readBands(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& rect,
                   const std::function<bool(std::uint32_t* band, int top, int rows)>& take);

    SharedSegment segment_;
};

} // namespace platform

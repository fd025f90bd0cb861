#pragma once

#include "platform/LentSegment.h"
#include "platform/ServerPixels.h"
#include "platform/SharedSegment.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

namespace platform {

// Reads pictures that are handed on while the next ones are read: the frames
// of a recording, on the connection of the thread that grabs them. A frame
// stays in the shared-memory segment the server wrote it into. Copied out,
// each 4K frame needed 33 MB of new memory: the program maps blocks that large
// on their own (MemoryRelease.h), and their 8,100 page faults cost some 18 ms
// a frame, over half a core at 30 fps. The writer has mostly converted a
// frame by the next tick, so the same segment comes back, and while one frame
// is held the segment of the one before serves (LentSegment). Frames are
// copied out of a segment of their own only for the layouts a lent segment
// does not take.
class FrameSegments {
public:
    // The pixels of `rect` of `drawable` as RGB32 (ARGB32 premultiplied at
    // depth 32); through GetImage when `sharedMemory` is false or the server
    // refuses a segment. Null when the server gives none.
    QImage read(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& rect,
                const PixelLayout& layout, bool sharedMemory);
    // Lets go of both segments on both sides (frames keep theirs).
    void release(xcb_connection_t* connection);
    // The server refused the segment frames are copied through.
    bool refused() const { return copied_.refused(); }

private:
    LentSegment lent_;
    SharedSegment copied_;
};

} // namespace platform

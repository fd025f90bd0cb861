#pragma once

#include "platform/ServerPixels.h"

#include <QImage>
#include <QRect>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <memory>

namespace platform {

// Reads of the screen whose pictures stay in the shared-memory segment the X
// server wrote them into, instead of being copied out: a screen's worth of
// fresh memory costs more in page faults than the copy itself. A segment that
// a picture still holds is never written again; the next read takes another
// one. When its last picture goes (on any thread) while reads follow one
// another, the segment is kept for the next read, else let go.
// One thread at a time, the one that owns the connection it reads through
// (a recording's own threads, for its frames).
class LentSegment {
public:
    LentSegment();
    ~LentSegment();
    LentSegment(const LentSegment&) = delete;
    LentSegment& operator=(const LentSegment&) = delete;

    // The pixels of `rect` of `drawable` as RGB32 (ARGB32 premultiplied at
    // depth 32), living in the segment; null when the layout is not the
    // common 32-bit one, when no segment can be had or the server refuses
    // (then the caller reads another way).
    QImage read(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& rect,
                const PixelLayout& layout);

    // Lets go of the segments: the server of all of them, we of those no
    // picture holds (the others go with their last picture). No segment uses
    // the connection afterwards.
    void release(xcb_connection_t* connection);
    // Once the server has refused a segment it is not asked again.
    bool refused() const { return refused_; }
    // The size of the segments held for the next read; 0 when none is.
    std::size_t size() const;

private:
    struct Block;
    struct Returns;
    struct BackHome;
    void lend(std::unique_ptr<Block> block);
    bool attach(xcb_connection_t* connection, std::size_t bytes);
    // Takes the block that came back, when it is big enough.
    bool takeSpare(std::size_t bytes);

    std::shared_ptr<Returns> returns_;
    std::shared_ptr<Block> block_;
    bool refused_ = false;
};

} // namespace platform

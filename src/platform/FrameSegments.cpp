/*
 * Reads a frame through the lent segment when possible. Otherwise it reads through
 * readServerImage, which uses the copy segment unless the server refused it and plain GetImage
 * then.
 */
#include "platform/FrameSegments.h"

namespace platform {

QImage FrameSegments::read(xcb_connection_t* connection, xcb_drawable_t drawable, const QRect& rect,
                           const PixelLayout& layout, bool sharedMemory) {
    if (sharedMemory && !lent_.refused()) {
        if (QImage image = lent_.read(connection, drawable, rect, layout); !image.isNull()) {
            return image;
        }
    }
    // An empty lent read falls through here, and the copy segment is used unless it was refused.
    return readServerImage(connection, drawable, rect, layout,
                           sharedMemory && !copied_.refused() ? &copied_ : nullptr);
}

void FrameSegments::release(xcb_connection_t* connection) {
    lent_.release(connection);
    copied_.detach(connection);
}

} // namespace platform

/*
 * Reads pixels from the X server: the root window, a redirected window's named pixmap and the
 * pointer's picture. State holds the connection, which extensions answered, the root's pixel
 * layout, a general segment and the root's band reader, each paired with a single-shot timer that
 * releases it once reads stop. Extensions are probed once in the constructor, and every later call
 * only checks those flags. shared() keeps one instance per connection and builds a new one when
 * the connection changes. Root reads try bands first and fall back to a whole read, through the
 * segment or GetImage.
 */
#include "platform/ScreenGrabber.h"

#include "platform/BandReader.h"
#include "platform/ServerPixels.h"
#include "platform/SharedSegment.h"
#include "platform/WindowShape.h"
#include "platform/X11Connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {} // namespace

struct ScreenGrabber::State {
    X11Connection* x11 = nullptr;
    // Each is set only when the server answered a version query, not merely listed the extension.
    bool shmPresent = false;
    // Only setSharedMemoryEnabled changes this; read, grabRoot and streamRoot check it together
    // with shmPresent.
    bool shmEnabled = true;
    bool compositePresent = false;
    bool xfixesPresent = false;
    // Taken once from the root's depth and visual in the constructor; every root read reuses it.
    PixelLayout rootLayout;

    SharedSegment segment;
    // The root's pictures are read through a small segment of their own.
    BandReader rootBands;
    // Let go of the segments a while after the last read. Owned by the
    // application, which may go first at exit.
    QPointer<QTimer> segmentTimer;
    QPointer<QTimer> bandsTimer;

    // The timers belong to the application, but their release lambdas point into this State;
    // deleting them here stops a later timeout from running on a destroyed State. A QPointer is
    // null once the application has deleted them, and deleting null does nothing.
    ~State() {
        delete segmentTimer.data();
        delete bandsTimer.data();
    }

    // Pixels of a drawable through the segment, else through GetImage.
    QImage read(xcb_drawable_t drawable, const QRect& rect, const PixelLayout& layout) {
        // A null segment makes readServerImage use GetImage.
        QImage image = readServerImage(x11->get(), drawable, rect, layout,
                                       shmPresent && shmEnabled ? &segment : nullptr);
        // A size of 0 means nothing is attached, so there is nothing to release.
        if (segment.size() > 0) {
            releaseSoon(segmentTimer, segmentLifetime, [this] { segment.detach(x11->get()); });
        }
        return image;
    }

    // A segment stays resident while attached (a window's read may need a
    // screen's worth, 33 MB at 3840 × 2160): grabs in quick succession (a
    // selection, a run of shots) share them, and the program at rest holds
    // none.
    template <typename Release>
    void releaseSoon(QPointer<QTimer>& timer, std::chrono::milliseconds after, Release release) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application no timer is made, and the segment stays until this State is
        // destroyed.
        if (app == nullptr) {
            return;
        }
        // The timer and its connection are made on the first call only, so only that call's
        // release is ever connected; later calls just restart it.
        if (!timer) {
            timer = new QTimer(app);
            timer->setSingleShot(true);
            timer->setInterval(after);
            QObject::connect(timer.data(), &QTimer::timeout, timer.data(), release);
        }
        // start() restarts a running timer, so release comes `after` the last read: reads at 0 and
        // 1500 ms with a 2000 ms lifetime release at 3500 ms.
        timer->start();
    }
};

ScreenGrabber* ScreenGrabber::shared() {
    static std::unique_ptr<ScreenGrabber> grabber;
    X11Connection* x11 = X11Connection::shared();
    // Dropping the grabber here also drops its segments when the connection is gone.
    if (x11 == nullptr) {
        grabber.reset();
        return nullptr;
    }
    if (grabber && grabber->d->x11 != x11) {
        // The connection was reopened: the old grabber and its segment belong
        // to a dead one.
        grabber.reset();
    }
    if (!grabber) {
        grabber.reset(new ScreenGrabber());
    }
    return grabber.get();
}

ScreenGrabber::ScreenGrabber() : d(std::make_unique<State>()) {
    d->x11 = X11Connection::shared();
    xcb_connection_t* c = d->x11->get();
    // xcb_get_extension_data answers from the connection's cached QueryExtension reply.
    const auto present = [c](xcb_extension_t* extension) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
        return data != nullptr && data->present;
    };
    if (present(&xcb_shm_id)) {
        auto* version = fetchReply(c, xcb_shm_query_version_reply, xcb_shm_query_version(c));
        d->shmPresent = version != nullptr;
        std::free(version);
    }
    if (present(&xcb_composite_id)) {
        auto* version =
            fetchReply(c, xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 4));
        // NameWindowPixmap, used by grabRedirectedWindow, needs Composite 0.2 or later.
        d->compositePresent = version != nullptr && version->minor_version >= 2;
        std::free(version);
    }
    if (present(&xcb_xfixes_id)) {
        auto* version =
            fetchReply(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 4, 0));
        d->xfixesPresent = version != nullptr && version->major_version >= 1;
        std::free(version);
    }
    xcb_screen_t* screen = d->x11->screen();
    d->rootLayout =
        serverPixelLayout(d->x11->get(), d->x11->screen(), screen->root_depth, screen->root_visual);
}

// At exit the connection may already be closed; the server lets go of the
// segment when the connection ends, and it was marked for removal at birth.
ScreenGrabber::~ScreenGrabber() = default;

QSize ScreenGrabber::rootSize() const {
    const xcb_screen_t* screen = d->x11->screen();
    return {screen->width_in_pixels, screen->height_in_pixels};
}

QImage ScreenGrabber::grabRoot(const QRect& rect) {
    // Clipping to the root: rect (-10, 0, 100, 100) on a 1920 × 1080 root becomes (0, 0, 90, 100).
    const QRect area = rect.intersected(QRect(QPoint(0, 0), rootSize()));
    if (area.isEmpty()) {
        return {};
    }
    // A band reader the server has refused is not tried again.
    if (d->shmPresent && d->shmEnabled && !d->rootBands.refused()) {
        QImage image = d->rootBands.read(d->x11->get(), d->x11->root(), area, d->rootLayout);
        // A null band image is not final: the whole read below is tried next.
        if (!image.isNull()) {
            d->releaseSoon(d->bandsTimer, bandSegmentLifetime,
                           [state = d.get()] { state->rootBands.release(state->x11->get()); });
            return image;
        }
    }
    return d->read(d->x11->root(), area, d->rootLayout);
}

bool ScreenGrabber::streamRoot(const QRect& rect,
                               const std::function<bool(ScreenBand& band)>& take) {
    const QRect area = rect.intersected(QRect(QPoint(0, 0), rootSize()));
    // Unlike grabRoot, nothing is clipped: a rect reaching past the root's edge returns false,
    // because the caller expects bands covering all of `rect`.
    if (area != rect || area.isEmpty() || !d->shmPresent || !d->shmEnabled ||
        d->rootBands.refused()) {
        return false;
    }
    const bool streamed =
        d->rootBands.stream(d->x11->get(), d->x11->root(), area, d->rootLayout, take);
    // The release is scheduled even after a failed stream, as long as a segment was made.
    if (d->rootBands.size() > 0) {
        d->releaseSoon(d->bandsTimer, bandSegmentLifetime,
                       [state = d.get()] { state->rootBands.release(state->x11->get()); });
    }
    return streamed;
}

bool ScreenGrabber::compositorRunning() {
    return compositingManagerRunning();
}

std::optional<QImage> ScreenGrabber::grabRedirectedWindow(std::uint32_t topLevel,
                                                          const QRect& rect) {
    if (!d->compositePresent) {
        return std::nullopt;
    }
    xcb_connection_t* c = d->x11->get();
    auto* attributes =
        fetchReply(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, topLevel));
    auto* geometry = fetchReply(c, xcb_get_geometry_reply, xcb_get_geometry(c, topLevel));
    std::optional<QImage> result;
    // Only a viewable window is read; otherwise the result stays empty.
    if (attributes != nullptr && geometry != nullptr &&
        attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        // A checked request, so an error, for instance from a window that is not redirected, is
        // seen here and leaves the result empty.
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, topLevel, pixmap));
        if (error == nullptr) {
            const int border = geometry->border_width;
            // The pixmap starts at the window's outer (border) corner, which
            // for a child of the root is its position on the root.
            const QRect whole(geometry->x, geometry->y, geometry->width + 2 * border,
                              geometry->height + 2 * border);
            const QRect area = rect.intersected(whole).translated(-whole.topLeft());
            if (!area.isEmpty()) {
                // The window's own depth and visual decide the format: depth 32 yields ARGB32
                // premultiplied.
                QImage image = d->read(pixmap, area,
                                       serverPixelLayout(d->x11->get(), d->x11->screen(),
                                                         geometry->depth, attributes->visual));
                if (!image.isNull()) {
                    result = std::move(image);
                }
            }
            // The named pixmap is freed whether or not the read worked; the flush sends that
            // request at once, since no further request may follow soon.
            xcb_free_pixmap(c, pixmap);
            xcb_flush(c);
        }
        std::free(error);
    }
    std::free(attributes);
    std::free(geometry);
    return result;
}

std::optional<ScreenGrabber::Cursor> ScreenGrabber::cursor() {
    if (!d->xfixesPresent) {
        return std::nullopt;
    }
    xcb_connection_t* c = d->x11->get();
    auto* reply = fetchReply(c, xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(c));
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<Cursor> cursor;
    const int w = reply->width;
    const int h = reply->height;
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
    // The length check keeps the memcpy within the reply.
    if (w > 0 && h > 0 && count >= w * h) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        // Copied as is: each 32-bit value is already an ARGB word.
        std::memcpy(image.bits(), xcb_xfixes_get_cursor_image_cursor_image(reply),
                    static_cast<std::size_t>(w) * h * 4);
        // Pointer position minus hotspot: a pointer at (500, 300) with hotspot (4, 2) gives a
        // top-left of (496, 298).
        cursor = Cursor{image, QPoint(reply->x - reply->xhot, reply->y - reply->yhot)};
    }
    std::free(reply);
    return cursor;
}

void ScreenGrabber::setSharedMemoryEnabled(bool enabled) {
    // Only the flag changes; a segment already attached is released by its timer.
    d->shmEnabled = enabled;
}

std::size_t ScreenGrabber::segmentBytes() const {
    // The sum of both segments: the general one and the root's band segment.
    return d->segment.size() + d->rootBands.size();
}

bool ScreenGrabber::sharedMemoryEnabled() const {
    // Goes false for good once the server refuses either segment.
    return d->shmEnabled && d->shmPresent && !d->segment.refused() && !d->rootBands.refused();
}

} // namespace platform

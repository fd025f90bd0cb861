#include "platform/BandReader.h"

#include "platform/PageFill.h"

#include <xcb/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace platform {

namespace {

// The threads that fill the picture's pages beside the reading thread (see
// PageFiller); they are idle while a shot is taken. On the virtual machine
// the benchmarks run on, a 4K picture's fresh pages took the hot key's road
// 24 ms less wall time and 80 ms less CPU time over six helpers than over
// three (whose pages the reading thread then often filled itself); seven
// brought nothing more.
constexpr unsigned fillHelpers = 6;

void dropRoom(void* room) {
    delete static_cast<PageRoom*>(room);
}

} // namespace

bool BandReader::readBands(
    xcb_connection_t* c, xcb_drawable_t drawable, const QRect& rect,
    const std::function<bool(std::uint32_t* band, int top, int rows)>& take) {
    const int w = rect.width();
    const int h = rect.height();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    const int bandRows = rowsPerBand(rect);
    const std::size_t half = rowBytes * static_cast<std::size_t>(bandRows);
    const int bands = (h + bandRows - 1) / bandRows;
    std::vector<xcb_shm_get_image_cookie_t> asked(static_cast<std::size_t>(bands));
    const auto ask = [&](int band) {
        const int top = band * bandRows;
        const int rows = std::min(bandRows, h - top);
        asked[static_cast<std::size_t>(band)] = xcb_shm_get_image(
            c, drawable, static_cast<std::int16_t>(rect.x()),
            static_cast<std::int16_t>(rect.y() + top), static_cast<std::uint16_t>(w),
            static_cast<std::uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.id(),
            static_cast<std::uint32_t>((band % 2) * half));
    };
    // Two bands in flight: the server writes one half while we take the other.
    ask(0);
    if (bands > 1) {
        ask(1);
    }
    xcb_flush(c);
    for (int band = 0; band < bands; ++band) {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_shm_get_image_reply(c, asked[static_cast<std::size_t>(band)], &error);
        std::free(error);
        const int top = band * bandRows;
        const int rows = std::min(bandRows, h - top);
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(rows);
        const bool whole = reply != nullptr && reply->size >= bytes;
        std::free(reply);
        auto* pixels = reinterpret_cast<std::uint32_t*>(
            static_cast<std::uint8_t*>(segment_.address()) + (band % 2) * half);
        if (!whole || !take(pixels, top, rows)) {
            // The server went on with the band already asked for: its
            // reply is not waited for.
            for (int rest = band + 1; rest < std::min(band + 2, bands); ++rest) {
                xcb_discard_reply(c, asked[static_cast<std::size_t>(rest)].sequence);
            }
            return false;
        }
        if (band + 2 < bands) {
            ask(band + 2);
            xcb_flush(c);
        }
    }
    return true;
}

int BandReader::rowsPerBand(const QRect& rect) {
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width()) * 4;
    return static_cast<int>(
        std::clamp<std::size_t>(bandBytes / rowBytes, 1, static_cast<std::size_t>(rect.height())));
}

bool BandReader::ensureSegment(xcb_connection_t* c, const QRect& rect) {
    const std::size_t rowBytes = static_cast<std::size_t>(rect.width()) * 4;
    return segment_.ensure(c, 2 * rowBytes * static_cast<std::size_t>(rowsPerBand(rect)));
}

QImage BandReader::read(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& rect,
                        const PixelLayout& layout) {
    if (!isCommonLayout(layout) || rect.isEmpty() || !ensureSegment(c, rect)) {
        return {};
    }
    const int w = rect.width();
    const int h = rect.height();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    auto* room = new (std::nothrow) PageRoom;
    if (room == nullptr) {
        return {};
    }
    try {
        *room = PageRoom(rowBytes * static_cast<std::size_t>(h), false);
    } catch (const std::bad_alloc&) {
        delete room;
        return {};
    }

    const bool msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool opaque = layout.depth != 32;
    bool whole = false;
    {
        PageFiller filler(*room, fillHelpers);
        whole = readBands(c, drawable, rect, [&](std::uint32_t* band, int top, int rows) {
            const std::size_t bytes = rowBytes * static_cast<std::size_t>(rows);
            filler.upTo(rowBytes * static_cast<std::size_t>(top + rows));
            auto* out = reinterpret_cast<std::uint32_t*>(room->get() + rowBytes * top);
            makeQtPixels(band, out, bytes / 4, msbFirst, opaque);
            return true;
        });
    } // the helpers are done with the picture's pages
    if (!whole) {
        delete room;
        return {};
    }
    QImage image(room->get(), w, h, static_cast<qsizetype>(rowBytes),
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, &dropRoom,
                 room);
    if (image.isNull()) {
        delete room;
    }
    return image;
}

bool BandReader::stream(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& rect,
                        const PixelLayout& layout, const BandSink& take) {
    if (!isCommonLayout(layout) || layout.depth == 32 || rect.isEmpty() ||
        !ensureSegment(c, rect)) {
        return false;
    }
    const bool msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const int w = rect.width();
    return readBands(c, drawable, rect, [&](std::uint32_t* band, int top, int rows) {
        // Put in our byte order where the server wrote them: the band is
        // ours until the next is asked for.
        if (msbFirst) {
            makeQtPixels(band, band, static_cast<std::size_t>(w) * static_cast<std::size_t>(rows),
                         true, false);
        }
        ScreenBand pixels{band, w, rows, top};
        return take(pixels);
    });
}

} // namespace platform

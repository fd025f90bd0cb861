/*
 * Describes how the X server lays out a drawable's pixels and copies ZPixmap data into QImages.
 * serverPixelLayout takes bits per pixel from the setup's pixmap formats and the channel masks
 * from the visual; isCommonLayout and convertServerPixels choose a conversion from that layout.
 * makeQtPixels does the per-pixel work for 32-bit data: a byte swap when asked, then the opaque
 * top byte.
 */
#include "platform/ServerPixels.h"

namespace platform {

namespace {

std::uint8_t bitsPerPixel(xcb_connection_t* c, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            return it.data->bits_per_pixel;
        }
    }
    // A depth with no pixmap format gives 0, which no conversion accepts, so the image comes out
    // null.
    return 0;
}

const xcb_visualtype_t* findVisual(xcb_screen_t* screen, xcb_visualid_t visual) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == visual) {
                return v.data;
            }
        }
    }
    return nullptr;
}

} // namespace

PixelLayout serverPixelLayout(xcb_connection_t* connection, xcb_screen_t* screen,
                              std::uint8_t depth, xcb_visualid_t visual) {
    PixelLayout layout;
    layout.depth = depth;
    layout.bitsPerPixel = bitsPerPixel(connection, depth);
    // When the visual is not found, the masks stay 0 and the layout counts as unknown.
    if (const xcb_visualtype_t* type = findVisual(screen, visual)) {
        layout.red = type->red_mask;
        layout.green = type->green_mask;
        layout.blue = type->blue_mask;
    }
    return layout;
}

bool isCommonLayout(const PixelLayout& layout) {
    return layout.bitsPerPixel == 32 && layout.red == 0xff0000 && layout.green == 0xff00 &&
           layout.blue == 0xff;
}

void makeQtPixels(const std::uint32_t* in, std::uint32_t* out, std::size_t count, bool msbFirst,
                  bool opaque) {
    // ORing 0 leaves the top byte as it came, for depth-32 pixels that carry alpha.
    const std::uint32_t alpha = opaque ? 0xff000000u : 0u;
    if (msbFirst) {
        for (std::size_t i = 0; i < count; ++i) {
            // Each word's bytes are reversed before the top byte is set.
            out[i] = __builtin_bswap32(in[i]) | alpha;
        }
    } else if (opaque || in != out) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = in[i] | alpha;
        }
    }
}

QImage convertServerPixels(const std::uint8_t* data, std::size_t length, int width, int height,
                           const PixelLayout& layout, bool msbFirst) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    if (isCommonLayout(layout)) {
        const std::size_t stride = static_cast<std::size_t>(width) * 4;
        // Example: 1920 × 1080 needs at least 8,294,400 bytes.
        if (length < stride * static_cast<std::size_t>(height)) {
            return {};
        }
        // Depth 32 keeps its alpha as premultiplied ARGB; other depths get an opaque top byte.
        const bool hasAlpha = layout.depth == 32;
        QImage image(width, height,
                     hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (image.isNull()) {
            return {};
        }
        for (int y = 0; y < height; ++y) {
            makeQtPixels(reinterpret_cast<const std::uint32_t*>(data + stride * y),
                         reinterpret_cast<std::uint32_t*>(image.scanLine(y)),
                         static_cast<std::size_t>(width), msbFirst, !hasAlpha);
        }
        return image;
    }
    // Accepted only without a swap, since the words are read as Qt's RGB16 in host order.
    if (layout.bitsPerPixel == 16 && layout.red == 0xf800 && layout.green == 0x07e0 &&
        layout.blue == 0x001f && !msbFirst) {
        // Rows are padded to 32 bits: width 3 takes 6 bytes, rounded up to 8.
        const std::size_t stride = (static_cast<std::size_t>(width) * 2 + 3) & ~std::size_t{3};
        if (length < stride * static_cast<std::size_t>(height)) {
            return {};
        }
        // The QImage only wraps `data`; convertToFormat returns a separate image, so the result
        // does not point into `data`.
        return QImage(data, width, height, static_cast<qsizetype>(stride), QImage::Format_RGB16)
            .convertToFormat(QImage::Format_RGB32);
    }
    return {};
}

} // namespace platform

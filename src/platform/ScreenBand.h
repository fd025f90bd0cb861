#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace platform {

// Rows of a screen as read, where the server wrote them: xRGB pixels in our
// byte order whose top byte is left as it came. Those who only read the
// colours (an encoder, a reduced copy) take them so; a pass over every
// pixel to set that byte cost a 4K shot about 1 % of its CPU.
struct ScreenBand {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int rows = 0;
    int top = 0; // rows above it in the area read

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }
    // The band as an RGB32 picture to paint on, its top bytes set first
    // (Qt takes them to be opaque); it shares the band's pixels.
    QImage paintable();
};

} // namespace platform

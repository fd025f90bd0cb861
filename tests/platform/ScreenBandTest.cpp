#include "platform/ScreenBand.h"

#include <QColor>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

TEST(ScreenBand, PaintsOnTheBandsOwnPixelsAfterMakingThemOpaque) {
    // Two rows of three pixels whose top bytes hold what the server left.
    std::array<std::uint32_t, 6> pixels = {0x00102030u, 0x5a405060u, 0x00708090u,
                                           0x01a0b0c0u, 0x00d0e0f0u, 0xff010203u};
    platform::ScreenBand band{pixels.data(), 3, 2, 40};
    ASSERT_EQ(band.stride(), 12u);

    QImage image = band.paintable();
    ASSERT_EQ(image.size(), QSize(3, 2));
    ASSERT_EQ(image.constBits(), reinterpret_cast<const uchar*>(pixels.data()));
    for (const std::uint32_t pixel : pixels) {
        EXPECT_EQ(pixel >> 24, 0xffu);
    }
    EXPECT_EQ(pixels[0], 0xff102030u);
    EXPECT_EQ(pixels[3], 0xffa0b0c0u);

    // A half-transparent pointer blends over the colours as over any opaque
    // picture, into the band itself.
    {
        QPainter painter(&image);
        painter.fillRect(QRect(1, 1, 1, 1), QColor(255, 255, 255, 128));
    }
    EXPECT_EQ(pixels[4] >> 24, 0xffu);
    EXPECT_NE(pixels[4] & 0xffffffu, 0xd0e0f0u);
    EXPECT_EQ(pixels[5], 0xff010203u);
}

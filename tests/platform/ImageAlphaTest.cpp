#include "platform/ImageAlpha.h"

#include <QImage>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct AlphaCase {
    const char* name;
    QImage::Format format;
    QSize size;
    std::optional<QPoint> translucentAt; // the one pixel below full alpha
    int alpha;
    bool expected;
};

// Every pixel is looked at, wherever it lies in its row and whatever the
// row's width: a fold that skipped a vector's tail would miss the last ones.
TEST(ImageAlpha, FindsTheOnePixelBelowFullAlpha) {
    const AlphaCase cases[] = {
        {"opaque", QImage::Format_ARGB32_Premultiplied, {67, 9}, std::nullopt, 255, false},
        {"first pixel", QImage::Format_ARGB32_Premultiplied, {67, 9}, QPoint(0, 0), 0, true},
        {"last pixel", QImage::Format_ARGB32_Premultiplied, {67, 9}, QPoint(66, 8), 128, true},
        {"tail of an odd row", QImage::Format_ARGB32, {37, 3}, QPoint(36, 1), 254, true},
        {"one pixel wide", QImage::Format_ARGB32, {1, 5}, QPoint(0, 4), 1, true},
        {"other format", QImage::Format_RGBA8888, {33, 4}, QPoint(32, 3), 200, true},
        {"no alpha channel", QImage::Format_RGB32, {33, 4}, QPoint(32, 3), 0, false},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.size, c.format);
        image.fill(QColor(10, 200, 30));
        if (c.translucentAt) {
            image.setPixelColor(*c.translucentAt, QColor(10, 200, 30, c.alpha));
        }
        EXPECT_EQ(c.expected, platform::hasTranslucentPixels(image));
    }
}

TEST(ImageAlpha, EmptyImageIsOpaque) {
    EXPECT_FALSE(platform::hasTranslucentPixels(QImage()));
}

} // namespace

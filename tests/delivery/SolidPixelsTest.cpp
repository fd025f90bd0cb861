// What a pin keeps of its image where windows do not blend.
#include "delivery/SolidPixels.h"

#include "capture/WindowShadow.h"

#include <QPainter>

#include <gtest/gtest.h>

using delivery::SolidPixels;

namespace {

int area(const QRegion& region) {
    int sum = 0;
    for (const QRect& rect : region) {
        sum += rect.width() * rect.height();
    }
    return sum;
}

// A window picture of `size` with some detail, opaque, as the capture reads
// it.
QImage windowPicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 245));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 8), QColor(40, 60, 90));
    painter.fillRect(QRect(size.width() / 4, size.height() / 3, size.width() / 2, 10), Qt::red);
    return image;
}

// The window inside its shadowed picture: 40 points at the sides, 26 above,
// 54 below.
QRect windowIn(QSize window, double scale) {
    return QRect(QPoint(qRound(40 * scale), qRound(26 * scale)), window);
}

// A window captured with its drawn shadow keeps the window alone, at the
// scales pictures are taken at, and nothing of its shadow however dark it
// gets below the window.
TEST(SolidPixels, AWindowPictureKeepsTheWindowAloneNotItsShadow) {
    struct Case {
        QSize window;
        double scale;
    };
    const Case cases[] = {{{402, 331}, 1.0}, {{804, 662}, 2.0}, {{120, 90}, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const QImage shadowed =
            capture::WindowShadow::addWindowShadow(windowPicture(c.window), c.scale);
        ASSERT_EQ(capture::WindowShadow::canvasSize(c.window, c.scale), shadowed.size());
        const SolidPixels solid(shadowed);
        EXPECT_FALSE(solid.isWhole());
        EXPECT_EQ(windowIn(c.window, c.scale), solid.bounds());
        const QRegion kept = solid.scaledTo(shadowed.size());
        EXPECT_EQ(QRegion(windowIn(c.window, c.scale)), kept);
        // The shadow right below the window is its darkest part, and is left.
        const QRect window = windowIn(c.window, c.scale);
        const QPoint below(window.center().x(), window.bottom() + 1 + qRound(4 * c.scale));
        EXPECT_GT(qAlpha(shadowed.pixel(below)), 60) << "the fixture has a shadow there";
        EXPECT_FALSE(kept.contains(below));
    }
}

// A pin shown at another size keeps the same part, its edges where the
// stretch puts them.
TEST(SolidPixels, TheKeptPartFollowsThePinsSize) {
    const QImage shadowed = capture::WindowShadow::addWindowShadow(windowPicture({400, 300}), 1.0);
    const SolidPixels solid(shadowed);
    const QSize image = shadowed.size(); // 480 × 380
    struct Case {
        QSize target;
        QRect kept;
    };
    const Case cases[] = {
        {image * 2, QRect(80, 52, 800, 600)},
        {image / 2, QRect(20, 13, 200, 150)},
        {QSize(720, 570), QRect(60, 39, 600, 450)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.width());
        EXPECT_EQ(QRegion(c.kept), solid.scaledTo(c.target));
    }
    EXPECT_EQ(QRectF(20, 13, 200, 150), solid.boundsIn(QSizeF(image) / 2));
}

// Pictures with nothing to leave out show whole: an opaque screenshot, one
// without an alpha channel, and one translucent all over (it would otherwise
// show nothing and could not be reached).
TEST(SolidPixels, WholeWhenNothingOrEverythingIsSolid) {
    QImage opaque(64, 48, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(Qt::blue);
    QImage noAlpha(64, 48, QImage::Format_RGB32);
    noAlpha.fill(Qt::green);
    QImage faint(64, 48, QImage::Format_ARGB32_Premultiplied);
    faint.fill(QColor(0, 0, 0, 120));
    for (const QImage& image : {opaque, noAlpha, faint}) {
        const SolidPixels solid(image);
        EXPECT_TRUE(solid.isWhole());
        EXPECT_EQ(QRect(0, 0, 64, 48), solid.bounds());
        EXPECT_EQ(QRegion(0, 0, 128, 96), solid.scaledTo(QSize(128, 96)));
    }
}

// A shape that is not a box (a round window, holes, soft edges) keeps just
// its solid pixels; half-solid edge pixels are left.
TEST(SolidPixels, AnyShapeKeepsItsSolidPixels) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(2, 2, 24, 24));
    painter.fillRect(QRect(30, 5, 6, 20), Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(QRect(32, 10, 2, 2), Qt::transparent);
    painter.end();

    const SolidPixels solid(image);
    EXPECT_FALSE(solid.isWhole());
    const QRegion kept = solid.scaledTo(image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            EXPECT_EQ(qAlpha(image.pixel(x, y)) > 249, kept.contains(QPoint(x, y)))
                << x << ", " << y;
        }
    }
    EXPECT_EQ(kept.boundingRect(), solid.bounds());
    // Doubled, every kept pixel is four.
    EXPECT_EQ(4 * area(kept), area(solid.scaledTo(image.size() * 2)));
}

} // namespace

#include "platform/BandPreview.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

using platform::BandPreview;

namespace {

// The top byte is left random, as a screen's padding byte is: the copy
// reads the colours alone.
QImage grain(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = random.generate();
        }
    }
    return image;
}

// Each pixel the rounded mean of the block it stands for, counted directly.
QRgb blockMean(const QImage& image, int column, int row, int factor) {
    int sums[3] = {0, 0, 0};
    int count = 0;
    for (int y = row * factor; y < std::min(image.height(), (row + 1) * factor); ++y) {
        for (int x = column * factor; x < std::min(image.width(), (column + 1) * factor); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sums[0] += qRed(pixel);
            sums[1] += qGreen(pixel);
            sums[2] += qBlue(pixel);
            ++count;
        }
    }
    const auto mean = [count](int total) { return (total + count / 2) / count; };
    return qRgb(mean(sums[0]), mean(sums[1]), mean(sums[2]));
}

} // namespace

TEST(BandPreview, EachPixelIsTheMeanOfItsBlockWhateverTheBands) {
    struct Case {
        QSize size;
        int factor;
        int bandRows;
    };
    const Case cases[] = {
        // Edges: partial blocks.
        {{12, 8}, 4, 8},
        {{12, 8}, 4, 3},
        {{13, 9}, 4, 1},
        // Factor 1; one block larger than all.
        {{5, 5}, 1, 2},
        {{3, 2}, 5, 1},
        {{97, 61}, 3, 7},
        // Wide enough for 8 blocks a step and what is left after them.
        {{203, 9}, 2, 4},
        {{422, 10}, 4, 3},
        {{256, 8}, 4, 8},
        {{71, 5}, 2, 1},
    };
    quint32 seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " by "
                                        << c.factor << " in bands of " << c.bandRows);
        const QImage image = grain(c.size.width(), c.size.height(), ++seed);
        BandPreview preview(image.size(), c.factor);
        for (int top = 0; top < image.height(); top += c.bandRows) {
            EXPECT_TRUE(preview.take().isNull()); // not before the last row
            preview.addRows(reinterpret_cast<const std::uint32_t*>(image.constScanLine(top)),
                            std::min(c.bandRows, image.height() - top),
                            static_cast<std::size_t>(image.bytesPerLine()));
        }
        const QImage reduced = preview.take();
        ASSERT_EQ(reduced.size(), QSize((c.size.width() + c.factor - 1) / c.factor,
                                        (c.size.height() + c.factor - 1) / c.factor));
        for (int y = 0; y < reduced.height(); ++y) {
            for (int x = 0; x < reduced.width(); ++x) {
                ASSERT_EQ(reduced.pixel(x, y), blockMean(image, x, y, c.factor))
                    << "at " << x << "," << y;
            }
        }
    }
}

TEST(BandPreview, KeepsTheExtremesOfTheLargestBlocks) {
    // 16 × 16 blocks of white and black sum to the most and least a channel
    // can: the means are exact at both ends, partial blocks included, eight
    // blocks at a time and one by one.
    for (const QRgb colour : {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 1)}) {
        QImage image(16 * 9 + 8, 33, QImage::Format_RGB32);
        image.fill(colour);
        BandPreview preview(image.size(), 16);
        preview.addRows(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.height(),
                        static_cast<std::size_t>(image.bytesPerLine()));
        const QImage reduced = preview.take();
        ASSERT_EQ(reduced.size(), QSize(10, 3));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 10; ++x) {
                EXPECT_EQ(reduced.pixel(x, y), colour) << x << "," << y;
            }
        }
    }
}

TEST(BandPreview, TakesTheLargestFactorThatKeepsTheLeastSize) {
    struct Case {
        QSize picture;
        int factor;
    };
    const Case cases[] = {
        {{3840, 2160}, 4}, {{1920, 1080}, 2}, {{5120, 2880}, 6},
        {{1366, 768}, 1},  {{700, 400}, 1},   {{1440, 3000}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.factor, BandPreview::factorFor(c.picture, QSize(720, 480)))
            << c.picture.width() << "x" << c.picture.height();
    }
}

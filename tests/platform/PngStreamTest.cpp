#include "platform/PngStream.h"
#include "platform/PngEncoder.h"

#include <QImage>
#include <QRandomGenerator>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <optional>

using platform::PngEncoder;
using platform::PngStream;

namespace {

// A screen-like picture: flat bars, text-like marks, a gradient and grain,
// so that every filter and matches across strips occur. The top byte is
// left as garbage, as a screen's padding byte is.
QImage screen(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel;
            if (y % 23 < 6) {
                pixel = qRgb(236, 236, 236);
            } else if ((x / 5 + y / 7) % 6 == 0) {
                pixel = qRgb(25, 25, 30 + x % 5);
            } else if (x > width / 2) {
                pixel = qRgb(x % 256, (3 * y) % 256, (x + y) % 256);
            } else {
                pixel = qRgb(static_cast<int>(random.bounded(256)), 120, 60);
            }
            row[x] = (pixel & 0xffffff) | (random.generate() & 0xff000000);
        }
    }
    return image;
}

// The picture given band by band, as a screen is read.
std::optional<QByteArray> streamed(const QImage& image, int bandRows,
                                   const PngEncoder::Options& options) {
    PngStream stream(image.size(), options);
    for (int top = 0; top < image.height(); top += bandRows) {
        const int rows = std::min(bandRows, image.height() - top);
        if (!stream.addRows(reinterpret_cast<const std::uint32_t*>(image.constScanLine(top)), rows,
                            static_cast<std::size_t>(image.bytesPerLine()))) {
            return std::nullopt;
        }
    }
    return stream.finish();
}

PngEncoder::Options options(int stripBytes, unsigned threads, int dotsPerMeter = 0,
                            std::optional<platform::png::Filter> filter = std::nullopt) {
    PngEncoder::Options options;
    options.stripBytes = stripBytes;
    options.maxThreads = threads;
    options.dotsPerMeter = dotsPerMeter;
    options.filter = filter;
    return options;
}

} // namespace

TEST(PngStream, WritesTheSameBytesAsTheWholePictureEncoder) {
    struct Case {
        QSize size;
        int bandRows;
        PngEncoder::Options options;
    };
    const Case cases[] = {
        {{1, 1}, 1, options(960 * 1024, 0)},
        {{7, 3}, 2, options(960 * 1024, 0)},
        // Many small strips over several threads, bands that end inside
        // strips and strips inside bands.
        {{301, 257}, 5, options(4000, 0)},
        {{301, 257}, 64, options(4000, 0, 3780)},
        {{301, 257}, 257, options(4000, 1)},
        {{640, 200}, 1, options(9000, 3)},
        // One filter for every row: each row's neighbour above is read as it
        // was before it was filtered.
        {{301, 257}, 9, options(4000, 0, 0, platform::png::Filter::paeth)},
        {{301, 257}, 9, options(4000, 0, 0, platform::png::Filter::up)},
        // Rows beyond the deflate window: no history rows.
        {{11000, 9}, 2, options(40'000, 0)},
        // Strips of fewer rows than their history.
        {{40, 300}, 7, options(300, 0)},
        {{1920, 1080}, 136, options(960 * 1024, 0, 7559)},
    };
    quint32 seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.width() << "x" << c.size.height() << " in bands of " << c.bandRows
                     << ", strips of " << c.options.stripBytes << " bytes");
        const QImage image = screen(c.size.width(), c.size.height(), ++seed);
        const std::optional<QByteArray> whole = PngEncoder::encode(image, c.options);
        const std::optional<QByteArray> stream = streamed(image, c.bandRows, c.options);
        ASSERT_TRUE(whole.has_value());
        ASSERT_TRUE(stream.has_value());
        EXPECT_EQ(*whole, *stream);
        const QImage decoded =
            QImage::fromData(*stream, "PNG").convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(
            decoded,
            image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32));
    }
}

TEST(PngStream, CodesOnTheCallersThreadWhenThePoolHasNoneToSpare) {
    // Every pool thread busy: the caller codes each strip itself.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    std::latch release(1);
    int held = 0;
    while (pool->tryStart([&release] { release.wait(); })) {
        ++held;
    }
    const QImage image = screen(301, 257, 11);
    const PngEncoder::Options small = options(4000, 0);
    const std::optional<QByteArray> stream = streamed(image, 17, small);
    release.count_down();
    pool->waitForDone();
    EXPECT_EQ(pool->maxThreadCount(), threads);
    EXPECT_GT(held, 0);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(*stream, *PngEncoder::encode(image, small));
}

TEST(PngStream, GivesNothingForMissingOrExtraRowsOrAnEmptyPicture) {
    const QImage image = screen(50, 40, 3);
    const auto* rows = reinterpret_cast<const std::uint32_t*>(image.constBits());
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());

    PngStream missing(image.size(), options(2000, 0));
    ASSERT_TRUE(missing.addRows(rows, 39, stride));
    EXPECT_FALSE(missing.finish().has_value());

    PngStream extra(image.size(), options(2000, 0));
    ASSERT_TRUE(extra.addRows(rows, 40, stride));
    EXPECT_FALSE(extra.addRows(rows, 1, stride));

    PngStream empty(QSize(0, 10));
    EXPECT_FALSE(empty.addRows(rows, 1, stride));
    EXPECT_FALSE(empty.finish().has_value());

    // Finishing twice gives the file once.
    PngStream twice(image.size(), options(2000, 0));
    ASSERT_TRUE(twice.addRows(rows, 40, stride));
    EXPECT_TRUE(twice.finish().has_value());
    EXPECT_FALSE(twice.finish().has_value());
}

TEST(PngStream, CanBeLetGoOfHalfWay) {
    // Strips queued and being coded when the stream goes: its threads finish
    // on their own (the sanitizers' runs would catch a use after free).
    const QImage image = screen(800, 600, 5);
    // Eight rounds over the same span of rows as twenty once did: unoptimised
    // under the sanitizers, each round of these small strips costs seconds.
    for (int round = 0; round < 8; ++round) {
        PngStream stream(image.size(), options(3000, 0));
        ASSERT_TRUE(stream.addRows(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                                   300 + round * 25,
                                   static_cast<std::size_t>(image.bytesPerLine())));
    }
}

/*
 * Checks that PngEncoder writes files that Qt's PNG reader decodes back to exactly the source
 * pixels, across sizes, pixel formats, filters, both deflaters, compression levels, strip sizes
 * and thread counts. The helpers noise, screenLike and picture build seeded images so that any
 * failure repeats on the next run. expectSamePixels turns both sides into the 32-bit format that
 * expected() picks and compares them row by row. Other tests pin down the output bytes themselves:
 * the colour type, the pHYs chunk, the buffer capacity, and that the bytes do not depend on
 * threads or row padding. The last tests cover StripJoiner's ordering of IDAT chunks and the stop
 * flag.
 */
#include "platform/PngEncoder.h"
#include "platform/PngStrips.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

using platform::PngEncoder;

namespace {

// Writes one full 32-bit random word per pixel through a QRgb pointer, so it is only called with
// 4-byte formats; the same seed always gives the same image.
QImage noise(int width, int height, QImage::Format format, quint32 seed) {
    QImage image(width, height, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = random.generate();
        }
    }
    if (format == QImage::Format_RGB32) {
        // RGB32 ignores the top byte, but it must be 0xff to compare.
        image = image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

// Screen-like content: flat runs, edges, gradients and repeated patterns, so
// that every filter and long matches across strips all occur.
QImage screenLike(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alpha ramps across the row: x = 0 gives 0 and the last column 255; with width 333, x
            // = 166 gives 166*255/332 = 127. std::max keeps a one-pixel-wide image from dividing
            // by zero, and its single column gets alpha 0.
            const int a = alpha ? (x * 255 / std::max(1, width - 1)) : 255;
            // Rows 0–9 of every 40 are flat grey (long runs), then a dark diagonal lattice, a
            // deterministic gradient on the right half and random red on the left; the fixed seed
            // 7 makes the image depend only on size and alpha.
            if (y % 40 < 10) {
                row[x] = qRgba(240, 240, 240, a);
            } else if ((x / 7 + y / 9) % 5 == 0) {
                row[x] = qRgba(20, 20, 20 + (x % 7), a);
            } else if (x > width / 2) {
                row[x] = qRgba(x % 256, y % 256, (x + y) % 256, a);
            } else {
                row[x] = qRgba(static_cast<int>(random.bounded(256)), 128, 64, a);
            }
        }
    }
    return image;
}

QImage decode(const QByteArray& png) {
    return QImage::fromData(png, "PNG");
}

// What the file must read back as: the same pixels in a 32-bit format.
QImage expected(const QImage& source) {
    // Formats with an alpha channel, including premultiplied ones, compare as straight ARGB32;
    // grayscale and RGB888 have none and compare as RGB32.
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                           : QImage::Format_RGB32);
}

void expectSamePixels(const QImage& decoded, const QImage& source) {
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), source.size());
    const QImage want = expected(source);
    // Both images end up in the same 4-byte format, so comparing width*4 bytes per row covers
    // every pixel and skips any padding; the assertion stops at the first differing row and names
    // it.
    const QImage got = decoded.convertToFormat(want.format());
    for (int y = 0; y < want.height(); ++y) {
        ASSERT_EQ(0, std::memcmp(got.constScanLine(y), want.constScanLine(y),
                                 static_cast<std::size_t>(want.width()) * 4))
            << "row " << y;
    }
}

struct RoundTrip {
    const char* name;
    QImage image;
    PngEncoder::Options options;
};

// Sets only the strip size and thread cap and leaves the other options at their defaults; the
// filter, zlib and level builders start from it.
PngEncoder::Options withStrips(int stripBytes, unsigned threads = 0) {
    PngEncoder::Options options;
    options.stripBytes = stripBytes;
    options.maxThreads = threads;
    return options;
}

PngEncoder::Options withFilter(platform::png::Filter filter) {
    PngEncoder::Options options = withStrips(3000);
    options.filter = filter;
    return options;
}

PngEncoder::Options withZlib(int level) {
    PngEncoder::Options options = withStrips(3000);
    options.deflater = PngEncoder::Deflater::zlib;
    options.compressionLevel = level;
    return options;
}

PngEncoder::Options withLevel(int level) {
    PngEncoder::Options options = withStrips(5000);
    options.deflater = PngEncoder::Deflater::libdeflate;
    options.compressionLevel = level;
    return options;
}

} // namespace

TEST(PngEncoder, ReadsBackExactlyThroughLibpng) {
    const RoundTrip cases[] = {
        {"1x1", noise(1, 1, QImage::Format_RGB32, 1), {}},
        {"odd sizes", noise(37, 23, QImage::Format_RGB32, 2), {}},
        {"one row", noise(1001, 1, QImage::Format_RGB32, 3), withStrips(100)},
        {"one column", noise(1, 999, QImage::Format_RGB32, 4), withStrips(100)},
        {"noise, many strips", noise(301, 203, QImage::Format_RGB32, 5), withStrips(4000)},
        {"noise with alpha, many strips", noise(257, 131, QImage::Format_ARGB32, 6),
         withStrips(4000)},
        {"flat", QImage(640, 480, QImage::Format_RGB32), withStrips(10000)},
        {"screen, many strips", screenLike(333, 500, false), withStrips(20000)},
        {"screen with alpha", screenLike(333, 200, true), withStrips(20000)},
        {"screen, one thread", screenLike(333, 200, false), withStrips(8000, 1)},
        {"premultiplied", noise(64, 64, QImage::Format_ARGB32_Premultiplied, 8), {}},
        {"grey", screenLike(50, 50, false).convertToFormat(QImage::Format_Grayscale8), {}},
        {"packed RGB, rows padded",
         noise(37, 23, QImage::Format_RGB32, 10).convertToFormat(QImage::Format_RGB888),
         withStrips(300)},
        {"packed RGB, screen", screenLike(333, 200, false).convertToFormat(QImage::Format_RGB888),
         withStrips(20000)},
        {"none filter", screenLike(120, 90, false), withFilter(platform::png::Filter::none)},
        {"sub filter", screenLike(120, 90, true), withFilter(platform::png::Filter::sub)},
        {"up filter", screenLike(120, 90, false), withFilter(platform::png::Filter::up)},
        {"average filter", screenLike(120, 90, true), withFilter(platform::png::Filter::average)},
        {"paeth filter", screenLike(120, 90, false), withFilter(platform::png::Filter::paeth)},
        {"zlib level 1", screenLike(200, 150, false), withZlib(1)},
        {"zlib level 9", noise(200, 150, QImage::Format_ARGB32, 9), withZlib(9)},
        {"libdeflate level 1", screenLike(200, 150, false), withLevel(1)},
        {"libdeflate level 6", screenLike(200, 150, true), withLevel(6)},
        {"libdeflate level 12", screenLike(200, 150, false), withLevel(12)},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source = c.image;
        // A QImage made with only a size and format has uninitialised pixels, so the flat case is
        // filled here to keep it deterministic.
        if (std::string_view(c.name) == "flat") {
            source.fill(qRgb(12, 200, 90));
        }
        const auto png = PngEncoder::encode(source, c.options);
        ASSERT_TRUE(png.has_value());
        expectSamePixels(decode(*png), source);
    }
}

// Pictures of a given kind at any size, with seeded randomness.
QImage picture(const std::string& kind, int width, int height, bool alpha, quint32 seed) {
    if (kind == "noise") {
        return noise(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, seed);
    }
    if (kind == "screen") {
        return screenLike(width, height, alpha);
    }
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = alpha ? 40 + (x + y) % 200 : 255;
            if (kind == "flat") {
                row[x] = qRgba(30, 60, 90, a);
            } else if (kind == "gradient") {
                row[x] = qRgba(x % 256, (y * 3) % 256, (x + 2 * y) % 256, a);
            } else { // photo: a gradient with grain
                const int grain = static_cast<int>(random.bounded(17)) - 8;
                row[x] = qRgba(std::clamp(x / 4 + grain, 0, 255), std::clamp(y / 3 + grain, 0, 255),
                               std::clamp(128 + grain, 0, 255), a);
            }
        }
    }
    return image;
}

// 10 shapes × 5 kinds × 2 alpha settings give 100 encodes, each with its own seed. By the
// comment's count, 8200 RGB pixels make a row of 8200*3+1 = 24601 bytes, just inside the window.
TEST(PngEncoder, ReadsBackEveryShapeAndKindExactly) {
    // Widths around the deflate window too: 11000 RGB pixels are a row of
    // 33001 bytes, beyond its reach.
    const QSize shapes[] = {{1, 1},  {1, 300}, {300, 1},  {2, 3},     {3, 2},
                            {17, 5}, {255, 9}, {1001, 7}, {11000, 4}, {8200, 3}};
    const char* kinds[] = {"flat", "gradient", "photo", "noise", "screen"};
    quint32 seed = 1;
    for (const QSize shape : shapes) {
        for (const char* kind : kinds) {
            for (const bool alpha : {false, true}) {
                SCOPED_TRACE(testing::Message() << kind << " " << shape.width() << "x"
                                                << shape.height() << (alpha ? " RGBA" : " RGB"));
                const QImage source = picture(kind, shape.width(), shape.height(), alpha, ++seed);
                const auto png = PngEncoder::encode(source, withStrips(40'000));
                ASSERT_TRUE(png.has_value());
                expectSamePixels(decode(*png), source);
            }
        }
    }
}

// The generator seeded with 99 gives the same 30 rounds every run: width 1–700, height 1–120,
// strip size 1–60000, and the round number as the picture's seed.
TEST(PngEncoder, RandomisedPicturesReadBackExactly) {
    QRandomGenerator random(99);
    const char* kinds[] = {"flat", "gradient", "photo", "noise", "screen"};
    for (int round = 0; round < 30; ++round) {
        const int width = 1 + static_cast<int>(random.bounded(700));
        const int height = 1 + static_cast<int>(random.bounded(120));
        const char* kind = kinds[random.bounded(5)];
        const bool alpha = random.bounded(2) == 1;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << kind << " " << width << "x" << height);
        const QImage source = picture(kind, width, height, alpha, static_cast<quint32>(round));
        const auto png =
            PngEncoder::encode(source, withStrips(1 + static_cast<int>(random.bounded(60'000))));
        ASSERT_TRUE(png.has_value());
        expectSamePixels(decode(*png), source);
    }
}

TEST(PngEncoder, WritesAlphaOnlyWhenItIsUsed) {
    // Byte 25 is IHDR's colour type: the 8-byte signature, then length 4, type 4, width 4, height
    // 4 and bit depth 1. In PNG, 2 is truecolour and 6 is truecolour with alpha.
    const auto colourType = [](const QByteArray& png) { return static_cast<int>(png.at(25)); };
    QImage opaque(20, 20, QImage::Format_ARGB32);
    opaque.fill(qRgba(1, 2, 3, 255));
    QImage translucent = opaque;
    translucent.setPixel(19, 19, qRgba(1, 2, 3, 128));
    EXPECT_EQ(2, colourType(*PngEncoder::encode(opaque)));      // RGB
    EXPECT_EQ(6, colourType(*PngEncoder::encode(translucent))); // RGBA
    // RGB32 has no alpha channel, so even random top bytes give an RGB file.
    EXPECT_EQ(2, colourType(*PngEncoder::encode(noise(8, 8, QImage::Format_RGB32, 1))));
}

// With one strip size and 1, 2 or 16 threads, identical bytes show that strips join in a fixed
// order whatever the scheduling.
TEST(PngEncoder, GivesTheSameBytesWhateverTheThreadCount) {
    const QImage image = screenLike(500, 400, false);
    const auto one = PngEncoder::encode(image, withStrips(16000, 1));
    const auto two = PngEncoder::encode(image, withStrips(16000, 2));
    const auto many = PngEncoder::encode(image, withStrips(16000, 16));
    ASSERT_TRUE(one && two && many);
    EXPECT_EQ(*one, *two);
    EXPECT_EQ(*one, *many);
}

TEST(PngEncoder, GivesTheSameBytesForPackedAndPaddedPixels) {
    const QImage padded = screenLike(301, 170, false);
    const QImage packed = padded.convertToFormat(QImage::Format_RGB888);
    // 301*3 = 903 bytes is not a multiple of 4, so QImage pads each row to 904; equal output shows
    // that only pixel bytes are read.
    ASSERT_NE(packed.bytesPerLine(), 301 * 3); // each row padded to 4 bytes
    const auto fromPadded = PngEncoder::encode(padded, withStrips(9000));
    const auto fromPacked = PngEncoder::encode(packed, withStrips(9000));
    ASSERT_TRUE(fromPadded && fromPacked);
    EXPECT_EQ(*fromPadded, *fromPacked);
}

TEST(PngEncoder, HoldsNoRoomBeyondTheFile) {
    // Room for the worst case is reserved while the strips are appended.
    const auto png =
        PngEncoder::encode(noise(300, 200, QImage::Format_RGB32, 12), withStrips(9000));
    ASSERT_TRUE(png.has_value());
    // Capacity equal to size means the worst-case reservation was given back once the file was
    // complete.
    EXPECT_EQ(png->capacity(), png->size());
}

TEST(PngEncoder, StoresTheResolutionAsDotsPerMetre) {
    PngEncoder::Options options;
    options.dotsPerMeter = 5669; // 144 dpi
    const QImage decoded = decode(*PngEncoder::encode(screenLike(200, 100, false), options));
    EXPECT_EQ(5669, decoded.dotsPerMeterX());
    EXPECT_EQ(5669, decoded.dotsPerMeterY());
    EXPECT_EQ(144, qRound(decoded.dotsPerMeterX() * 0.0254));
    // Without dotsPerMeter set, the chunk name appears nowhere in the file's bytes.
    EXPECT_FALSE(PngEncoder::encode(screenLike(8, 8, false))->contains("pHYs"));
}

TEST(PngEncoder, GivesNothingForANullImage) {
    EXPECT_FALSE(PngEncoder::encode(QImage()).has_value());
}

namespace {

// The pattern differs per strip (index*31) and drifts with position (i >> 11), so a strip put in
// the wrong place or shifted by an offset fails the comparison.
std::vector<std::uint8_t> stripBytes(std::size_t index, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + index * 31 + (i >> 11));
    }
    return bytes;
}

std::uint32_t bigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) |
           u[3];
}

} // namespace

// Strips coded before their turn wait as copies (their coder's room is
// written over by its next strip) and join the file in order, however many
// wait at once and however large, one larger than a block of the waiting room.
TEST(StripJoiner, JoinsStripsInOrderWhateverOrderTheyFinishIn) {
    using platform::pngstrips::Strip;
    using platform::pngstrips::StripJoiner;
    const std::vector<std::size_t> sizes = {300'000, 1'500'000, 700'000, 5, 900'000, 400'000};
    const std::vector<std::vector<std::size_t>> orders = {
        {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 4, 1, 0, 5, 3}, {1, 2, 3, 4, 5, 0}};
    // Each strip becomes an IDAT chunk with 12 bytes around its data: a 4-byte length, a 4-byte
    // type and a 4-byte CRC.
    std::size_t total = 0;
    for (const std::size_t size : sizes) {
        total += size + 12;
    }
    for (const std::vector<std::size_t>& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        std::vector<Strip> strips(sizes.size());
        QByteArray png;
        png.reserve(static_cast<qsizetype>(total));
        {
            // The joiner lives in its own scope, so png is read only after the joiner has been
            // destroyed.
            StripJoiner joiner(png, strips);
            std::vector<std::uint8_t> room;
            for (const std::size_t index : order) {
                room = stripBytes(index, sizes[index]);
                joiner.finished(index, room);
                // Writing over the room after each call acts like a coder reusing its buffer: a
                // strip kept by reference and not copied would read back as 0xee.
                std::fill(room.begin(), room.end(), std::uint8_t{0xee});
            }
        }
        // Walks the chunks as big-endian length, "IDAT", data and CRC, checking the data of each
        // but not its CRC. Ending exactly at png.size() shows that no bytes were left over.
        qsizetype at = 0;
        for (std::size_t index = 0; index < sizes.size(); ++index) {
            ASSERT_LE(at + 12, png.size());
            const std::uint32_t length = bigEndian32(png.constData() + at);
            EXPECT_EQ(QByteArray("IDAT"), png.mid(at + 4, 4));
            ASSERT_EQ(sizes[index], length);
            const std::vector<std::uint8_t> expected = stripBytes(index, sizes[index]);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                                   reinterpret_cast<const std::uint8_t*>(png.constData()) + at + 8))
                << "strip " << index;
            at += 12 + static_cast<qsizetype>(length);
        }
        EXPECT_EQ(at, png.size());
    }
}

TEST(PngEncoder, MakesNothingOnceToldToStop) {
    const QImage image = screenLike(1200, 900, false);
    std::atomic<bool> stop{false};
    PngEncoder::Options options;
    // The options hold a pointer to the flag, so setting it later affects the next encode: the
    // first call runs to a full file, and the second returns nothing.
    options.stop = &stop;
    const std::optional<QByteArray> made = PngEncoder::encode(image, options);
    ASSERT_TRUE(made);
    expectSamePixels(decode(*made), image);

    stop = true;
    EXPECT_FALSE(PngEncoder::encode(image, options));
}

#include "app/StoredCapture.h"

#include "app/ImageEncoding.h"

#include <QColorSpace>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using app::Capture;
using app::StoredCapture;

namespace {

// Every pixel its own; with alpha, every level from clear to opaque, so that
// a premultiplication lost on the way shows.
QImage sample(QImage::Format format) {
    QImage image(67, 41, format);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = (x * 4 + y) % 256;
            const QColor colour(
                static_cast<int>(random.bounded(256)), static_cast<int>(random.bounded(256)),
                static_cast<int>(random.bounded(256)), image.hasAlphaChannel() ? alpha : 255);
            image.setPixelColor(x, y, colour);
        }
    }
    return image;
}

Capture captureOf(const QImage& image) {
    Capture capture;
    capture.id = QUuid::createUuid();
    capture.image = image;
    capture.scale = 2;
    capture.date = QDateTime(QDate(2026, 12, 12), QTime(9, 30, 1));
    capture.filePath = QStringLiteral("/shots/a.png");
    return capture;
}

} // namespace

// Kept as its PNG, a capture lets its pixels go and gives back the very same
// picture: pixels, format, resolution and colour space, whatever its alpha.
TEST(StoredCapture, GivesBackThePixelsItKeptAsPng) {
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_ARGB32};
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(format);
        QImage image = sample(format);
        image.setDotsPerMeterX(3000);
        image.setDotsPerMeterY(4000);
        image.setColorSpace(QColorSpace::SRgbLinear);
        const QByteArray png = *app::encodeImage(image, app::ImageFormat::png, 2);

        const Capture given = captureOf(image);
        StoredCapture stored(given, png);
        EXPECT_FALSE(stored.keepsPixels());
        EXPECT_EQ(image.size(), stored.pixelSize());
        EXPECT_EQ(png, stored.png());

        const std::optional<Capture> back = stored.capture();
        ASSERT_TRUE(back);
        EXPECT_EQ(given.id, back->id);
        EXPECT_EQ(given.date, back->date);
        EXPECT_EQ(given.filePath, back->filePath);
        EXPECT_EQ(2, back->scale);
        EXPECT_EQ(format, back->image.format());
        EXPECT_EQ(image, back->image);
        EXPECT_EQ(3000, back->image.dotsPerMeterX());
        EXPECT_EQ(4000, back->image.dotsPerMeterY());
        EXPECT_EQ(QColorSpace(QColorSpace::SRgbLinear), back->image.colorSpace());
    }
}

TEST(StoredCapture, LetsThePixelsGoOnlyForAPng) {
    QImage image = sample(QImage::Format_RGB32);
    {
        const StoredCapture stored(captureOf(image),
                                   *app::encodeImage(image, app::ImageFormat::png, 2));
        EXPECT_TRUE(image.isDetached()) << "the pixels are still held";
    }
    const StoredCapture stored(captureOf(image));
    EXPECT_FALSE(image.isDetached());
    EXPECT_TRUE(stored.keepsPixels());
    const std::optional<Capture> back = stored.capture();
    ASSERT_TRUE(back);
    EXPECT_EQ(image.cacheKey(), back->image.cacheKey()) << "kept pixels are not copied";
    // Asked for, the PNG is encoded from them.
    const std::optional<QByteArray> png = stored.png();
    ASSERT_TRUE(png);
    EXPECT_EQ(image, QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32));
}

// Bytes that do not decode to the picture's size give nothing, not a wrong
// or empty picture.
TEST(StoredCapture, BytesThatDoNotDecodeToThePictureGiveNothing) {
    const QImage image = sample(QImage::Format_RGB32);
    const QByteArray other = *app::encodeImage(image.copy(0, 0, 10, 10), app::ImageFormat::png, 1);
    const QByteArray cases[] = {QByteArray("not a png"), other, other.left(other.size() / 2)};
    for (const QByteArray& bytes : cases) {
        const StoredCapture stored(captureOf(image), bytes);
        EXPECT_FALSE(stored.capture());
        EXPECT_EQ(bytes, stored.png());
    }
}

// A screen grab encoded as it was read gives back, when its pixels are asked
// for, the very image a grab into memory would have held: the same pixels,
// opaque RGB32, a new image's resolution (not the one written into the PNG
// for the scale) and the scale as its device pixel ratio.
TEST(StoredCapture, AnEncodedGrabGivesBackWhatAPictureGrabHolds) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage grabbed = sample(QImage::Format_RGB32);
        grabbed.setDevicePixelRatio(scale);
        const QByteArray png = *app::encodeImage(grabbed, app::ImageFormat::png, scale);

        Capture withoutPixels = captureOf(QImage());
        withoutPixels.scale = scale;
        const StoredCapture stored(withoutPixels, png, grabbed.size());
        EXPECT_FALSE(stored.keepsPixels());
        EXPECT_EQ(grabbed.size(), stored.pixelSize());
        EXPECT_EQ(scale, stored.scale());
        EXPECT_EQ(png, stored.png());

        const std::optional<Capture> back = stored.capture();
        ASSERT_TRUE(back);
        EXPECT_EQ(withoutPixels.id, back->id);
        EXPECT_EQ(withoutPixels.filePath, back->filePath);
        EXPECT_EQ(grabbed, back->image);
        EXPECT_EQ(QImage::Format_RGB32, back->image.format());
        EXPECT_EQ(grabbed.dotsPerMeterX(), back->image.dotsPerMeterX());
        EXPECT_EQ(grabbed.dotsPerMeterY(), back->image.dotsPerMeterY());
        EXPECT_EQ(scale, back->image.devicePixelRatio());
        EXPECT_FALSE(back->image.colorSpace().isValid());
    }
}

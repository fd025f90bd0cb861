/*
 * Checks the mime data that carries a copied picture to the clipboard: its forms are listed as
 * soon as it is made, while the encoding runs off the main thread, each form is encoded at most
 * once however often or from however many threads it is asked for, a PNG handed in is reused, the
 * TIFF is made from the PNG, and TIFF is left out above a pixel limit. HeldEncoders wraps a pair
 * of encoders so every run blocks until release(), letting a test look at the mime data
 * mid-encoding; fixedEncoders returns canned bytes, or nothing, to model a failing encoder. The
 * last test drives copyImageToPasteboard through the shared PasteboardWriter and the real
 * clipboard.
 */
#include "app/PasteboardCopy.h"

#include "support/TiffReading.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace app;

namespace {

// Every pixel its own, so a shifted or swapped channel shows.
QImage sample(int width, int height) {
    // Red comes from x and green from y, both mod 256, so (300, 5) gets red 44 and green 5; blue
    // comes from a generator seeded with 7, so every run builds the same picture.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, static_cast<int>(random.bounded(256))));
        }
    }
    return image;
}

QImage decodeTiff(const QByteArray& bytes) {
    const auto read = testsupport::readTiff(bytes);
    // An unreadable TIFF gives a null image, so a comparison with the source fails instead of
    // dereferencing an empty result.
    return read ? read->toImage() : QImage();
}

// Encoders that count their runs and hold every run until released, so a
// test sees the mime data while its encoding is under way. The state is
// shared with the encoders, which outlive the test in the workers' hands.
class HeldEncoders {
public:
    explicit HeldEncoders(PasteboardEncoders inner = PasteboardEncoders::standard())
        : state_(std::make_shared<State>()), inner_(std::move(inner)) {}
    // Releasing here frees any run still waiting when an ASSERT ends a test before its own
    // release().
    ~HeldEncoders() { release(); }

    // Each call builds fresh wrappers, but all of them share the one State, so counts add up
    // across calls.
    PasteboardEncoders encoders() const {
        PasteboardEncoders encoders;
        encoders.png = wrap(state_->png, inner_.png);
        encoders.tiff = wrap(state_->tiff, inner_.tiff);
        return encoders;
    }

    // Waits until `count` runs have begun; false when they do not come.
    bool waitForStarts(int count) const {
        std::unique_lock lock(state_->mutex);
        // Gives up after ten seconds and returns false, so a missing run fails the ASSERT instead
        // of hanging; a count of 0 returns true at once.
        return state_->changed.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return state_->started >= count; });
    }
    void release() {
        {
            const std::lock_guard lock(state_->mutex);
            // Set under the mutex so a run cannot check the flag, miss the change and then wait
            // for ever.
            state_->held = false;
        }
        state_->changed.notify_all();
    }
    int pngRuns() const { return state_->png; }
    int tiffRuns() const { return state_->tiff; }
    bool ranOnMainThread() const { return state_->onMainThread; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        // Starts true: every run blocks until release().
        bool held = true;
        // Counts the runs of both encoders together, guarded by the mutex rather than atomic.
        int started = 0;
        std::atomic<int> png{0};
        std::atomic<int> tiff{0};
        std::atomic<bool> onMainThread{false};
    };

    PasteboardEncoders::Encode wrap(std::atomic<int>& runs,
                                    const PasteboardEncoders::Encode& inner) const {
        // The captured shared_ptr keeps State alive after HeldEncoders is gone, which also keeps
        // `runs`, a member of that State, valid inside the closure.
        return [state = state_, &runs, inner](const QImage& image, double scale) {
            // Counted before blocking, so a run that is still held already shows in
            // pngRuns()/tiffRuns().
            ++runs;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                state->onMainThread = true;
            }
            {
                std::unique_lock lock(state->mutex);
                ++state->started;
                state->changed.notify_all();
                // wait() drops the mutex while blocked, so release() and waitForStarts() can take
                // it.
                state->changed.wait(lock, [&] { return !state->held; });
            }
            // The real encoder runs outside the lock, so a slow encoding never blocks the other
            // runs or the test.
            return inner(image, scale);
        };
    }

    std::shared_ptr<State> state_;
    PasteboardEncoders inner_;
};

PasteboardEncoders fixedEncoders(std::optional<QByteArray> png, std::optional<QByteArray> tiff) {
    PasteboardEncoders encoders;
    // The bytes come back whatever the image; std::nullopt models an encoder that produced
    // nothing.
    encoders.png = [png](const QImage&, double) { return png; };
    encoders.tiff = [tiff](const QImage&, double) { return tiff; };
    return encoders;
}

} // namespace

TEST(PasteboardMimeData, ListsItsFormsBeforeTheEncodingEnds) {
    struct Case {
        const char* name;
        QImage image;
        std::optional<QString> file;
        QStringList formats;
        int encodings; // begun at once, off the main thread: the PNG alone
    };
    // Past the TIFF limit in one bit a pixel, to keep the fixture small.
    const QImage tall(5001, 8000, QImage::Format_Mono);
    // The tall case is 5001 × 8000 = 40,008,000 pixels, just over the TIFF limit; the null image
    // starts no encoding, so its count is 0.
    const Case cases[] = {
        {"file and image",
         sample(40, 30),
         QStringLiteral("/tmp/a.png"),
         {"text/uri-list", "image/png", "image/tiff"},
         1},
        {"image alone", sample(40, 30), std::nullopt, {"image/png", "image/tiff"}, 1},
        {"above the TIFF limit", tall, std::nullopt, {"image/png"}, 1},
        {"null image", QImage(), QStringLiteral("/tmp/x.png"), {"text/uri-list"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldEncoders held(fixedEncoders(QByteArray("png"), QByteArray("tiff")));
        const PasteboardMimeData mime(c.image, c.file, 1.0, std::nullopt, held.encoders());
        ASSERT_TRUE(held.waitForStarts(c.encodings));
        EXPECT_EQ(c.formats, mime.formats());
        EXPECT_TRUE(mime.hasFormat(c.formats.last()));
        EXPECT_FALSE(mime.hasFormat(QStringLiteral("text/plain")));
        // The mime data offers encoded bytes only, never an image object.
        EXPECT_FALSE(mime.hasImage());
        EXPECT_FALSE(held.ranOnMainThread());
        // Released before data() is read, since data() waits for the encoding under way (see the
        // test below).
        held.release();
        if (c.formats.contains("image/png")) {
            EXPECT_EQ("png", mime.data("image/png"));
        }
    }
}

TEST(PasteboardMimeData, GivesTheFileUrlAndThePixelsAsPngAndTiff) {
    const QImage image = sample(130, 70);
    const PasteboardMimeData mime(image, QStringLiteral("/tmp/a b.png"), 2.0);
    EXPECT_EQ(QList<QUrl>({QUrl::fromLocalFile("/tmp/a b.png")}), mime.urls());
    EXPECT_EQ("file:///tmp/a%20b.png", mime.data("text/uri-list").trimmed());

    const QImage png = QImage::fromData(mime.data("image/png"), "PNG");
    EXPECT_EQ(image, png.convertToFormat(QImage::Format_RGB32));
    // dotsPerMeter × 0.0254 is dots per inch; a scale of 2.0 is expected to give 144, twice 72.
    EXPECT_EQ(144, qRound(png.dotsPerMeterX() * 0.0254));
    const QByteArray tiff = mime.data("image/tiff");
    // "II*\0" is the little-endian TIFF header.
    EXPECT_TRUE(tiff.startsWith(QByteArray("II*\0", 4)));
    EXPECT_EQ(image, decodeTiff(tiff));
}

TEST(PasteboardMimeData, EncodesEachFormOnceHoweverOftenItIsAskedFor) {
    const QImage image = sample(64, 48);
    HeldEncoders held;
    const PasteboardMimeData mime(image, std::nullopt, 1.0, std::nullopt, held.encoders());
    // The PNG run is already held here, so both threads below ask while it is under way.
    ASSERT_TRUE(held.waitForStarts(1));
    // Askers from other threads and the main thread wait for the encoding
    // that is under way.
    QByteArray fromThreads[2];
    {
        std::jthread first([&] { fromThreads[0] = mime.data("image/png"); });
        std::jthread second([&] { fromThreads[1] = mime.data("image/png"); });
        // A pause for the threads to reach their wait; it makes the overlap likely, not certain.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.release();
    }
    const QByteArray again = mime.data("image/png");
    EXPECT_EQ(image, QImage::fromData(again, "PNG").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(again, fromThreads[0]);
    EXPECT_EQ(again, fromThreads[1]);
    EXPECT_EQ(mime.data("image/tiff"), mime.data("image/tiff"));
    EXPECT_EQ(image, decodeTiff(mime.data("image/tiff")));
    // One run each: concurrent, late and repeated asks all received the same cached bytes.
    EXPECT_EQ(1, held.pngRuns());
    EXPECT_EQ(1, held.tiffRuns());
}

TEST(PasteboardMimeData, ReusesAGivenPng) {
    const QImage image = sample(20, 10);
    const QByteArray given = *PasteboardEncoders::standard().png(image, 1.0);
    HeldEncoders held;
    // Nothing here needs a run held, so the encoders are freed up front.
    held.release();
    const PasteboardMimeData mime(image, std::nullopt, 1.0, given, held.encoders());
    EXPECT_EQ(given, mime.data("image/png"));
    EXPECT_EQ(image, decodeTiff(mime.data("image/tiff")));
    EXPECT_EQ(0, held.pngRuns());
    EXPECT_EQ(1, held.tiffRuns());
}

// A picture kept as its PNG alone: the bytes as they are, the TIFF from them,
// nothing encoded; no form at all without bytes or pixels.
TEST(PasteboardMimeData, CopiesAPngWithoutItsPixels) {
    const QImage image = sample(30, 12);
    const QByteArray png = *PasteboardEncoders::standard().png(image, 2.0);
    HeldEncoders held;
    held.release();
    const PasteboardMimeData mime(png, image.size(), 2.0, held.encoders());
    EXPECT_EQ(QStringList({"image/png", "image/tiff"}), mime.formats());
    EXPECT_EQ(png, mime.data("image/png"));
    EXPECT_EQ(image, decodeTiff(mime.data("image/tiff")));
    EXPECT_EQ(0, held.pngRuns());
    EXPECT_EQ(1, held.tiffRuns());

    EXPECT_EQ(QStringList({"image/png"}),
              PasteboardMimeData(png, QSize(40'000'001, 1), 2.0).formats());
    EXPECT_TRUE(PasteboardMimeData(QByteArray(), image.size(), 2.0).formats().isEmpty());
    EXPECT_TRUE(PasteboardMimeData(png, QSize(), 2.0).formats().isEmpty());
}

TEST(PasteboardMimeData, AFormThatCannotBeMadeStaysListedAndEmpty) {
    const QImage image = sample(8, 8);
    const QByteArray png = *PasteboardEncoders::standard().png(image, 1.0);
    struct Case {
        const char* name;
        std::optional<QByteArray> png;
        std::optional<QByteArray> tiff;
        QByteArray expectedPng;
        QByteArray expectedTiff;
    };
    // The no-TIFF case gets an empty TIFF only because its encoder returns nothing; the
    // undecodable PNG gets an empty TIFF even though its encoder would return "tiff".
    const Case cases[] = {
        // The TIFF is made from the PNG, so it goes with it.
        {"no PNG", std::nullopt, QByteArray("tiff"), {}, {}},
        {"a PNG that does not decode", QByteArray("png"), QByteArray("tiff"), "png", {}},
        {"no TIFF", png, std::nullopt, png, {}},
        {"both", png, QByteArray("tiff"), png, "tiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PasteboardMimeData mime(image, std::nullopt, 1.0, std::nullopt,
                                      fixedEncoders(c.png, c.tiff));
        // A form whose encoding fails stays listed; only its data comes back empty.
        EXPECT_EQ(QStringList({"image/png", "image/tiff"}), mime.formats());
        EXPECT_EQ(c.expectedPng, mime.data("image/png"));
        EXPECT_EQ(c.expectedTiff, mime.data("image/tiff"));
    }
}

// A copy left on the clipboard holds its PNG alone: not the picture, and no
// TIFF until a paste asks for one.
TEST(PasteboardMimeData, HoldsOnlyThePngUntilATiffIsAskedFor) {
    QImage image = sample(64, 48);
    HeldEncoders held;
    held.release();
    const PasteboardMimeData mime(image, std::nullopt, 2.0, std::nullopt, held.encoders());
    EXPECT_FALSE(mime.data("image/png").isEmpty());
    // isDetached() holds only when no other object shares the pixels, so the mime data has let go
    // of the picture once its PNG is made.
    EXPECT_TRUE(image.isDetached()) << "the copy still holds the picture";
    EXPECT_EQ(0, held.tiffRuns());
    const QByteArray tiff = mime.data("image/tiff");
    EXPECT_EQ(image, decodeTiff(tiff));
    EXPECT_EQ(1, held.tiffRuns());
}

TEST(PasteboardMimeData, LeavesTiffOutAboveFortyMillionPixels) {
    // 5000 × 8000 is exactly 40,000,000, so the limit itself still copies as TIFF.
    EXPECT_TRUE(copiesAsTiff(QSize(5000, 8000)));
    EXPECT_TRUE(copiesAsTiff(QSize(40'000'000, 1)));
    EXPECT_FALSE(copiesAsTiff(QSize(40'000'001, 1)));
    EXPECT_FALSE(copiesAsTiff(QSize(5001, 8000)));
    // Large sides whose product overflows 32 bits.
    EXPECT_FALSE(copiesAsTiff(QSize(70000, 70000)));
}

TEST(CopyImageToPasteboard, TakesTheClipboardAtOnceAndTheNewestCopyWins) {
    // Counts the shared writer's copied signals: one per copy, emitted without an event loop.
    QSignalSpy copied(&PasteboardWriter::shared(), &PasteboardWriter::copied);
    copyImageToPasteboard(sample(1200, 900), std::nullopt, 1.0);
    // No event loop between the copy and the look: the clipboard is taken at once.
    const QPointer<QMimeData> first =
        const_cast<QMimeData*>(QGuiApplication::clipboard()->mimeData());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, copied.count());

    const QImage green = sample(20, 10);
    copyImageToPasteboard(green, QStringLiteral("/tmp/green.png"), 1.0);
    EXPECT_EQ(2, copied.count());
    // The clipboard owns what it was given and lets the replaced copy go.
    EXPECT_TRUE(first.isNull());
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(nullptr, mime);
    EXPECT_EQ(QList<QUrl>({QUrl::fromLocalFile("/tmp/green.png")}), mime->urls());
    // The newest copy's PNG decodes to the green picture, not to the first one.
    EXPECT_EQ(
        green,
        QImage::fromData(mime->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32));
}

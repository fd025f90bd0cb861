// Recognition through the real engines (Tesseract, ZXing) on drawn pictures.

#include "capture/text/TextRecognitionEngines.h"
#include "capture/text/TextRecognizer.h"

#include "TextRecognitionFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace TextRecognizer = capture::TextRecognizer;
using capture::TextRecognitionEngines;
using textfixtures::str;
using TextRecognizer::Output;
using TextRecognizer::Recognition;
using TextRecognizer::Recognized;

namespace {

// Runs perform synchronously. On a Failure it records a non-fatal test failure with the engine's
// description and returns an empty Recognition, so the caller's checks still run on empty
// fragments and codes instead of std::get throwing.
Recognition performed(const QImage& picture, TextRecognitionEngines& engines) {
    TextRecognizer::Performed result = TextRecognizer::perform(picture, engines);
    if (const auto* failure = std::get_if<TextRecognizer::Failure>(&result)) {
        ADD_FAILURE() << failure->description.toStdString();
        return {};
    }
    return std::get<Recognition>(result);
}

// Starts the asynchronous recognize and lets qWaitFor process events for up to 60 seconds until
// the future finishes. If that wait times out, the expectation fails and future.result() then
// keeps waiting on the unfinished future.
TextRecognizer::Result recognizedOnMainThread(const QImage& picture, bool keepLineBreaks,
                                              TextRecognitionEngines& engines) {
    QFuture<TextRecognizer::Result> future =
        TextRecognizer::recognize(picture, keepLineBreaks, engines);
    // The text is built on the main thread, so its event loop must run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60'000));
    return future.result();
}

// gtest builds a new fixture for each test, so each test has its own engine pool and the loaded
// and idle counts it checks come only from its own calls.
class TextRecognitionEngineTest : public ::testing::Test {
protected:
    TextRecognitionEngines engines;
};

// Three lines read at one and two pixels per point, in dark on light and in light on dark. The
// fragments joined with line breaks must give back the lines exactly, and plain text must yield no
// codes.
TEST_F(TextRecognitionEngineTest, ReadsScreenTextAtOneAndTwoPixelsPerPoint) {
    const QStringList lines{"Vexlin 2026 OCR", "The quick brown fox jumps over the lazy dog.",
                            "Total: $1,234.56 (paid)"};
    for (qreal scale : {1.0, 2.0}) {
        // Dark windows too: light grey on charcoal.
        for (bool dark : {false, true}) {
            // The dark case renders at point size 13 with light grey ink on charcoal. The light
            // case takes the fixture's default size and colours.
            const QImage picture =
                dark ? textfixtures::renderLines(lines, scale, 13, QColor(230, 230, 230),
                                                 QColor(30, 30, 30))
                     : textfixtures::renderLines(lines, scale);
            const Recognition recognition = performed(picture, engines);
            EXPECT_EQ(str(TextRecognizer::lines(recognition.fragments, true)),
                      str(lines.join('\n')))
                << "scale " << scale << (dark ? ", dark" : "");
            EXPECT_TRUE(recognition.codes.isEmpty());
        }
    }
}

TEST_F(TextRecognitionEngineTest, AWindowsPageOnADarkDesktopAddsNoBlanksToItsText) {
    // An area dragged over a window and the desktop around it: the engine
    // takes the page for a line of its own, in which it reads nothing.
    const QStringList lines{"Vexlin 2026 OCR"};
    for (qreal scale : {1.0, 2.0}) {
        const QImage page = textfixtures::renderLines(lines, scale, 26);
        // The black border is 50 points wide: 50 pixels at scale 1 and 100 at scale 2.
        const int margin = qRound(50 * scale);
        QImage picture(page.width() + 2 * margin, page.height() + 2 * margin, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.drawImage(margin, margin, page);
        painter.end();
        const Recognition recognition = performed(picture, engines);
        // The expected text is the one line alone, with no empty line added for the page the
        // engine finds around it.
        EXPECT_EQ(str(TextRecognizer::lines(recognition.fragments, true)), str(lines.join('\n')))
            << "scale " << scale;
    }
}

TEST_F(TextRecognitionEngineTest, LineBreaksAreKeptOrJoinedOnTheMainThread) {
    const QStringList lines{"First line here", "Second line there"};
    const QImage picture = textfixtures::renderLines(lines, 2);
    // With keep true the two lines are joined by a newline, and with keep false by a space, and
    // this joining happens in recognize's main-thread step.
    for (bool keep : {true, false}) {
        const TextRecognizer::Result result = recognizedOnMainThread(picture, keep, engines);
        ASSERT_TRUE(std::holds_alternative<Recognized>(result));
        EXPECT_EQ(str(std::get<Recognized>(result).text), str(lines.join(keep ? '\n' : ' ')));
    }
}

// Boxes are fractions of the picture, with y measured up from the bottom edge. The line fills the
// left half of the width and the top quarter of a picture four lines high, so seen from the bottom
// it lies between 0.75 and 1.0. In these flipped coordinates QRectF::top() is the lower edge.
TEST_F(TextRecognitionEngineTest, FragmentBoxesAreNormalisedFromTheLowerLeft) {
    const QImage line = textfixtures::renderLines({"Top line"}, 2);
    // The line in the upper left quarter of a larger white picture.
    const QImage picture =
        textfixtures::compose(QSize(line.width() * 2, line.height() * 4), {{QPoint(0, 0), line}});
    const Recognition recognition = performed(picture, engines);
    ASSERT_EQ(recognition.fragments.size(), 1u);
    const QRectF box = recognition.fragments.front().box;
    EXPECT_LT(box.right(), 0.5);
    EXPECT_GT(box.top(), 0.75);   // lower edge, from the bottom
    EXPECT_LT(box.bottom(), 1.0); // upper edge
}

// Text above a QR code. Both are recognised, but output() picks the code's form over the text.
TEST_F(TextRecognitionEngineTest, ACodeTakesPrecedenceOverText) {
    const QImage text = textfixtures::renderLines({"Scan this code for the page"}, 2);
    const QImage code = textfixtures::qrCode("https://example.org/x");
    const QImage picture = textfixtures::compose(
        QSize(std::max(text.width(), code.width()), text.height() + code.height()),
        {{QPoint(0, 0), text}, {QPoint(0, text.height()), code}});

    const TextRecognizer::Result result = recognizedOnMainThread(picture, true, engines);
    ASSERT_TRUE(std::holds_alternative<Recognized>(result));
    const Recognized& recognized = std::get<Recognized>(result);
    EXPECT_TRUE(recognized.text.contains(QStringLiteral("Scan this code")));
    EXPECT_EQ(str(recognized.codes), str(QStringList{"https://example.org/x"}));
    EXPECT_EQ(TextRecognizer::output(recognized.codes, recognized.text),
              Output::codes("https://example.org/x", true));
}

TEST_F(TextRecognitionEngineTest, QrCodesAreReadInReadingOrderAndDuplicatesCopiedOnce) {
    const QImage left = textfixtures::qrCode("left");
    const QImage right = textfixtures::qrCode("right");
    const QImage below = textfixtures::qrCode("below");
    // The codes are listed right, left, below, yet come back in reading order. Left at y 20 and
    // right at y 24 count as one row despite the 4-pixel offset, and below at y 300 follows.
    const QImage picture = textfixtures::compose(
        QSize(700, 560),
        {{QPoint(380, 24), right}, {QPoint(20, 20), left}, {QPoint(200, 300), below}});
    EXPECT_EQ(str(performed(picture, engines).codes), str(QStringList{"left", "right", "below"}));

    const QImage twice =
        textfixtures::compose(QSize(700, 260), {{QPoint(20, 20), left}, {QPoint(380, 20), left}});
    // The same code twice is kept twice in codes, but output() with no text gives it only once.
    const Recognition both = performed(twice, engines);
    EXPECT_EQ(str(both.codes), str(QStringList{"left", "left"}));
    EXPECT_EQ(TextRecognizer::output(both.codes, QString()), Output::codes("left", false));
}

TEST_F(TextRecognitionEngineTest, EachTwoDimensionalFamilyIsRead) {
    using ZXing::BarcodeFormat;
    const std::vector<std::tuple<BarcodeFormat, std::string, QSize>> cases{
        {BarcodeFormat::QRCode, "qr payload", QSize(200, 200)},
        {BarcodeFormat::Aztec, "aztec payload", QSize(160, 160)},
        {BarcodeFormat::DataMatrix, "matrix payload", QSize(160, 160)},
        {BarcodeFormat::PDF417, "stacked payload", QSize(360, 120)},
    };
    for (const auto& [format, payload, size] : cases) {
        const QImage code = textfixtures::renderCode(format, payload, size.width(), size.height());
        // The canvas is 120 wider and 80 taller than the code, which is placed at (40, 30),
        // leaving white margins of 40, 80, 30 and 50 on the left, right, top and bottom. The
        // expected string is the one-element list form of the payload.
        const QImage picture =
            textfixtures::compose(code.size() + QSize(120, 80), {{QPoint(40, 30), code}});
        EXPECT_EQ(str(performed(picture, engines).codes), "[" + payload + "]")
            << ZXing::ToString(format);
    }
}

// A Code 128 strip under a caption yields no code at all, while the caption's text is still read.
TEST_F(TextRecognitionEngineTest, LinearBarcodesAreNotLookedFor) {
    const QImage barcode =
        textfixtures::renderCode(ZXing::BarcodeFormat::Code128, "CODE-128-PAYLOAD", 400, 100);
    const QImage caption = textfixtures::renderLines({"Order number"}, 2);
    const QImage picture = textfixtures::compose(
        QSize(std::max(barcode.width(), caption.width()), barcode.height() + caption.height()),
        {{QPoint(0, 0), caption}, {QPoint(0, caption.height()), barcode}});
    const Recognition recognition = performed(picture, engines);
    EXPECT_TRUE(recognition.codes.isEmpty());
    EXPECT_TRUE(TextRecognizer::lines(recognition.fragments, true)
                    .contains(QStringLiteral("Order number")));
}

// Uniform white, black and blue pictures finish as Recognized, not as errors, with no codes and an
// output of nothing.
TEST_F(TextRecognitionEngineTest, AnAllOneColourPictureHasNoTextAndIsNoError) {
    for (const QColor& colour : {QColor(Qt::white), QColor(Qt::black), QColor(90, 140, 200)}) {
        QImage plain(640, 400, QImage::Format_RGB32);
        plain.fill(colour);
        const TextRecognizer::Result result = recognizedOnMainThread(plain, true, engines);
        ASSERT_TRUE(std::holds_alternative<Recognized>(result)) << colour.name().toStdString();
        const Recognized& recognized = std::get<Recognized>(result);
        EXPECT_TRUE(recognized.codes.isEmpty());
        EXPECT_EQ(TextRecognizer::output(recognized.codes, recognized.text), Output::nothing())
            << colour.name().toStdString();
    }
}

// A null QImage is rejected before any reading, with a description that is not empty.
TEST_F(TextRecognitionEngineTest, AnEmptyPictureIsAFailure) {
    const TextRecognizer::Performed result = TextRecognizer::perform(QImage(), engines);
    ASSERT_TRUE(std::holds_alternative<TextRecognizer::Failure>(result));
    EXPECT_FALSE(std::get<TextRecognizer::Failure>(result).description.isEmpty());
}

// Points the language-data path at an empty temporary directory. The variable is restored before
// any ASSERT can return early; a previous value that was empty or unset leaves it unset. The
// failure must name the English language package, and no engine counts as loaded.
TEST_F(TextRecognitionEngineTest, MissingLanguageDataIsAFailureThatSaysWhatIsMissing) {
    QTemporaryDir empty;
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", empty.path().toUtf8() + '/');
    const TextRecognizer::Performed result =
        TextRecognizer::perform(textfixtures::renderLines({"Unreadable"}, 2), engines);
    if (before.isEmpty()) {
        qunsetenv("TESSDATA_PREFIX");
    } else {
        qputenv("TESSDATA_PREFIX", before);
    }
    ASSERT_TRUE(std::holds_alternative<TextRecognizer::Failure>(result));
    EXPECT_TRUE(std::get<TextRecognizer::Failure>(result).description.contains(
        QStringLiteral("tesseract-ocr-eng")));
    EXPECT_EQ(engines.loadedCount(), 0);
}

// The warm-up reads a 160 × 48 picture, loading one engine and leaving it idle. Three later
// captures borrow and return that same engine, so the loaded count stays at 1.
TEST_F(TextRecognitionEngineTest, TheWarmUpLoadsOneEngineThatCapturesReuse) {
    EXPECT_EQ(TextRecognizer::warmUpPicture().size(), QSize(160, 48));
    TextRecognizer::warmUp(engines).waitForFinished();
    EXPECT_EQ(engines.loadedCount(), 1);
    EXPECT_EQ(engines.idleCount(), 1);

    for (int capture = 0; capture < 3; ++capture) {
        performed(textfixtures::renderLines({"Again and again"}, 2), engines);
    }
    EXPECT_EQ(engines.loadedCount(), 1);
    EXPECT_EQ(engines.idleCount(), 1);
}

// A program at rest holds no engine: one left idle goes after its lifetime,
// and the next capture loads a new one.
TEST(TextRecognitionEngineLifetime, IdleEnginesAreLetGoAndLoadedAgainWhenNeeded) {
    // An idle lifetime of 50 ms lets the pool drop its idle engine during the wait below, which
    // processes events for up to 10 seconds.
    TextRecognitionEngines engines(std::chrono::milliseconds(50));
    TextRecognizer::warmUp(engines).waitForFinished();
    EXPECT_EQ(engines.idleCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engines.idleCount() == 0; }, 10'000));

    const Recognition recognition =
        performed(textfixtures::renderLines({"Loaded again"}, 2), engines);
    EXPECT_EQ(str(TextRecognizer::lines(recognition.fragments, true)),
              str(QStringLiteral("Loaded again")));
    // loadedCount counts every load over the pool's life: the warm-up's engine and the one loaded
    // after it was let go.
    EXPECT_EQ(engines.loadedCount(), 2);
    EXPECT_EQ(engines.idleCount(), 1);
    // releaseIdle drops idle engines at once, without waiting for their lifetime.
    engines.releaseIdle();
    EXPECT_EQ(engines.idleCount(), 0);
}

// A page of 64 lines with 11 words each, at 14 points and one pixel per point. With more than one
// core, the bands are read by several engines, and all are idle again afterwards.
TEST_F(TextRecognitionEngineTest, ALargePageReadInBandsKeepsEveryLineInOrder) {
    QStringList lines;
    const QStringList words{"capture",   "screen", "region", "window", "record", "settings",
                            "clipboard", "image",  "folder", "editor", "arrow",  "pencil"};
    for (int i = 0; i < 64; ++i) {
        QStringList line;
        for (int w = 0; w < 11; ++w) {
            line.append(words[(i * 7 + w * 5) % words.size()]);
        }
        lines.append(line.join(' '));
    }
    const QImage picture = textfixtures::renderLines(lines, 1, 14);
    // Keeps the page above 800,000 pixels, the large-page case this test checks for banded
    // reading.
    ASSERT_GT(qsizetype(picture.width()) * picture.height(), 800'000);

    const Recognition recognition = performed(picture, engines);
    EXPECT_EQ(str(TextRecognizer::lines(recognition.fragments, true)), str(lines.join('\n')));
    if (QThread::idealThreadCount() > 1) {
        EXPECT_GT(engines.loadedCount(), 1);
    }
    EXPECT_EQ(engines.idleCount(), engines.loadedCount());
}

TEST_F(TextRecognitionEngineTest, AReadingToldToStopComesToNothing) {
    const QImage grey = textfixtures::renderLines({"Vexlin 2026 OCR", "Quit while reading"}, 1)
                            .convertToFormat(QImage::Format_Grayscale8);
    QString error;
    // Borrows one engine straight from the pool. On failure it returns null and fills error.
    std::unique_ptr<platform::TesseractEngine> engine = engines.borrow(&error);
    ASSERT_TRUE(engine) << error.toStdString();
    std::atomic<bool> stop{false};
    // With the stop flag false the picture reads as its two lines.
    const auto read = engine->readLines(grey, &error, &stop);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->size(), 2u);

    stop = true;
    // Once the flag is set, readLines returns an empty result instead of lines.
    EXPECT_FALSE(engine->readLines(grey, &error, &stop));
    // The engine reads on as before once given a picture without a stop.
    EXPECT_TRUE(engine->readLines(grey, &error));
    // Gives the engine back so the pool's counts stay consistent.
    engines.giveBack(std::move(engine));
}

// osd and lat are never loaded, eng always comes first, and fra comes before deu whatever the
// order given. Without eng installed the result is an empty string.
TEST(TextRecognitionLanguages, EnglishFirstThenInstalledDetectedLanguages) {
    EXPECT_EQ(TextRecognitionEngines::languagesToLoad({"osd", "eng"}), QStringLiteral("eng"));
    EXPECT_EQ(TextRecognitionEngines::languagesToLoad({"deu", "eng", "fra", "osd", "lat"}),
              QStringLiteral("eng+fra+deu"));
    EXPECT_EQ(TextRecognitionEngines::languagesToLoad({"deu"}), QString());
}

} // namespace

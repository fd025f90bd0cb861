/*
 * Finds printed text and 2-D codes in a picture. perform() prepares the image and starts reading
 * codes on the band pool. Meanwhile it cuts the text image into up to four horizontal bands, and
 * each band is read by an engine borrowed from TextRecognitionEngines. Both jobs are waited for.
 * Line boxes are then mapped back to normalised picture coordinates, and one failing band fails
 * the whole result. recognize() runs perform() on the global pool and builds the text with lines()
 * on the main thread. output() then prefers codes over text.
 */
#include "capture/text/TextRecognizer.h"

#include "capture/text/TextRecognitionEngines.h"
#include "capture/text/TextRecognitionImage.h"
#include "platform/MainThread.h"
#include "platform/ThreadPriority.h"
#include "platform/WorkerPools.h"
#include "platform/ZxingCodeReader.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <numeric>

namespace capture::TextRecognizer {

namespace {

// Queue priority on the shared pool: a capture the user waits for goes ahead
// of any queued background work.
constexpr int userInitiatedPriority = 1;

// Engines reading horizontal bands of one picture side by side. More than four
// gained nothing measurable on a 1920 × 1080 page and each costs memory.
constexpr int maximumBands = 4;
// Below this many pixels per band, splitting costs more than it saves.
constexpr qsizetype pixelsPerBand = 400'000;

// Two codes whose middles lie closer in height than this (a fiftieth of the
// picture) count as side by side and are ordered left to right.
constexpr qreal sameHeight = 0.02;

// The program's recognitions stop at their next word when it quits, and are
// waited for (platform::WorkerPools).
QThreadPool& bandWorkers() {
    // A single pool serves both the code reader and the bands. It is created on first use with
    // room for maximumBands threads.
    static QThreadPool& pool =
        platform::WorkerPools::make(QStringLiteral("Vexlin.text-bands"), maximumBands);
    return pool;
}

QThreadPool& backgroundWorkers() {
    // A one-thread pool, so warm-ups run one at a time and apart from user captures.
    static QThreadPool& pool =
        platform::WorkerPools::make(QStringLiteral("Vexlin.text-warm-up"), 1);
    return pool;
}

int bandCountFor(const QImage& image) {
    const qsizetype pixels = qsizetype(image.width()) * image.height();
    // For example, 1920 × 1080 = 2,073,600 pixels, which gives 5 by work, is limited by the core
    // count and is clamped to 4. A 300 × 200 picture gives 0 by work, which is raised to 1, so it
    // is read as a single band.
    const int byWork = static_cast<int>(std::max<qsizetype>(1, pixels / pixelsPerBand));
    return std::clamp(std::min(byWork, QThread::idealThreadCount()), 1, maximumBands);
}

qreal midY(const QRectF& box) {
    return box.y() + box.height() / 2;
}

// Stable for any comparison, even one that is not transitive (as the
// ordering of codes at nearly the same height is not).
template <typename T, typename Before> void insertionSort(std::vector<T>& items, Before before) {
    // Each item walks back only while it belongs before its neighbour. Ties stop the walk, so
    // equal items keep their order. rotate then slides item i into slot j.
    for (size_t i = 1; i < items.size(); ++i) {
        size_t j = i;
        while (j > 0 && before(items[i], items[j - 1])) {
            --j;
        }
        std::rotate(items.begin() + static_cast<long>(j), items.begin() + static_cast<long>(i),
                    items.begin() + static_cast<long>(i) + 1);
    }
}

QString engineFailureText() {
    //: Reason a text capture failed: the recognition engine could not read the captured picture
    return QCoreApplication::translate("TextRecognizer",
                                       "The text in the picture could not be recognised.");
}

QString emptyPictureText() {
    //: Reason a text capture failed: the captured picture has no pixels
    return QCoreApplication::translate("TextRecognizer",
                                       "The captured picture is empty, so there is no text to "
                                       "recognise.");
}

// A band's first row in the text image, with its lines once they are read. If no lines are set,
// the band failed, and failure says why.
struct Band {
    int top = 0;
    std::optional<std::vector<platform::TextLine>> lines;
    QString failure;
};

// The picture's pixels, in normalised coordinates with the origin at the
// lower-left corner.
QRectF normalised(const QRectF& pixels, const QSize& size) {
    // The y axis is flipped. In a 200 × 100 picture the pixel box (20, 10, 40 × 20) becomes (0.1,
    // 0.7, 0.2 × 0.2), because its bottom edge at 30 lies 0.3 down from the top.
    const qreal width = size.width(), height = size.height();
    return QRectF(pixels.x() / width, 1 - (pixels.y() + pixels.height()) / height,
                  pixels.width() / width, pixels.height() / height);
}

} // namespace

Performed perform(const QImage& picture) {
    return perform(picture, TextRecognitionEngines::shared());
}

Performed perform(const QImage& picture, TextRecognitionEngines& engines) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        return Failure{emptyPictureText()};
    }
    if (platform::WorkerPools::isStopping()) {
        return Failure{engineFailureText()};
    }
    const TextRecognitionImage prepared = TextRecognitionImage::prepare(picture);
    const QSize size = prepared.grey.size();

    // `prepared` is captured by reference. codes.result() is waited for further down, before the
    // function returns, so the image is still alive while this runs.
    QFuture<QStringList> codes = QtConcurrent::run(&bandWorkers(), [&prepared, size] {
        static const std::vector<platform::CodeSymbology> symbologies{
            platform::CodeSymbology::qr, platform::CodeSymbology::aztec,
            platform::CodeSymbology::dataMatrix, platform::CodeSymbology::pdf417};
        std::vector<DetectedCode> detected;
        for (const platform::DecodedCode& code : platform::readCodes(prepared.grey, symbologies)) {
            detected.push_back({code.text, normalised(QRectF(code.box), size)});
        }
        return orderedPayloads(std::move(detected));
    });

    const QList<int> cuts =
        TextRecognitionImage::bandCuts(prepared.forText, bandCountFor(prepared.forText));
    // Each pair of neighbouring cuts bounds one band, so n + 1 cuts make n bands.
    std::vector<Band> bands(static_cast<size_t>(cuts.size() - 1));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].top = cuts[static_cast<qsizetype>(i)];
    }
    QtConcurrent::blockingMap(&bandWorkers(), bands, [&](Band& band) {
        // blockingMap hands out the vector's own elements, so the element's address gives its
        // index and therefore its lower cut.
        const int index = static_cast<int>(&band - bands.data());
        const int bottom = cuts[index + 1];
        if (platform::WorkerPools::isStopping()) {
            band.failure = engineFailureText();
            return;
        }
        auto engine = engines.borrow(&band.failure);
        if (!engine) {
            return;
        }
        // A single band reads the whole image without copying it.
        const QImage image =
            bands.size() == 1
                ? prepared.forText
                : prepared.forText.copy(0, band.top, prepared.forText.width(), bottom - band.top);
        QString reason;
        band.lines = engine->readLines(image, &reason, &platform::WorkerPools::stopping());
        if (!band.lines) {
            // The engine's own reason is for developers, not for the alert.
            band.failure = engineFailureText();
        }
        // The engine is given back after both success and failure, so the next band or capture can
        // reuse it.
        engines.giveBack(std::move(engine));
    });
    // Waits for the code reader. This also keeps `prepared` alive until it finishes.
    const QStringList payloads = codes.result();

    Recognition recognition;
    for (const Band& band : bands) {
        if (!band.lines) {
            // Bands are checked in order, and the first failed one decides the failure. Any codes
            // that were found are dropped.
            return Failure{band.failure};
        }
        for (const platform::TextLine& line : *band.lines) {
            // The band's top turns a band-relative y into a y in the whole text image. Dividing by
            // prepared.factor converts to the grey picture's pixels, which are the size everything
            // is normalised against.
            const QRectF pixels(
                line.box.x() / prepared.factor, (line.box.y() + band.top) / prepared.factor,
                (line.box.width()) / prepared.factor, line.box.height() / prepared.factor);
            recognition.fragments.push_back({line.text, normalised(pixels, size)});
        }
    }
    recognition.codes = payloads;
    return recognition;
}

QString lines(std::vector<Fragment> fragments, bool keepLineBreaks) {
    std::stable_sort(fragments.begin(), fragments.end(), [](const Fragment& a, const Fragment& b) {
        // A larger middle y lies higher, so sorting from larger to smaller puts the top lines
        // first.
        return midY(a.box) > midY(b.box);
    });
    std::vector<std::vector<Fragment>> rows;
    for (Fragment& fragment : fragments) {
        // Newer rows are tried first. A fragment joins a row when its middle lies within half the
        // smaller height of that row's first fragment. With heights 0.04 and 0.05 and middles 0.80
        // and 0.785, the gap is 0.015, which is below 0.02, so both share a line.
        auto row = std::find_if(rows.rbegin(), rows.rend(), [&fragment](const auto& candidate) {
            const Fragment& first = candidate.front();
            const qreal smaller = std::min(first.box.height(), fragment.box.height());
            return std::abs(midY(first.box) - midY(fragment.box)) < smaller / 2;
        });
        if (row != rows.rend()) {
            row->push_back(std::move(fragment));
        } else {
            rows.push_back({std::move(fragment)});
        }
    }
    QStringList texts;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const Fragment& a, const Fragment& b) {
            return a.box.left() < b.box.left();
        });
        QStringList parts;
        for (const Fragment& fragment : row) {
            parts.append(fragment.text);
        }
        texts.append(parts.join(QLatin1Char(' ')));
    }
    return texts.join(keepLineBreaks ? QLatin1Char('\n') : QLatin1Char(' '));
}

QStringList orderedPayloads(std::vector<DetectedCode> codes) {
    // The ordering is not transitive. With middles 0.50, 0.485 and 0.47, A and B, and B and C, are
    // ordered by left edge, but A and C are ordered by height. std::sort would give an undefined
    // order here, which is why the stable insertion sort is used.
    insertionSort(codes, [](const DetectedCode& a, const DetectedCode& b) {
        if (std::abs(midY(a.box) - midY(b.box)) > sameHeight) {
            return midY(a.box) > midY(b.box);
        }
        return a.box.left() < b.box.left();
    });
    QStringList payloads;
    for (const DetectedCode& code : codes) {
        if (code.payload) {
            payloads.append(*code.payload);
        }
    }
    return payloads;
}

Output output(const QStringList& codes, const QString& text) {
    QStringList kept;
    for (const QString& code : codes) {
        // Blank payloads are dropped, and so are exact repeats. The first occurrence keeps its
        // place.
        if (!code.trimmed().isEmpty() && !kept.contains(code)) {
            kept.append(code);
        }
    }
    if (!kept.isEmpty()) {
        return Output::codes(kept.join(QLatin1Char('\n')),
                             kept.size() == 1 && isWebURL(kept.front()));
    }
    if (text.trimmed().isEmpty()) {
        return Output::nothing();
    }
    return Output::text(text);
}

bool isWebURL(const QString& string) {
    const QString trimmed = string.trimmed();
    // Any white space anywhere inside makes the string not an address, even if QUrl would still
    // parse it.
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); })) {
        return false;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
    return !url.host().isEmpty();
}

QFuture<Result> recognize(const QImage& picture, bool keepLineBreaks) {
    return recognize(picture, keepLineBreaks, TextRecognitionEngines::shared());
}

QFuture<Result> recognize(const QImage& picture, bool keepLineBreaks,
                          TextRecognitionEngines& engines) {
    platform::assertMainThread();
    // The picture is captured by value. The engines are captured by reference and must outlive the
    // task.
    return QtConcurrent::task([picture, &engines] { return perform(picture, engines); })
        .onThreadPool(*QThreadPool::globalInstance())
        .withPriority(userInitiatedPriority)
        .spawn()
        .then(QCoreApplication::instance(), [keepLineBreaks](QFuture<Performed> done) -> Result {
            const Performed performed = done.takeResult();
            if (const auto* failure = std::get_if<Failure>(&performed)) {
                return *failure;
            }
            const auto& recognition = std::get<Recognition>(performed);
            return Recognized{lines(recognition.fragments, keepLineBreaks), recognition.codes};
        });
}

QImage warmUpPicture() {
    QImage picture(160, 48, QImage::Format_Grayscale8);
    picture.fill(Qt::white);
    // Ten black bars, each 8 pixels wide at x = 10, 24, …, 136, fill rows 14 to 33 on a white
    // background.
    for (int y = 14; y < 14 + 20; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 10; x <= 136; x += 14) {
            std::fill(row + x, row + x + 8, uchar(0));
        }
    }
    return picture;
}

QFuture<void> warmUp() {
    return warmUp(TextRecognitionEngines::shared());
}

QFuture<void> warmUp(TextRecognitionEngines& engines) {
    return QtConcurrent::run(&backgroundWorkers(), [&engines] {
        // Only the pool's own thread is lowered. The result is discarded, and only the engine that
        // was loaded remains.
        platform::lowerCurrentThreadToBackground();
        perform(warmUpPicture(), engines);
    });
}

} // namespace capture::TextRecognizer

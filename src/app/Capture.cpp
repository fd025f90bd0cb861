#include "app/Capture.h"

#include "app/ImageFileRead.h"
#include "app/ImageResolution.h"
#include "app/StoppableBuffer.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace app {

namespace {

constexpr double kPointsPerInch = 72;
// A damaged or odd header must not blow an image up to a size nobody can use.
constexpr double kMaxScale = 8;

} // namespace

std::optional<Capture> Capture::fromFile(const QString& path) {
    const Result<QByteArray> bytes = readImageFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return fromData(bytes.value(), path, kMaxImagePixels);
}

std::optional<Capture> Capture::fromData(const QByteArray& bytes,
                                         const std::optional<QString>& path, qint64 maxPixels,
                                         const std::atomic<bool>* stop) {
    const QDateTime date = QDateTime::currentDateTime();
    static const std::atomic<bool> never{false};
    // Shares the bytes; the buffer only reads them.
    StoppableBuffer buffer(bytes, stop != nullptr ? *stop : never);
    QImageReader reader(&buffer); // the format comes from the content, not the name
    if (maxPixels >= 0) {
        // The limit here is ours, in pixels. The reader refuses by its own,
        // in memory (128 MB by default: less than a tall scrolling capture of
        // a wide screen takes), so its limit is raised to ours at the eight
        // bytes a pixel of 16-bit colour.
        // Files are decoded on worker threads, and the limit is one for the
        // whole program, so it is only ever raised, under a lock.
        constexpr qint64 mebibyte = qint64{1} << 20;
        const qint64 needed = (maxPixels * 8 + mebibyte - 1) / mebibyte;
        static std::mutex limitLock;
        {
            const std::lock_guard<std::mutex> hold(limitLock);
            const int limit = QImageReader::allocationLimit();
            if (limit != 0 && limit < needed) {
                QImageReader::setAllocationLimit(
                    int(std::min<qint64>(needed, std::numeric_limits<int>::max())));
            }
        }
        const QSize declared = reader.size();
        if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels) {
            return std::nullopt;
        }
    }
    QImage image = reader.read();
    // A decoder whose reads failed may still hand over what it had.
    if (image.isNull() || (stop != nullptr && stop->load()) ||
        (maxPixels >= 0 && qint64(image.width()) * image.height() > maxPixels)) {
        return std::nullopt;
    }
    const double scale = scaleForResolution(horizontalResolution(bytes, image));
    return Capture{QUuid::createUuid(), std::move(image), scale, date, path};
}

double Capture::scaleForResolution(std::optional<double> dotsPerInch) {
    const double dpi = dotsPerInch && std::isfinite(*dotsPerInch) ? *dotsPerInch : kPointsPerInch;
    return std::clamp(std::round(dpi / kPointsPerInch), 1.0, kMaxScale);
}

} // namespace app

/*
 * Reads a whole image file into memory, but only after the file's first bytes show a format Qt can
 * read and a picture no larger than maxPixels. Opening goes through platform::RegularFile with a
 * byte limit. A missing file or folder becomes noSuchFile, and every other failure becomes
 * readFailed carrying an errno code. The rest of the file is then read in 16 MiB pieces, checking
 * the optional stop flag before each piece.
 */
#include "app/ImageFileRead.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace app {

namespace {

FileError readError(const QString& path, int error) {
    return FileError::readFailed(path, std::error_code(error, std::generic_category()));
}

} // namespace

Result<RegularFileReader> RegularFileReader::open(const QString& path, qint64 maxBytes) {
    platform::OpenedFile opened = platform::RegularFile::open(path, maxBytes);
    if (!opened.file) {
        const int error = opened.error.value();
        if (error == ENOENT || error == ENOTDIR) {
            return FileError::noSuchFile(path);
        }
        return readError(path, error);
    }
    return RegularFileReader(std::move(*opened.file), path);
}

Result<Done> RegularFileReader::readUpTo(QByteArray& bytes, qint64 count) {
    // Wraps the platform's error code together with the path, so the alert can name the file.
    if (const std::error_code error = file_.readUpTo(bytes, count)) {
        return FileError::readFailed(path_, error);
    }
    return Done{};
}

Result<QByteArray> readImageFile(const QString& path, qint64 maxBytes, qint64 maxPixels,
                                 const std::atomic<bool>* stop) {
    Result<RegularFileReader> opened = RegularFileReader::open(path, maxBytes);
    if (!opened) {
        return opened.error();
    }
    RegularFileReader& file = opened.value();
    QByteArray bytes;
    // Only the header is read at first, so that an unreadable or oversized picture is turned away
    // without the whole file being loaded.
    if (Result<Done> header = file.readUpTo(bytes, kImageHeaderBytes); !header) {
        return header.error();
    }
    {
        // This inner block ends the reader and buffer, which point into bytes, before bytes grows
        // below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Every format Qt reads says so from its first bytes.
        if (!reader.canRead()) {
            return readError(path, EINVAL);
        }
        const QSize declared = reader.size();
        // Multiplying in qint64 keeps a 50000 by 50000 header, 2.5 billion pixels, from
        // overflowing int. A format that declares no size skips this check.
        if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels) {
            return readError(path, EFBIG);
        }
    }
    // In pieces, each a moment on a slow disk, asking before each whether to
    // go on.
    constexpr qint64 kPiece = qint64{16} << 20;
    while (!file.atEnd() && bytes.size() <= maxBytes) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return readError(path, ECANCELED);
        }
        // Each target is the current size plus 16 MiB, capped at maxBytes + 1. With maxBytes of 20
        // MiB and 1 MiB already read, the targets are 17 MiB and then 20 MiB + 1.
        const qint64 upTo = std::min(qint64(bytes.size()) + kPiece, maxBytes + 1);
        if (Result<Done> piece = file.readUpTo(bytes, upTo); !piece) {
            return piece.error();
        }
    }
    return bytes;
}

} // namespace app

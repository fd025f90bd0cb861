#pragma once

#include "app/FileError.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace app {

// The most pixels an image the program edits may have: the editor's renderer
// makes no larger bitmap (512 MiB of pixels).
inline constexpr qint64 kMaxImagePixels = qint64{1} << 27;
// The largest file that can hold such an image: eight bytes a pixel (16-bit
// colour with alpha, stored uncompressed) and room for a header, colour
// profiles and other metadata. Anything larger is refused unread.
inline constexpr qint64 kMaxImageFileBytes = kMaxImagePixels * 8 + (qint64{64} << 20);

// A regular file open for reading (see platform::RegularFile), with the
// program's file errors: noSuchFile when nothing is there, readFailed with
// the system's error otherwise (EISDIR for a folder, EINVAL for another kind
// that is no regular file, EFBIG for a file larger than the limit or one that
// grew past it). Move-only.
class RegularFileReader {
public:
    static Result<RegularFileReader> open(const QString& path, qint64 maxBytes);

    // Appends to bytes until it holds `count` bytes or the file has ended.
    Result<Done> readUpTo(QByteArray& bytes, qint64 count);
    // Whether the last read reached the file's end.
    bool atEnd() const { return file_.atEnd(); }

private:
    RegularFileReader(platform::RegularFile file, QString path)
        : file_(std::move(file)), path_(std::move(path)) {}

    platform::RegularFile file_;
    QString path_;
};

// The bytes of an image file to decode, read on any thread. Refused (as
// readFailed: EFBIG for size, EINVAL for a file of another kind or format)
// before the bulk is read: what is no regular file, a file of more than
// maxBytes, and a file whose first bytes are no image Qt can read or whose
// header declares more than maxPixels pixels. Only the header is read for
// those checks; a header that tells no size leaves it to the decoding. Once
// `stop` is set the reading ends within a piece (as ECANCELED).
Result<QByteArray> readImageFile(const QString& path, qint64 maxBytes = kMaxImageFileBytes,
                                 qint64 maxPixels = kMaxImagePixels,
                                 const std::atomic<bool>* stop = nullptr);

// How much of a file is looked at for its format and declared size.
inline constexpr qint64 kImageHeaderBytes = qint64{256} << 10;

} // namespace app

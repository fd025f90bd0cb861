#pragma once

#include "app/FileError.h"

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

// A regular file open for reading. Opening never waits: a FIFO, a device or a
// folder is refused at once, and so is a file larger than the limit given.
// The file keeps being read through the same descriptor, so one replaced
// under its name meanwhile is read whole as it was; one cut short gives the
// bytes it still has. Move-only.
class RegularFileReader {
public:
    static Result<RegularFileReader> open(const QString& path, qint64 maxBytes);

    RegularFileReader(RegularFileReader&& other) noexcept;
    RegularFileReader& operator=(RegularFileReader&& other) noexcept;
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;
    ~RegularFileReader();

    // Appends to bytes until it holds `count` bytes or the file has ended;
    // more than the limit (the file grew) is an error.
    Result<Done> readUpTo(QByteArray& bytes, qint64 count);
    // Whether the last read reached the file's end.
    bool atEnd() const { return atEnd_; }

private:
    RegularFileReader(int fd, QString path, qint64 maxBytes, qint64 size)
        : fd_(fd), path_(std::move(path)), maxBytes_(maxBytes), size_(size) {}

    int fd_ = -1;
    QString path_;
    qint64 maxBytes_ = 0;
    // The size when opened.
    qint64 size_ = 0;
    bool atEnd_ = false;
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

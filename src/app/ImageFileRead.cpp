#include "app/ImageFileRead.h"

#include "platform/SafeFile.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

FileError readError(const QString& path, int error) {
    return FileError::readFailed(path, std::error_code(error, std::generic_category()));
}

} // namespace

Result<RegularFileReader> RegularFileReader::open(const QString& path, qint64 maxBytes) {
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer. It
    // changes nothing for a regular file.
    const int fd = ::open(platform::pathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return FileError::noSuchFile(path);
        }
        return readError(path, error);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return readError(path, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return readError(path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    }
    if (status.st_size > maxBytes) {
        ::close(fd);
        return readError(path, EFBIG);
    }
    return RegularFileReader(fd, path, maxBytes, status.st_size);
}

RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , path_(std::move(other.path_))
    , maxBytes_(other.maxBytes_)
    , size_(other.size_)
    , atEnd_(other.atEnd_) {}

RegularFileReader& RegularFileReader::operator=(RegularFileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        maxBytes_ = other.maxBytes_;
        size_ = other.size_;
        atEnd_ = other.atEnd_;
    }
    return *this;
}

RegularFileReader::~RegularFileReader() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<Done> RegularFileReader::readUpTo(QByteArray& bytes, qint64 count) {
    // One byte past the limit tells a file that grew since it was opened.
    count = std::min(count, maxBytes_ + 1);
    constexpr qint64 kPiece = qint64{4} << 20;
    // Room for what the file held when opened, so that a large one is not
    // copied over and over as it comes in.
    bytes.reserve(qsizetype(std::min(count, size_ + 1)));
    while (!atEnd_ && bytes.size() < count) {
        const qint64 want = std::min(kPiece, count - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const ssize_t got = ::read(fd_, bytes.data() + at, size_t(want));
        if (got < 0) {
            const int error = errno;
            bytes.resize(at);
            if (error == EINTR) {
                continue;
            }
            return readError(path_, error);
        }
        bytes.resize(at + got);
        atEnd_ = got == 0;
    }
    if (bytes.size() > maxBytes_) {
        return readError(path_, EFBIG);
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
    if (Result<Done> header = file.readUpTo(bytes, kImageHeaderBytes); !header) {
        return header.error();
    }
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Every format Qt reads says so from its first bytes.
        if (!reader.canRead()) {
            return readError(path, EINVAL);
        }
        const QSize declared = reader.size();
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
        const qint64 upTo = std::min(qint64(bytes.size()) + kPiece, maxBytes + 1);
        if (Result<Done> piece = file.readUpTo(bytes, upTo); !piece) {
            return piece.error();
        }
    }
    return bytes;
}

} // namespace app

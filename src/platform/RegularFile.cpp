#include "platform/RegularFile.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::error_code systemError(int error) {
    return {error, std::generic_category()};
}

// Why what stat() described cannot be read as a regular file of at most
// maxBytes; nothing when it can.
std::error_code refusal(const struct stat& status, qint64 maxBytes) {
    if (S_ISREG(status.st_mode)) {
        return status.st_size > maxBytes ? systemError(EFBIG) : std::error_code();
    }
    if (S_ISLNK(status.st_mode)) {
        return systemError(ELOOP);
    }
    return systemError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

// The error of the call that just failed, with what it looked at.
OpenedFile failed(OpenedFile opened, std::error_code error) {
    opened.error = error;
    return opened;
}

} // namespace

OpenedFile RegularFile::open(const QString& path, qint64 maxBytes, FinalLink link) {
    const QByteArray name = pathBytes(path);
    const bool follow = link == FinalLink::follow;
    OpenedFile opened;
    struct stat status {};
    if ((follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0) {
        return failed(std::move(opened), systemError(errno));
    }
    opened.type = status.st_mode & S_IFMT;
    opened.size = status.st_size;
    if (const std::error_code refused = refusal(status, maxBytes)) {
        return failed(std::move(opened), refused);
    }
    // O_NONBLOCK: should a named pipe have taken the file's place since, it
    // is not waited for; O_NOCTTY: a terminal is not taken as ours. Neither
    // changes a regular file.
    const int fd = ::open(name.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return failed(std::move(opened), systemError(errno));
    }
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(std::move(opened), systemError(error));
    }
    opened.type = status.st_mode & S_IFMT;
    opened.size = status.st_size;
    if (const std::error_code refused = refusal(status, maxBytes)) {
        ::close(fd);
        return failed(std::move(opened), refused);
    }
    opened.file = RegularFile(fd, maxBytes, status.st_size);
    return opened;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , maxBytes_(other.maxBytes_)
    , size_(other.size_)
    , read_(other.read_)
    , atEnd_(other.atEnd_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        maxBytes_ = other.maxBytes_;
        size_ = other.size_;
        read_ = other.read_;
        atEnd_ = other.atEnd_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::error_code RegularFile::readUpTo(QByteArray& bytes, qint64 count) {
    // One byte past the limit tells a file that grew since it was opened.
    count = std::min(count, qint64(bytes.size()) + maxBytes_ + 1 - read_);
    constexpr qint64 kPiece = qint64{4} << 20;
    // Beyond what the file held when opened, reads are small: a file that
    // did not grow ends there.
    constexpr qint64 kBeyond = qint64{64} << 10;
    // Room for what the file held when opened, so that a large one is not
    // copied over and over as it comes in.
    bytes.reserve(
        qsizetype(std::min(count, bytes.size() + std::max<qint64>(size_ - read_, 0) + 1)));
    while (!atEnd_ && bytes.size() < count) {
        const qint64 want =
            std::min({kPiece, count - bytes.size(), std::max<qint64>(size_ - read_, 0) + kBeyond});
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const ssize_t got = ::read(fd_, bytes.data() + at, size_t(want));
        if (got < 0) {
            const int error = errno;
            bytes.resize(at);
            if (error == EINTR) {
                continue;
            }
            return systemError(error);
        }
        bytes.resize(at + got);
        read_ += got;
        atEnd_ = got == 0;
    }
    return read_ > maxBytes_ ? systemError(EFBIG) : std::error_code();
}

std::error_code RegularFile::readPieces(const std::function<void(QByteArrayView)>& take) {
    constexpr qint64 kPiece = qint64{1} << 20;
    QByteArray piece;
    while (!atEnd_) {
        piece.clear();
        if (const std::error_code error = readUpTo(piece, kPiece)) {
            return error;
        }
        take(piece);
    }
    return {};
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, FinalLink link) {
    OpenedFile opened = RegularFile::open(path, maxBytes, link);
    QByteArray bytes;
    if (!opened.file || opened.file->readToEnd(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace platform

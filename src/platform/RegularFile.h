#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <system_error>

namespace platform {

// Whether a symbolic link at the end of a path is followed to the file it
// names, or refused (ELOOP) like anything else that is no regular file.
enum class FinalLink { follow, refuse };

struct OpenedFile;

// A regular file open for reading, for files that anything may stand in
// place of (a settings file, a desktop entry, an image to open). Only a regular file of at most the
// limit given is opened, and what stands at the path is looked at before it is opened: opening a
// named pipe would wait for a writer, opening a device can have effects of its own, and a device (a
// link to /dev/zero) would be read without end. The file keeps being read through the same
// descriptor, so one replaced under its name meanwhile is read whole as it was; one cut short gives
// the bytes it still has; one that grows past the limit is refused (EFBIG). Any thread. Move-only.
class RegularFile {
public:
    static OpenedFile open(const QString& path, qint64 maxBytes,
                           FinalLink link = FinalLink::follow);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Appends to bytes until it holds `count` bytes or the file has ended.
    std::error_code readUpTo(QByteArray& bytes, qint64 count);
    // Appends the rest of the file to bytes.
    std::error_code readToEnd(QByteArray& bytes) {
        return readUpTo(bytes, bytes.size() + maxBytes_ + 1);
    }
    // Hands the rest of the file to `take` piece by piece, so that a large
    // file need not be held whole.
    std::error_code readPieces(const std::function<void(QByteArrayView)>& take);
    // Whether the last read reached the file's end.
    bool atEnd() const { return atEnd_; }

private:
    RegularFile(int fd, qint64 maxBytes, qint64 size) : fd_(fd), maxBytes_(maxBytes), size_(size) {}

    int fd_ = -1;
    qint64 maxBytes_ = 0;
    // The size when opened, and how much has been read since.
    qint64 size_ = 0;
    qint64 read_ = 0;
    bool atEnd_ = false;
};

// What opening a path for reading gave: the file, or why not.
struct OpenedFile {
    std::optional<RegularFile> file;
    // open()'s or stat()'s error (ENOENT, EACCES, ELOOP for a refused link…),
    // EISDIR for a folder, EINVAL for any other kind that is no regular file,
    // EFBIG for a regular file larger than the limit.
    std::error_code error;
    // What stood at the path, as stat() told it: its kind (the S_IFMT bits)
    // and size; a kind of 0 when nothing could be looked at.
    mode_t type = 0;
    qint64 size = 0;
};

// The bytes of a regular file of at most maxBytes (see RegularFile), or
// nothing: what is no such file, or cannot be read whole.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes,
                                          FinalLink link = FinalLink::follow);

} // namespace platform

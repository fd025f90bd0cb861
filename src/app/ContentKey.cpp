#include "app/ContentKey.h"

#include "app/ImageFileRead.h"

#include <algorithm>

namespace app {

void sha256UpdateWithData(platform::Sha256& hasher, QByteArrayView data) {
    hasher.update(data);
}

QString hexString(const platform::Sha256Digest& digest) {
    const auto bytes = QByteArrayView(reinterpret_cast<const char*>(digest.data()),
                                      static_cast<qsizetype>(digest.size()));
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QString contentKey(QByteArrayView bytes) {
    platform::Sha256 hasher;
    sha256UpdateWithData(hasher, bytes);
    return hexString(hasher.finish());
}

std::optional<QString> contentKey(QByteArrayView bytes, const std::atomic<bool>& stop) {
    constexpr qsizetype kPiece = qsizetype{4} << 20;
    platform::Sha256 hasher;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        if (stop.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        sha256UpdateWithData(hasher, bytes.sliced(at, std::min(kPiece, bytes.size() - at)));
    }
    return hexString(hasher.finish());
}

std::optional<QString> contentKeyOfFile(const QString& path, qint64 maxBytes,
                                        platform::FinalLink link) {
    // Asked on the main thread (does the file still hold what was saved?):
    // a pipe put in the file's place must not hold it in open(), nor a
    // device or a giant in reading.
    platform::OpenedFile opened = platform::RegularFile::open(path, maxBytes, link);
    if (!opened.file) {
        return std::nullopt;
    }
    platform::Sha256 hasher;
    if (opened.file->readPieces(
            [&hasher](QByteArrayView piece) { sha256UpdateWithData(hasher, piece); })) {
        return std::nullopt;
    }
    return hexString(hasher.finish());
}

} // namespace app

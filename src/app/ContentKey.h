#pragma once

#include "app/ImageFileRead.h"
#include "platform/Sha256.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <optional>

namespace app {

// An image is known by its bytes, not its path: its content key is the
// SHA-256 of the bytes as 64 lower-case hexadecimal digits.

// Feeds every byte of the buffer to the hasher in one pass.
void sha256UpdateWithData(platform::Sha256& hasher, QByteArrayView data);
// Two lower-case digits per byte, leading zeros kept, no separator.
QString hexString(const platform::Sha256Digest& digest);

QString contentKey(QByteArrayView bytes);
// The same, hashed a piece at a time: none once `stop` is set, so a large
// file's hashing ends within a piece when asked to.
std::optional<QString> contentKey(QByteArrayView bytes, const std::atomic<bool>& stop);
// The key of a file's bytes, read in pieces; none when it cannot be read,
// is no regular file (not waited for) or holds more than maxBytes.
std::optional<QString> contentKeyOfFile(const QString& path, qint64 maxBytes = kMaxImageFileBytes,
                                        platform::FinalLink link = platform::FinalLink::follow);

} // namespace app

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The bytes of a small file the program reads on its own (a desktop entry, a
// list of default applications), or nothing. Only a regular file of at most
// maxBytes is read, links followed: a named pipe is not waited for, and a
// device (a link to /dev/zero) or a file that grows while it is read is not
// read without end.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

} // namespace platform

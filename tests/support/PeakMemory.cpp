#include "support/PeakMemory.h"

#include <QFile>

namespace testsupport {

bool resetPeakMemory() {
    // "5" resets the high-water mark of the resident set to its current size.
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

namespace {

// A "Name:  13520 kB" line of /proc/self/status, in bytes.
std::optional<qint64> statusBytes(const QByteArray& name) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name)) {
            bool ok = false;
            const qint64 kib = line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? std::optional<qint64>(kib * 1024) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> peakMemory() {
    return statusBytes("VmHWM:");
}

std::optional<qint64> residentMemory() {
    return statusBytes("VmRSS:");
}

} // namespace testsupport

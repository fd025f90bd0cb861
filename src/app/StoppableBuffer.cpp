/*
 * Serves a fixed byte array through QIODevice reads that fail once the shared stop flag is set, so
 * a decoder reading it ends early; writes always fail.
 */
#include "app/StoppableBuffer.h"

#include <algorithm>
#include <cstring>

namespace app {

StoppableBuffer::StoppableBuffer(QByteArray bytes, const std::atomic<bool>& stop)
    : bytes_(std::move(bytes)), stop_(stop) {
    // Unbuffered: every read of the decoder asks whether to stop.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 StoppableBuffer::readData(char* data, qint64 maxSize) {
    if (stop_.load(std::memory_order_relaxed)) {
        // -1 reports a read error to the reader.
        return -1;
    }
    const qint64 at = pos();
    // With 10 bytes at position 8 and maxSize 4 this gives 2; at or past the end it gives 0, which
    // reads as end of data.
    const qint64 count = std::clamp<qint64>(bytes_.size() - at, 0, maxSize);
    std::memcpy(data, bytes_.constData() + at, static_cast<std::size_t>(count));
    return count;
}

qint64 StoppableBuffer::writeData(const char*, qint64) {
    return -1;
}

} // namespace app

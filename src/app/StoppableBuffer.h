#pragma once

#include <QByteArray>
#include <QIODevice>

#include <atomic>

namespace app {

// Bytes in memory read as a device that fails every read once `stop` is set:
// a decoder pulling a large picture from it gives up at its next read instead
// of running on while the program ends.
class StoppableBuffer final : public QIODevice {
public:
    StoppableBuffer(QByteArray bytes, const std::atomic<bool>& stop);

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    const QByteArray bytes_;
    const std::atomic<bool>& stop_;
};

} // namespace app

#pragma once

#include "platform/PngEncoder.h"

#include <QByteArray>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// Writes an opaque picture as PNG from its rows as they come, top to bottom,
// so that the whole picture never has to be in memory (a screen read a band
// at a time). The caller's thread only unpacks each row as it is given into
// the room of its strip; the strips it completes are filtered and deflated
// on threads of the global pool meanwhile, and it waits for a room only
// while all are taken. Where the pool has no thread to spare, the caller
// codes the strips itself. The bytes are the same as PngEncoder::encode writes
// for the same pixels in RGB32, with the same options (only the row deflater
// is used; the others' settings are ignored).
class PngStream {
public:
    PngStream(QSize size, const PngEncoder::Options& options = {});
    ~PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;

    // The next `count` rows, RGB32 pixels (the top byte is ignored) whose
    // rows start `stride` bytes apart. Rows are read before this returns,
    // never later. False once the encoding has failed (no memory), or when
    // more rows come than the picture has; further rows are ignored.
    bool addRows(const std::uint32_t* rows, int count, std::size_t stride);
    // The file, once every row has come; nothing when rows are missing or
    // the encoding failed. Waits for the strips still being coded.
    std::optional<QByteArray> finish();

private:
    struct Shared;
    void submit(bool last);
    void startStrip();

    std::shared_ptr<Shared> shared_;
    int nextRow_ = 0;
    bool finished_ = false;
};

} // namespace platform

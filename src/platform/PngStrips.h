#pragma once

// What both PNG writers share (PngEncoder, which reads a whole picture, and
// PngStream, which is given its rows as they come): the strips a picture is
// cut into, the rooms the threads code them in, the joining of the coded
// strips into the one zlib stream, and the chunks around them. The strip
// layout depends only on the picture's size and the options, so both write
// the same bytes.

#include "platform/PageFill.h"
#include "platform/PngEncoder.h"
#include "platform/PngFilter.h"
#include "platform/RowDeflater.h"

#include <QByteArray>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform::pngstrips {

void putBigEndian32(std::uint8_t* out, std::uint32_t value);
// A chunk of `type`, with its length and CRC.
void appendChunk(QByteArray& png, const char* type, const std::uint8_t* data, std::size_t size);

// One strip of rows, filtered and deflated on its own thread.
struct Strip {
    int firstRow = 0;
    int endRow = 0;
    // libdeflate's or zlib's output; the row deflater's only when it did not
    // fit over the strip's rows.
    std::vector<std::uint8_t> deflated;
    // Where the coded bytes of a strip finished before its turn to join the
    // file wait for it (see StripJoiner).
    std::span<const std::uint8_t> waiting;
    std::uint32_t adler = 1;
    std::size_t rawSize = 0;
};

// How a picture of a given size is cut and written.
struct StripLayout {
    StripLayout(int width, int height, int bytesPerPixel, const PngEncoder::Options& options);

    int width;
    int height;
    int bytesPerPixel;
    std::size_t rowBytes;    // unpacked
    std::size_t filteredRow; // with its filter byte
    int historyRows;         // filtered again before each strip's own (see PngEncoder.cpp)
    int rowsPerStrip;
    std::vector<Strip> strips;
    std::size_t largestFile; // every strip's worst case and the chunks around them
    unsigned threads;        // at most, the caller's among them

    // The history rows a strip starts with, and its filtered bytes with them.
    int historyOf(const Strip& strip) const;
    // The room a thread's strip takes: the most rows and history rows.
    std::size_t rawCapacity() const;
};

// The signature, the header chunks and the zlib header, with room reserved
// for the largest file (its pages are asked for as the strips join).
QByteArray beginFile(const StripLayout& layout, const PngEncoder::Options& options);
// The combined Adler-32 and the end; the room reserved past the file goes back.
void endFile(QByteArray& png, std::uint32_t adler);

// Room for the copies of strips that wait for their turn, taken one after
// the other from blocks of the heap and given back all at once whenever none
// waits. Only the pages written are ever touched: a 4K picture's one waiting
// strip is some 130 KB, and the 2 MiB mapping it used to take was filled
// whole, fresh in every new process and after every pause.
class WaitingRoom {
public:
    std::span<std::uint8_t> take(std::size_t size);
    void giveBack();

private:
    static constexpr std::size_t blockBytes = std::size_t{1} << 20;
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
    };
    std::span<std::uint8_t> place(std::size_t size);

    std::vector<Block> rooms_;
    std::size_t current_ = 0;
    std::size_t used_ = 0;
    std::size_t waiting_ = 0;
};

// What a thread needs to code strips: made once for each thread of an
// encoding and used for strip after strip, so that its buffers are
// allocated, and their pages touched, once. The row deflater's tables and
// the filtered rows share one mapping, and the coded bytes are written over
// the rows (RowDeflater::deflateOver): with strips of the usual size all of a
// thread's room is a single 2 MiB page (fresh pages are dear, see PageFill.h).
struct Workspace {
    Workspace(std::size_t rawCapacity, std::size_t rowBytes, int bytesPerPixel)
        : room(deflate::RowDeflater::roomBytes() + rawCapacity)
        , raw(room.get() + deflate::RowDeflater::roomBytes())
        , previous(rowBytes)
        , current(rowBytes)
        , filtered(1 + rowBytes)
        , filter(rowBytes, bytesPerPixel)
        , deflater(1 + rowBytes, room.get()) {}

    PageRoom room;
    std::uint8_t* raw;                  // the filtered rows of a strip, then its coded bytes
    std::vector<std::uint8_t> previous; // unpacked rows
    std::vector<std::uint8_t> current;
    std::vector<std::uint8_t> filtered; // a row on its way back in place (PngStream)
    png::RowFilter filter;
    deflate::RowDeflater deflater;
};

// Workspaces handed to the threads as they take strips.
class WorkspacePool {
public:
    explicit WorkspacePool(const StripLayout& layout)
        : rawCapacity_(layout.rawCapacity())
        , rowBytes_(layout.rowBytes)
        , bytesPerPixel_(layout.bytesPerPixel) {}

    // A free workspace, or a new one; throws std::bad_alloc.
    std::unique_ptr<Workspace> take();
    // A free workspace; none while every one made is in use.
    std::unique_ptr<Workspace> takeFree();
    void giveBack(std::unique_ptr<Workspace> workspace);

private:
    std::size_t rawCapacity_;
    std::size_t rowBytes_;
    int bytesPerPixel_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Workspace>> free_;
};

// Appends the strips to the file as IDAT chunks in their order while they
// are being coded: whichever thread finishes the strip that is next appends
// it and every finished strip after it. So the file grows once, in place,
// and a strip's output is not kept past its turn.
class StripJoiner {
public:
    StripJoiner(QByteArray& png, std::vector<Strip>& strips)
        : png_(png), strips_(strips), done_(strips.size(), false) {}

    // Strip `index` is coded: its bytes are the strip's `deflated` or the
    // caller's, which a strip that must wait for its turn keeps a copy of.
    void finished(std::size_t index, std::span<const std::uint8_t> coded);

    // The Adler-32 of all the strips' rows, once all are appended.
    std::uint32_t adler() const { return static_cast<std::uint32_t>(adler_); }

private:
    QByteArray& png_;
    std::vector<Strip>& strips_;
    std::mutex mutex_;
    std::vector<bool> done_;
    WaitingRoom waitingRoom_;
    std::size_t next_ = 0;
    uLong adler_ = 1;
};

// Codes a strip with the row deflater: its rows, after historyOf(strip)
// history rows, are filtered in workspace.raw. The coded bytes (in the
// workspace or the strip); empty when coding failed.
std::span<const std::uint8_t> deflateStrip(const StripLayout& layout, Strip& strip, bool last,
                                           Workspace& workspace);

} // namespace platform::pngstrips

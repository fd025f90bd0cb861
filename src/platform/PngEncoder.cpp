#include "platform/PngEncoder.h"

#include "platform/DeflateJoin.h"
#include "platform/ImageAlpha.h"
#include "platform/PageFill.h"
#include "platform/ParallelFor.h"
#include "platform/PixelUnpack.h"
#include "platform/RowDeflater.h"
#include "platform/RowMatcher.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <vector>

namespace platform {

namespace {

void putBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

void appendChunk(QByteArray& png, const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t header[8];
    putBigEndian32(header, static_cast<std::uint32_t>(size));
    std::memcpy(header + 4, type, 4);
    png.append(reinterpret_cast<const char*>(header), 8);
    if (size > 0) {
        png.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    std::uint32_t crc = libdeflate_crc32(0, header + 4, 4);
    if (size > 0) {
        // libdeflate_crc32 takes a null buffer as a request for the initial value.
        crc = libdeflate_crc32(crc, data, size);
    }
    std::uint8_t tail[4];
    putBigEndian32(tail, crc);
    png.append(reinterpret_cast<const char*>(tail), 4);
}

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

// Room for the copies of strips that wait for their turn, taken one after
// the other from 2 MiB mappings and given back all at once whenever none
// waits. The mappings stay a while after the encoding like the threads'
// rooms (see PageRoom), so the next screenshot's copies touch no fresh
// page: a vector's fresh pages had cost a 1080p shot some 2 ms.
class WaitingRoom {
public:
    std::span<std::uint8_t> take(std::size_t size) {
        ++waiting_;
        for (; current_ < rooms_.size(); ++current_, used_ = 0) {
            if (used_ + size <= rooms_[current_].size()) {
                return place(size);
            }
        }
        rooms_.emplace_back(std::max(size, PageRoom::pageBytes));
        used_ = 0;
        return place(size);
    }

    void giveBack() {
        if (--waiting_ == 0) {
            current_ = 0;
            used_ = 0;
        }
    }

private:
    std::span<std::uint8_t> place(std::size_t size) {
        const std::span<std::uint8_t> taken(rooms_[current_].get() + used_, size);
        used_ += size;
        return taken;
    }

    std::vector<PageRoom> rooms_;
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
        , filter(rowBytes, bytesPerPixel)
        , deflater(1 + rowBytes, room.get()) {}

    PageRoom room;
    std::uint8_t* raw;                  // the filtered rows of a strip, then its coded bytes
    std::vector<std::uint8_t> previous; // unpacked rows
    std::vector<std::uint8_t> current;
    png::RowFilter filter;
    deflate::RowDeflater deflater;
};

// Workspaces handed to the threads as they take ranges of strips.
class WorkspacePool {
public:
    WorkspacePool(std::size_t rawCapacity, std::size_t rowBytes, int bytesPerPixel)
        : rawCapacity_(rawCapacity), rowBytes_(rowBytes), bytesPerPixel_(bytesPerPixel) {}

    std::unique_ptr<Workspace> take() {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<Workspace> workspace = std::move(free_.back());
                free_.pop_back();
                return workspace;
            }
        }
        return std::make_unique<Workspace>(rawCapacity_, rowBytes_, bytesPerPixel_);
    }

    void giveBack(std::unique_ptr<Workspace> workspace) {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(workspace));
    }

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
    void finished(std::size_t index, std::span<const std::uint8_t> coded) {
        const std::lock_guard lock(mutex_);
        done_[index] = true;
        const bool given = coded.data() != strips_[index].deflated.data();
        if (index != next_) {
            if (given) {
                const std::span<std::uint8_t> copy = waitingRoom_.take(coded.size());
                std::copy(coded.begin(), coded.end(), copy.begin());
                strips_[index].waiting = copy;
            } else {
                strips_[index].waiting = strips_[index].deflated;
            }
            return;
        }
        for (; next_ < strips_.size() && done_[next_]; ++next_) {
            Strip& strip = strips_[next_];
            adler_ = next_ == 0 ? strip.adler
                                : adler32_combine(adler_, strip.adler,
                                                  static_cast<z_off_t>(strip.rawSize));
            const bool waited = next_ != index;
            const std::span<const std::uint8_t> bytes = waited ? strip.waiting : coded;
            // The file's room was reserved, not written: its pages for this
            // chunk are asked for at once (see PageFill.h).
            fillPages(png_.data() + png_.size(), bytes.size() + 12);
            appendChunk(png_, "IDAT", bytes.data(), bytes.size());
            if (waited && strip.waiting.data() != strip.deflated.data()) {
                waitingRoom_.giveBack();
            }
            strip.waiting = {};
            std::vector<std::uint8_t>().swap(strip.deflated);
        }
    }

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

class StripCoder {
public:
    StripCoder(const QImage& image, int bytesPerPixel, const PngEncoder::Options& options)
        : image_(image)
        , bytesPerPixel_(bytesPerPixel)
        , rowBytes_(static_cast<std::size_t>(image.width()) *
                    static_cast<std::size_t>(bytesPerPixel))
        , options_(options)
        , historyRows_(
              options.deflater == PngEncoder::Deflater::rows
                  ? static_cast<int>((deflate::RowMatcher::window + rowBytes_) / (1 + rowBytes_))
                  : 0) {}

    // The rows filtered again before each strip's own (see code()).
    int historyRows() const { return historyRows_; }

    // The strip's coded bytes: the row deflater's in the workspace (or, the
    // rare time they do not fit there, in the strip), the others' in the
    // strip. Empty when coding failed.
    std::span<const std::uint8_t> code(Strip& strip, bool last, Workspace& workspace) const {
        const std::size_t rawBytes =
            static_cast<std::size_t>(strip.endRow - strip.firstRow) * (1 + rowBytes_);
        // The row deflater's matches may reach back into the strip before, as
        // far as deflate's window does: its last rows are filtered again
        // here, to the same bytes, so that the strip's first rows find their
        // repeats there as all others do.
        const int historyRows = std::min(strip.firstRow, historyRows_);
        const std::size_t history = static_cast<std::size_t>(historyRows) * (1 + rowBytes_);
        filterRows(strip.firstRow - historyRows, strip.endRow, workspace);
        const std::uint8_t* raw = workspace.raw + history;
        strip.rawSize = rawBytes;
        strip.adler = libdeflate_adler32(1, raw, rawBytes);
        if (options_.deflater == PngEncoder::Deflater::rows) {
            return workspace.deflater.deflateOver(workspace.raw, history, rawBytes, last,
                                                  strip.deflated);
        }
        // zlib flushes by itself; it also stands in should libdeflate's output
        // ever fail to join.
        if ((options_.deflater == PngEncoder::Deflater::libdeflate &&
             deflateWithLibdeflate(raw, rawBytes, strip.deflated, last)) ||
            deflateWithZlib(raw, rawBytes, strip.deflated, last)) {
            return strip.deflated;
        }
        return {};
    }

private:
    void filterRows(int first, int end, Workspace& workspace) const {
        std::uint8_t* out = workspace.raw;
        const std::uint8_t* above = first > 0 ? row(first - 1, workspace.previous.data()) : nullptr;
        for (int y = first; y < end; ++y) {
            const std::uint8_t* here = row(y, workspace.current.data());
            if (options_.filter) {
                workspace.filter.filterWith(*options_.filter, here, above, out);
            } else {
                workspace.filter.filterAdaptive(here, above, out);
            }
            out += 1 + rowBytes_;
            // An unpacked row stays in its buffer as the next one's row above.
            above = here;
            std::swap(workspace.previous, workspace.current);
        }
    }

    // Row y's bytes as the file stores them: packed RGB rows are that already,
    // 32-bit ones are unpacked into buffer.
    const std::uint8_t* row(int y, std::uint8_t* buffer) const {
        if (image_.format() == QImage::Format_RGB888) {
            return image_.constScanLine(y);
        }
        png::unpackPixels(reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y)),
                          image_.width(), bytesPerPixel_, buffer);
        return buffer;
    }

    bool deflateWithLibdeflate(const std::uint8_t* raw, std::size_t size,
                               std::vector<std::uint8_t>& out, bool last) const {
        const auto compressor =
            std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>(
                libdeflate_alloc_compressor(std::clamp(options_.compressionLevel, 1, 12)),
                libdeflate_free_compressor);
        if (!compressor) {
            return false;
        }
        // Room for the worst case, left uninitialised: the pages that the
        // output never reaches are never touched, and the vector gets the
        // bytes written alone (a third of the bound on a screenshot).
        const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), size);
        const std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[bound]);
        const std::size_t written =
            libdeflate_deflate_compress(compressor.get(), raw, size, room.get(), bound);
        if (written == 0) {
            return false;
        }
        // The few bytes makeJoinable adds come without another allocation.
        out.reserve(written + 8);
        out.assign(room.get(), room.get() + written);
        return last || deflate::makeJoinable(out);
    }

    bool deflateWithZlib(const std::uint8_t* raw, std::size_t size, std::vector<std::uint8_t>& out,
                         bool last) const {
        z_stream stream{};
        if (deflateInit2(&stream, std::clamp(options_.compressionLevel, 1, 9), Z_DEFLATED, -15, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            return false;
        }
        const auto end = std::unique_ptr<z_stream, int (*)(z_stream*)>(&stream, deflateEnd);
        // Room for the worst case and the flush marker; grown if ever short.
        out.resize(deflateBound(&stream, static_cast<uLong>(size)) + 64);
        // A strip is a few rows, far below zlib's 4 GiB counters.
        stream.next_in = const_cast<Bytef*>(raw);
        stream.avail_in = static_cast<uInt>(size);
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const std::size_t done = stream.total_out;
            if (done == out.size()) {
                out.resize(out.size() * 2);
            }
            stream.next_out = out.data() + done;
            stream.avail_out = static_cast<uInt>(out.size() - done);
            const int status = ::deflate(&stream, flush);
            if (status == Z_STREAM_END) {
                break;
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                return false;
            }
            if (!last && stream.avail_in == 0 && stream.avail_out > 0) {
                break; // the sync flush is complete
            }
        }
        out.resize(stream.total_out);
        return true;
    }

    const QImage& image_;
    int bytesPerPixel_;
    std::size_t rowBytes_;
    const PngEncoder::Options& options_;
    int historyRows_;
};

} // namespace

std::optional<QByteArray> PngEncoder::encode(const QImage& source, const Options& options) {
    if (source.isNull()) {
        return std::nullopt;
    }
    try {
        // Packed RGB is read as it is: a picture read from a file often comes so.
        QImage image = source;
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
            image.format() != QImage::Format_RGB888) {
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32);
            if (image.isNull()) {
                return std::nullopt;
            }
        }
        const int bytesPerPixel = hasTranslucentPixels(image) ? 4 : 3;
        const std::size_t filteredRow =
            1 + static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(bytesPerPixel);
        const StripCoder coder(image, bytesPerPixel, options);
        // As many rows as the strip size asks, and for the row deflater no
        // more than keep a thread's room, its history rows included, in one
        // page, where a page holds a few rows.
        std::size_t stripRows =
            static_cast<std::size_t>(std::max(1, options.stripBytes)) / filteredRow;
        if (options.deflater == Deflater::rows) {
            const std::size_t pageRows =
                (PageRoom::pageBytes - deflate::RowDeflater::roomBytes()) / filteredRow;
            const auto historyRows = static_cast<std::size_t>(coder.historyRows());
            if (pageRows > historyRows) {
                stripRows = std::min(stripRows, pageRows - historyRows);
            }
        }
        const int rowsPerStrip = static_cast<int>(
            std::clamp<std::size_t>(stripRows, 1, static_cast<std::size_t>(image.height())));

        std::vector<Strip> strips;
        for (int y = 0; y < image.height(); y += rowsPerStrip) {
            Strip& strip = strips.emplace_back();
            strip.firstRow = y;
            strip.endRow = std::min(image.height(), y + rowsPerStrip);
        }
        WorkspacePool workspaces(static_cast<std::size_t>(rowsPerStrip + coder.historyRows()) *
                                     filteredRow,
                                 filteredRow - 1, bytesPerPixel);

        // Room for every strip's worst case: only the pages written are ever
        // touched, and the strips are appended without the file moving.
        QByteArray png;
        std::size_t total = 128;
        for (const Strip& strip : strips) {
            total += deflate::RowDeflater::bound(
                         static_cast<std::size_t>(strip.endRow - strip.firstRow) * filteredRow) +
                     12;
        }
        png.reserve(static_cast<qsizetype>(total));
        adviseHugePages(png.data(), static_cast<std::size_t>(png.capacity()));
        png.append("\x89PNG\r\n\x1a\n", 8);

        std::uint8_t ihdr[13];
        putBigEndian32(ihdr, static_cast<std::uint32_t>(image.width()));
        putBigEndian32(ihdr + 4, static_cast<std::uint32_t>(image.height()));
        ihdr[8] = 8;                          // bits per sample
        ihdr[9] = bytesPerPixel == 4 ? 6 : 2; // RGBA or RGB
        ihdr[10] = 0;                         // deflate
        ihdr[11] = 0;                         // adaptive filtering
        ihdr[12] = 0;                         // not interlaced
        appendChunk(png, "IHDR", ihdr, sizeof ihdr);

        if (options.dotsPerMeter > 0) {
            std::uint8_t phys[9];
            putBigEndian32(phys, static_cast<std::uint32_t>(options.dotsPerMeter));
            putBigEndian32(phys + 4, static_cast<std::uint32_t>(options.dotsPerMeter));
            phys[8] = 1; // unit: metre
            appendChunk(png, "pHYs", phys, sizeof phys);
        }

        // The zlib header (32 KiB window, fast level) has its own IDAT, then
        // one IDAT per strip, then the combined Adler-32: the strips' chunks
        // need nothing from one another.
        const std::uint8_t header[2] = {0x78, 0x5e};
        appendChunk(png, "IDAT", header, 2);

        StripJoiner joiner(png, strips);
        std::atomic<bool> failed{false};
        // Strips are taken one at a time, in order, from a counter of their
        // own, by however many threads parallelFor runs: the next strip to
        // join is never far behind, so few finished strips wait for it.
        std::atomic<std::size_t> nextStrip{0};
        // The first thread in fills the pages the file's first strips will
        // take (a quarter of the rows' bytes, as a busy screen's file starts,
        // at most one 2 MiB page) while the others code: filled by the
        // thread that appends them, they held the joiner's lock for 3.5 ms.
        std::atomic<bool> fillAhead{true};
        const std::size_t ahead = std::min(total / 4, std::size_t{2} << 20);
        const auto codeStrips = [&](int, int) {
            if (fillAhead.exchange(false)) {
                fillPages(png.data() + png.size(), ahead);
            }
            try {
                std::unique_ptr<Workspace> workspace = workspaces.take();
                for (std::size_t i = nextStrip++; i < strips.size() && !failed; i = nextStrip++) {
                    const std::span<const std::uint8_t> coded =
                        coder.code(strips[i], i + 1 == strips.size(), *workspace);
                    if (coded.empty()) {
                        failed = true;
                        break;
                    }
                    joiner.finished(i, coded);
                }
                workspaces.giveBack(std::move(workspace));
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        };
        // Two strips a thread at least: a thread woken for one strip costs
        // more than it brings (a 1080p screen's seven strips took a tenth
        // more CPU on seven threads than on three or four, in no less time).
        // And beyond four threads, one for every eight strips: a screenshot
        // taken a while after the last finds no spare rooms, and a thread
        // that must fill a fresh one and start costs more than a strip's
        // coding where new memory is dear. On the virtual machine the
        // benchmarks run on, a 4K picture's 27 strips took less CPU and no
        // more time on four threads than on six: 0.19 s against 0.23 s in a
        // new process, and the hot key's whole road 0.27 to 0.30 s against
        // 0.33 to 0.34 s, in 107 to 118 ms against 122 to 139 ms (six had
        // taken 8 % less CPU than eight).
        const int stripCount = static_cast<int>(strips.size());
        unsigned threads = static_cast<unsigned>(std::max(4, stripCount / 8));
        if (options.maxThreads > 0) {
            threads = std::min(threads, options.maxThreads);
        }
        parallelFor(stripCount, codeStrips, {.minimumChunk = 2, .maxThreads = threads});
        if (failed) {
            return std::nullopt;
        }

        std::uint8_t trailer[4];
        putBigEndian32(trailer, joiner.adler());
        appendChunk(png, "IDAT", trailer, 4);
        appendChunk(png, "IEND", nullptr, 0);
        // The room reserved past the file goes back; shrinking in place
        // moves nothing.
        png.squeeze();
        return png;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace platform

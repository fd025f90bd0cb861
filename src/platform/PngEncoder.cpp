#include "platform/PngEncoder.h"

#include "platform/DeflateJoin.h"
#include "platform/ImageAlpha.h"
#include "platform/PageFill.h"
#include "platform/ParallelFor.h"
#include "platform/PixelUnpack.h"
#include "platform/PngStrips.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace platform {

namespace {

using namespace pngstrips;

class StripCoder {
public:
    StripCoder(const QImage& image, const StripLayout& layout, const PngEncoder::Options& options)
        : image_(image), layout_(layout), options_(options) {}

    // The strip's coded bytes: the row deflater's in the workspace (or, the
    // rare time they do not fit there, in the strip), the others' in the
    // strip. Empty when coding failed.
    std::span<const std::uint8_t> code(Strip& strip, bool last, Workspace& workspace) const {
        // The row deflater's matches may reach back into the strip before, as
        // far as deflate's window does: its last rows are filtered again
        // here, to the same bytes, so that the strip's first rows find their
        // repeats there as all others do.
        const int historyRows = layout_.historyOf(strip);
        filterRows(strip.firstRow - historyRows, strip.endRow, workspace);
        if (options_.deflater == PngEncoder::Deflater::rows) {
            return deflateStrip(layout_, strip, last, workspace);
        }
        const std::uint8_t* raw = workspace.raw;
        const std::size_t rawBytes =
            static_cast<std::size_t>(strip.endRow - strip.firstRow) * layout_.filteredRow;
        strip.rawSize = rawBytes;
        strip.adler = libdeflate_adler32(1, raw, rawBytes);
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
            workspace.filter.filter(options_.filter, here, above, out);
            out += layout_.filteredRow;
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
                          image_.width(), layout_.bytesPerPixel, buffer);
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
    const StripLayout& layout_;
    const PngEncoder::Options& options_;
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
        StripLayout layout(image.width(), image.height(), hasTranslucentPixels(image) ? 4 : 3,
                           options);
        const StripCoder coder(image, layout, options);
        std::vector<Strip>& strips = layout.strips;
        WorkspacePool workspaces(layout);
        QByteArray png = beginFile(layout, options);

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
        const std::size_t ahead = std::min(layout.largestFile / 4, std::size_t{2} << 20);
        char* const fillFrom = png.data() + png.size();
        const auto codeStrips = [&](int, int) {
            if (fillAhead.exchange(false)) {
                fillPages(fillFrom, ahead);
            }
            try {
                std::unique_ptr<Workspace> workspace = workspaces.take();
                for (std::size_t i = nextStrip++; i < strips.size() && !failed; i = nextStrip++) {
                    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) {
                        failed = true;
                        break;
                    }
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
        const int stripCount = static_cast<int>(strips.size());
        parallelFor(stripCount, codeStrips, {.minimumChunk = 2, .maxThreads = layout.threads});
        if (failed) {
            return std::nullopt;
        }

        endFile(png, joiner.adler());
        return png;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace platform

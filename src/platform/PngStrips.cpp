#include "platform/PngStrips.h"

#include <libdeflate.h>
#include <zlib.h>

#include "platform/RowMatcher.h"

#include <algorithm>
#include <cstring>

namespace platform::pngstrips {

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

StripLayout::StripLayout(int width, int height, int bytesPerPixel,
                         const PngEncoder::Options& options)
    : width(width)
    , height(height)
    , bytesPerPixel(bytesPerPixel)
    , rowBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel))
    , filteredRow(1 + rowBytes)
    , historyRows(options.deflater == PngEncoder::Deflater::rows
                      ? static_cast<int>((deflate::RowMatcher::window + rowBytes) / filteredRow)
                      : 0) {
    // As many rows as the strip size asks, and for the row deflater no more
    // than keep a thread's room, its history rows included, in one page,
    // where a page holds a few rows.
    std::size_t stripRows = static_cast<std::size_t>(std::max(1, options.stripBytes)) / filteredRow;
    if (options.deflater == PngEncoder::Deflater::rows) {
        const std::size_t pageRows =
            (PageRoom::pageBytes - deflate::RowDeflater::roomBytes()) / filteredRow;
        const auto history = static_cast<std::size_t>(historyRows);
        if (pageRows > history) {
            stripRows = std::min(stripRows, pageRows - history);
        }
    }
    rowsPerStrip = static_cast<int>(
        std::clamp<std::size_t>(stripRows, 1, static_cast<std::size_t>(std::max(1, height))));
    largestFile = 128;
    for (int y = 0; y < height; y += rowsPerStrip) {
        Strip& strip = strips.emplace_back();
        strip.firstRow = y;
        strip.endRow = std::min(height, y + rowsPerStrip);
        largestFile += deflate::RowDeflater::bound(
                           static_cast<std::size_t>(strip.endRow - strip.firstRow) * filteredRow) +
                       12;
    }
    // Two strips a thread at least: a thread woken for one strip costs
    // more than it brings (a 1080p screen's seven strips took a tenth
    // more CPU on seven threads than on three or four, in no less time).
    // And three threads, or one for every eight strips beyond: on the
    // virtual machine the benchmarks run on, every core's work is dearer
    // the more cores work at once (one strip coder alone, or two at once,
    // 0.20 s of CPU for a 4K picture each; three at once 0.22 s, four
    // 0.24 s, whichever cores). A 4K picture's 27 strips took 0.21 s and
    // 86 ms on three threads, 0.23 s and 78 ms on four; a screenshot from
    // the hot key, 0.23 s and 108 ms against 0.25 s and 101 ms at 4K, and
    // 67 against 68 ms of CPU in 34 against 31 ms at 1080p.
    threads = static_cast<unsigned>(std::max<std::size_t>(3, strips.size() / 8));
    if (options.maxThreads > 0) {
        threads = std::min(threads, options.maxThreads);
    }
}

int StripLayout::historyOf(const Strip& strip) const {
    return std::min(strip.firstRow, historyRows);
}

std::size_t StripLayout::rawCapacity() const {
    return static_cast<std::size_t>(rowsPerStrip + historyRows) * filteredRow;
}

QByteArray beginFile(const StripLayout& layout, const PngEncoder::Options& options) {
    // Room for every strip's worst case: only the pages written are ever
    // touched, and the strips are appended without the file moving.
    QByteArray png;
    png.reserve(static_cast<qsizetype>(layout.largestFile));
    adviseHugePages(png.data(), static_cast<std::size_t>(png.capacity()));
    png.append("\x89PNG\r\n\x1a\n", 8);

    std::uint8_t ihdr[13];
    putBigEndian32(ihdr, static_cast<std::uint32_t>(layout.width));
    putBigEndian32(ihdr + 4, static_cast<std::uint32_t>(layout.height));
    ihdr[8] = 8;                                 // bits per sample
    ihdr[9] = layout.bytesPerPixel == 4 ? 6 : 2; // RGBA or RGB
    ihdr[10] = 0;                                // deflate
    ihdr[11] = 0;                                // adaptive filtering
    ihdr[12] = 0;                                // not interlaced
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
    return png;
}

void endFile(QByteArray& png, std::uint32_t adler) {
    std::uint8_t trailer[4];
    putBigEndian32(trailer, adler);
    appendChunk(png, "IDAT", trailer, 4);
    appendChunk(png, "IEND", nullptr, 0);
    // Shrinking in place moves nothing.
    png.squeeze();
}

std::span<std::uint8_t> WaitingRoom::take(std::size_t size) {
    ++waiting_;
    for (; current_ < rooms_.size(); ++current_, used_ = 0) {
        if (used_ + size <= rooms_[current_].size) {
            return place(size);
        }
    }
    const std::size_t blockSize = std::max(size, blockBytes);
    // Uninitialised: the pages are the kernel's until a copy is written there.
    rooms_.push_back({std::unique_ptr<std::uint8_t[]>(new std::uint8_t[blockSize]), blockSize});
    used_ = 0;
    return place(size);
}

void WaitingRoom::giveBack() {
    if (--waiting_ == 0) {
        current_ = 0;
        used_ = 0;
    }
}

std::span<std::uint8_t> WaitingRoom::place(std::size_t size) {
    const std::span<std::uint8_t> taken(rooms_[current_].bytes.get() + used_, size);
    used_ += size;
    return taken;
}

std::unique_ptr<Workspace> WorkspacePool::take() {
    if (std::unique_ptr<Workspace> workspace = takeFree()) {
        return workspace;
    }
    return std::make_unique<Workspace>(rawCapacity_, rowBytes_, bytesPerPixel_);
}

std::unique_ptr<Workspace> WorkspacePool::takeFree() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) {
        return nullptr;
    }
    std::unique_ptr<Workspace> workspace = std::move(free_.back());
    free_.pop_back();
    return workspace;
}

void WorkspacePool::giveBack(std::unique_ptr<Workspace> workspace) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(workspace));
}

void StripJoiner::finished(std::size_t index, std::span<const std::uint8_t> coded) {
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
        adler_ = next_ == 0
                     ? strip.adler
                     : adler32_combine(adler_, strip.adler, static_cast<z_off_t>(strip.rawSize));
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

std::span<const std::uint8_t> deflateStrip(const StripLayout& layout, Strip& strip, bool last,
                                           Workspace& workspace) {
    const std::size_t history =
        static_cast<std::size_t>(layout.historyOf(strip)) * layout.filteredRow;
    const std::size_t rawBytes =
        static_cast<std::size_t>(strip.endRow - strip.firstRow) * layout.filteredRow;
    strip.rawSize = rawBytes;
    strip.adler = libdeflate_adler32(1, workspace.raw + history, rawBytes);
    return workspace.deflater.deflateOver(workspace.raw, history, rawBytes, last, strip.deflated);
}

} // namespace platform::pngstrips

#include "platform/PngStream.h"

#include "platform/PixelUnpack.h"
#include "platform/PngStrips.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace platform {

using namespace pngstrips;

namespace {

PngEncoder::Options rowDeflater(PngEncoder::Options options) {
    options.deflater = PngEncoder::Deflater::rows;
    return options;
}

} // namespace

struct PngStream::Shared {
    Shared(QSize size, const PngEncoder::Options& given)
        : options(rowDeflater(given))
        , layout(size.width(), size.height(), 3, this->options)
        , png(beginFile(layout, this->options))
        , joiner(png, layout.strips)
        , fillFrom(png.data() + png.size())
        , ahead(std::min(layout.largestFile / 4, std::size_t{2} << 20))
        , history(static_cast<std::size_t>(layout.historyRows + 1) * layout.rowBytes) {}

    // A strip's rows, unpacked, each after the room of its filter byte.
    struct Filtered {
        std::size_t strip;
        std::unique_ptr<Workspace> workspace;
        bool above; // whether the workspace's `previous` holds the row above its first
    };

    // Filters the strip's rows where they are, from the last up, so that
    // each row's neighbour above is still as it was.
    void filter(const Filtered& strip) {
        Workspace& workspace = *strip.workspace;
        const Strip& rows = layout.strips[strip.strip];
        const int count = layout.historyOf(rows) + rows.endRow - rows.firstRow;
        const std::size_t size = layout.filteredRow;
        for (int row = count - 1; row >= 0; --row) {
            std::uint8_t* here = workspace.raw + static_cast<std::size_t>(row) * size;
            const std::uint8_t* above = row > 0       ? here - size + 1
                                        : strip.above ? workspace.previous.data()
                                                      : nullptr;
            workspace.filter.filter(options.filter, here + 1, above, workspace.filtered.data());
            std::memcpy(here, workspace.filtered.data(), size);
        }
    }

    // Filters and codes one strip and joins it, on whichever thread took it.
    void code(Filtered filtered) {
        if (!failed) {
            try {
                filter(filtered);
                const std::size_t last = layout.strips.size() - 1;
                const std::span<const std::uint8_t> coded =
                    deflateStrip(layout, layout.strips[filtered.strip], filtered.strip == last,
                                 *filtered.workspace);
                if (coded.empty()) {
                    failed = true;
                } else {
                    joiner.finished(filtered.strip, coded);
                }
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        {
            const std::lock_guard lock(mutex);
            spare.push_back(std::move(filtered.workspace));
            --coding;
        }
        // Only the caller waits for a room or for the last strips.
        returned.notify_one();
    }

    // A pool thread's loop: strips as they are queued, until the stream closes.
    static void work(const std::shared_ptr<Shared>& shared) {
        Shared& s = *shared;
        // The first thread in fills the pages the file's first strips will
        // take while the caller reads on (see PngEncoder.cpp).
        {
            const std::lock_guard filling(s.fillMutex);
            if (s.fillAhead) {
                s.fillAhead = false;
                fillPages(s.fillFrom, s.ahead);
            }
        }
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.queued.wait(lock, [&s] { return !s.queue.empty() || s.closed; });
            if (s.queue.empty()) {
                return;
            }
            Filtered next = std::move(s.queue.front());
            s.queue.pop_front();
            ++s.coding;
            lock.unlock();
            s.code(std::move(next));
            lock.lock();
        }
    }

    // Codes the queued strips on the calling thread, then waits for the
    // others' (the lock is held on return).
    void drain(std::unique_lock<std::mutex>& lock) {
        while (!queue.empty()) {
            Filtered next = std::move(queue.front());
            queue.pop_front();
            ++coding;
            lock.unlock();
            code(std::move(next));
            lock.lock();
        }
        returned.wait(lock, [this] { return coding == 0; });
    }

    const PngEncoder::Options options;
    StripLayout layout;
    QByteArray png;
    StripJoiner joiner;
    char* const fillFrom;
    const std::size_t ahead;
    // Held while the file's first pages are filled: the file is not
    // finished, nor given away, meanwhile.
    std::mutex fillMutex;
    bool fillAhead = true;
    std::atomic<bool> failed{false};

    std::mutex mutex;
    // Kept apart, so that a strip done wakes the caller alone and a strip
    // queued one idle coder: each of the coders woken for nothing had cost
    // a switch of threads.
    std::condition_variable queued;
    std::condition_variable returned;
    std::deque<Filtered> queue;                    // filtered, waiting for a coder
    std::vector<std::unique_ptr<Workspace>> spare; // coded, ready for the next strip
    std::size_t made = 0;
    std::size_t coders = 0; // pool threads started
    std::size_t coding = 0;
    bool closed = false;

    // The caller's: the strip it fills with unpacked rows.
    std::unique_ptr<Workspace> filling;
    std::size_t fillingStrip = 0;
    bool fillingAbove = false;
    std::uint8_t* out = nullptr;
    // The rows the next strip starts with, as its history, after the row
    // above them where there is one: a strip's own rows are filtered over
    // once it is queued.
    std::vector<std::uint8_t> history;
    bool historyAbove = false;
};

PngStream::PngStream(QSize size, const PngEncoder::Options& options) {
    if (size.isEmpty()) {
        return;
    }
    try {
        shared_ = std::make_shared<Shared>(size, options);
    } catch (const std::bad_alloc&) {
        return;
    }
    // As many coders as the encoder of a whole picture takes threads, the
    // caller reading beside them, and no more than one for every two strips,
    // rounded up: with fewer, the reader waits for a room (a 1080p screen's
    // seven strips on two coders took 39 ms from the key, on three 34 ms).
    const std::size_t strips = shared_->layout.strips.size();
    const std::size_t threads =
        std::min<std::size_t>(shared_->layout.threads, std::max<std::size_t>(1, (strips + 1) / 2));
    QThreadPool* pool = QThreadPool::globalInstance();
    for (std::size_t i = 0; i < threads; ++i) {
        if (!pool->tryStart([shared = shared_] { Shared::work(shared); })) {
            break;
        }
        ++shared_->coders;
    }
}

PngStream::~PngStream() {
    if (!shared_) {
        return;
    }
    // The threads still at work keep the shared state; queued strips are dropped.
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queue.clear();
        shared_->closed = true;
    }
    shared_->queued.notify_all();
}

void PngStream::startStrip() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    // A room for each coder, one queued and the one being filled: when all
    // are taken the caller waits for one, reading on as soon as a coder is
    // done; it codes a queued strip itself only where the pool gave it no
    // coder (a strip coded here held up the reading while the coders idled).
    const std::size_t most = s.coders + 2;
    while (!s.filling) {
        if (!s.spare.empty()) {
            s.filling = std::move(s.spare.back());
            s.spare.pop_back();
        } else if (s.made < most) {
            ++s.made;
            lock.unlock();
            s.filling = std::make_unique<Workspace>(s.layout.rawCapacity(), s.layout.rowBytes,
                                                    s.layout.bytesPerPixel);
            lock.lock();
        } else if (s.coders == 0 && !s.queue.empty()) {
            Shared::Filtered next = std::move(s.queue.front());
            s.queue.pop_front();
            ++s.coding;
            lock.unlock();
            s.code(std::move(next));
            lock.lock();
        } else {
            s.returned.wait(lock);
        }
    }
    lock.unlock();
    const Strip& strip = s.layout.strips[s.fillingStrip];
    const auto historyRows = static_cast<std::size_t>(s.layout.historyOf(strip));
    const std::uint8_t* saved = s.history.data();
    s.fillingAbove = s.historyAbove;
    if (s.fillingAbove) {
        std::memcpy(s.filling->previous.data(), saved, s.layout.rowBytes);
        saved += s.layout.rowBytes;
    }
    s.out = s.filling->raw;
    for (std::size_t row = 0; row < historyRows; ++row, saved += s.layout.rowBytes) {
        std::memcpy(s.out + 1, saved, s.layout.rowBytes);
        s.out += s.layout.filteredRow;
    }
}

void PngStream::submit(bool last) {
    Shared& s = *shared_;
    const std::size_t index = s.fillingStrip;
    if (!last) {
        // The rows the next strip looks back on, and the one above them,
        // before they are filtered over.
        const Strip& next = s.layout.strips[index + 1];
        const int historyRows = s.layout.historyOf(next);
        s.historyAbove = next.firstRow - historyRows > 0;
        const int rows = historyRows + (s.historyAbove ? 1 : 0);
        const std::uint8_t* from = s.out - static_cast<std::size_t>(rows) * s.layout.filteredRow;
        std::uint8_t* to = s.history.data();
        for (int row = 0; row < rows; ++row) {
            std::memcpy(to, from + 1, s.layout.rowBytes);
            to += s.layout.rowBytes;
            from += s.layout.filteredRow;
        }
    }
    {
        const std::lock_guard lock(s.mutex);
        s.queue.push_back({index, std::move(s.filling), s.fillingAbove});
    }
    s.queued.notify_one();
    ++s.fillingStrip;
    s.out = nullptr;
}

bool PngStream::addRows(const std::uint32_t* rows, int count, std::size_t stride) {
    if (!shared_ || finished_ || shared_->failed) {
        return false;
    }
    Shared& s = *shared_;
    try {
        for (int i = 0; i < count; ++i) {
            if (nextRow_ >= s.layout.height) {
                return false;
            }
            if (!s.filling) {
                startStrip();
            }
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(
                reinterpret_cast<const std::uint8_t*>(rows) + static_cast<std::size_t>(i) * stride);
            png::unpackPixels(pixels, s.layout.width, s.layout.bytesPerPixel, s.out + 1);
            s.out += s.layout.filteredRow;
            ++nextRow_;
            if (nextRow_ == s.layout.strips[s.fillingStrip].endRow) {
                submit(s.fillingStrip + 1 == s.layout.strips.size());
            }
        }
    } catch (const std::bad_alloc&) {
        s.failed = true;
    }
    return !s.failed;
}

std::optional<QByteArray> PngStream::finish() {
    if (!shared_ || finished_) {
        return std::nullopt;
    }
    finished_ = true;
    Shared& s = *shared_;
    {
        std::unique_lock lock(s.mutex);
        s.drain(lock);
        s.closed = true;
    }
    s.queued.notify_all();
    {
        const std::lock_guard filling(s.fillMutex);
        s.fillAhead = false;
    }
    if (s.failed || nextRow_ != s.layout.height) {
        return std::nullopt;
    }
    try {
        endFile(s.png, s.joiner.adler());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return std::move(s.png);
}

} // namespace platform

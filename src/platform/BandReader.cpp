#include "platform/BandReader.h"

#include "platform/PageFill.h"

#include <QThreadPool>

#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

namespace {

bool commonLayout(const PixelLayout& layout) {
    return layout.bitsPerPixel == 32 && layout.red == 0xff0000 && layout.green == 0xff00 &&
           layout.blue == 0xff;
}

// The server's rows made Qt's: bytes in our order and, for an opaque visual,
// the unused top byte (undefined on the wire) set.
void copyPixels(const std::uint32_t* in, std::uint32_t* out, std::size_t count, bool msbFirst,
                bool opaque) {
    const std::uint32_t alpha = opaque ? 0xff000000u : 0u;
    if (msbFirst) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = __builtin_bswap32(in[i]) | alpha;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = in[i] | alpha;
        }
    }
}

// Fills a picture's 2 MiB pages as the read needs them: the reading thread
// the next page its band goes to, a few helpers from the far end meanwhile,
// so that the kernel's zeroing of a screen's fresh pages (see PageFill.h)
// runs beside the server's writing and our copying instead of before them.
class FillAhead {
public:
    FillAhead(std::uint8_t* data, std::size_t size, unsigned helpers)
        : data_(data)
        , pages_(static_cast<int>((size + hugePage - 1) / hugePage))
        , state_(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(pages_)))
        , back_(pages_) {
        for (int page = 0; page < pages_; ++page) {
            state_[static_cast<std::size_t>(page)].store(untouched, std::memory_order_relaxed);
        }
        const int wanted = std::min(static_cast<int>(helpers), pages_ - 1);
        for (int i = 0; i < wanted; ++i) {
            if (QThreadPool::globalInstance()->tryStart([this] { helpFromTheBack(); })) {
                ++started_;
            }
        }
    }

    // The helpers hold this object until they are done.
    ~FillAhead() {
        std::unique_lock lock(mutex_);
        helpersDone_.wait(lock, [this] { return finished_ == started_; });
    }

    FillAhead(const FillAhead&) = delete;
    FillAhead& operator=(const FillAhead&) = delete;

    // Returns once the pages of [0, end) are filled.
    void upTo(std::size_t end) {
        const int last = std::min(pages_, static_cast<int>((end + hugePage - 1) / hugePage));
        for (; front_ < last; ++front_) {
            std::atomic<int>& state = state_[static_cast<std::size_t>(front_)];
            int expected = untouched;
            if (state.compare_exchange_strong(expected, filling)) {
                fill(front_);
            } else {
                for (int now = state.load(); now != filled; now = state.load()) {
                    state.wait(now);
                }
            }
        }
    }

private:
    static constexpr std::size_t hugePage = std::size_t{2} << 20;
    static constexpr int untouched = 0;
    static constexpr int filling = 1;
    static constexpr int filled = 2;

    void fill(int page) {
        fillPages(data_ + static_cast<std::size_t>(page) * hugePage, hugePage);
        std::atomic<int>& state = state_[static_cast<std::size_t>(page)];
        state.store(filled);
        state.notify_all();
    }

    // The reader takes pages in order from the front: once it has one,
    // every page before it is its too.
    void helpFromTheBack() {
        for (int page = --back_; page >= 0; page = --back_) {
            int expected = untouched;
            if (!state_[static_cast<std::size_t>(page)].compare_exchange_strong(expected,
                                                                                filling)) {
                break;
            }
            fill(page);
        }
        const std::lock_guard lock(mutex_);
        ++finished_;
        helpersDone_.notify_all();
    }

    std::uint8_t* data_;
    int pages_;
    std::unique_ptr<std::atomic<int>[]> state_;
    std::atomic<int> back_;
    int front_ = 0;
    int started_ = 0;
    int finished_ = 0;
    std::mutex mutex_;
    std::condition_variable helpersDone_;
};

// The helpers besides the reading thread; they are idle while a shot is taken.
constexpr unsigned fillHelpers = 3;

void dropRoom(void* room) {
    delete static_cast<PageRoom*>(room);
}

} // namespace

QImage BandReader::read(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& rect,
                        const PixelLayout& layout) {
    if (!commonLayout(layout) || rect.isEmpty()) {
        return {};
    }
    const int w = rect.width();
    const int h = rect.height();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    const int bandRows = static_cast<int>(
        std::clamp<std::size_t>(bandBytes / rowBytes, 1, static_cast<std::size_t>(h)));
    const std::size_t half = rowBytes * static_cast<std::size_t>(bandRows);
    if (!segment_.ensure(c, 2 * half)) {
        return {};
    }
    auto* room = new (std::nothrow) PageRoom;
    if (room == nullptr) {
        return {};
    }
    try {
        *room = PageRoom(rowBytes * static_cast<std::size_t>(h), false);
    } catch (const std::bad_alloc&) {
        delete room;
        return {};
    }

    const bool msbFirst = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool opaque = layout.depth != 32;
    bool whole = true;
    {
        FillAhead fillAhead(room->get(), rowBytes * static_cast<std::size_t>(h), fillHelpers);
        const int bands = (h + bandRows - 1) / bandRows;
        std::vector<xcb_shm_get_image_cookie_t> asked(static_cast<std::size_t>(bands));
        const auto ask = [&](int band) {
            const int top = band * bandRows;
            const int rows = std::min(bandRows, h - top);
            asked[static_cast<std::size_t>(band)] = xcb_shm_get_image(
                c, drawable, static_cast<std::int16_t>(rect.x()),
                static_cast<std::int16_t>(rect.y() + top), static_cast<std::uint16_t>(w),
                static_cast<std::uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.id(),
                static_cast<std::uint32_t>((band % 2) * half));
        };
        // Two bands in flight: the server writes one half while we copy the other.
        ask(0);
        if (bands > 1) {
            ask(1);
        }
        xcb_flush(c);
        for (int band = 0; band < bands; ++band) {
            xcb_generic_error_t* error = nullptr;
            auto* reply = xcb_shm_get_image_reply(c, asked[static_cast<std::size_t>(band)], &error);
            std::free(error);
            const int top = band * bandRows;
            const int rows = std::min(bandRows, h - top);
            const std::size_t bytes = rowBytes * static_cast<std::size_t>(rows);
            whole = whole && reply != nullptr && reply->size >= bytes;
            std::free(reply);
            if (!whole) {
                // The server went on with the bands already asked for: their
                // replies are not waited for.
                for (int rest = band + 1; rest < std::min(band + 2, bands); ++rest) {
                    xcb_discard_reply(c, asked[static_cast<std::size_t>(rest)].sequence);
                }
                break;
            }
            const auto* in = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(segment_.address()) + (band % 2) * half);
            fillAhead.upTo(rowBytes * static_cast<std::size_t>(top + rows));
            auto* out = reinterpret_cast<std::uint32_t*>(room->get() + rowBytes * top);
            copyPixels(in, out, bytes / 4, msbFirst, opaque);
            if (band + 2 < bands) {
                ask(band + 2);
                xcb_flush(c);
            }
        }
    } // the helpers are done with the picture's pages
    if (!whole) {
        delete room;
        return {};
    }
    QImage image(room->get(), w, h, static_cast<qsizetype>(rowBytes),
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, &dropRoom,
                 room);
    if (image.isNull()) {
        delete room;
    }
    return image;
}

} // namespace platform

/*
 * Gives large buffers memory as anonymous mappings aligned to and sized in whole huge pages on
 * Linux (a plain array elsewhere), and lets helper threads fault those pages in ahead of a writer.
 * A PageRoom first takes a spare mapping of exactly its rounded size; otherwise it maps, trims,
 * advises huge pages and may fill at once. Destroying a room hands its mapping to SpareMappings,
 * where timers on the main thread unmap it once spares stop arriving. A PageFiller on an unfilled
 * room has the writer fill pages from the front through upTo() while pool threads fill from the
 * back, with a per-page atomic state so each page is filled once.
 */
#include "platform/PageFill.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The rounding below masks with ~(hugePage - 1), which holds only for a power of two.
constexpr std::uintptr_t hugePage = PageRoom::pageBytes;

#if defined(__linux__)
std::uintptr_t pageSize() {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}
#endif

#if defined(__linux__)
// Mappings of rooms let go of, each whole and filled, until the next room of
// their size takes one or they have lain unused for spareKeptForMs (the
// smallest, up to mostLongSpareBytes, for longSpareKeptForMs).
class SpareMappings {
public:
    ~SpareMappings() { release(); }

    // One per process; destroying it at exit unmaps whatever is still kept.
    static SpareMappings& spares() {
        static SpareMappings mappings;
        return mappings;
    }

    // A spare mapping of `mapped` bytes, or null.
    void* take(std::size_t mapped) {
        const std::lock_guard lock(mutex_);
        // Only an exact size is reused: with hugePage as H, rooms of 1.5H and 2H both map 2H and
        // share spares, one of 2.5H maps 3H and does not.
        const auto spare = std::find_if(spares_.begin(), spares_.end(),
                                        [mapped](const Spare& s) { return s.mapped == mapped; });
        if (spare == spares_.end()) {
            return nullptr;
        }
        void* const data = spare->data;
        total_ -= mapped;
        spares_.erase(spare);
        return data;
    }

    // False when it is not kept: the caller unmaps it.
    bool keep(void* data, std::size_t mapped) {
        // Without an event loop nothing would ever let go of it.
        QCoreApplication* const app = QCoreApplication::instance();
        if (app == nullptr) {
            return false;
        }
        const std::lock_guard lock(mutex_);
        // Past the cap the new mapping is refused; older spares are not evicted to make room.
        if (total_ + mapped > PageRoom::mostSpareBytes) {
            return false;
        }
        spares_.push_back({data, mapped});
        total_ += mapped;
        // One idle clock for all spares: each keep restarts it for every spare held.
        lastKept_ = Clock::now();
        // keep() may run on any thread, so starting the timer is queued to the application's
        // thread; releasePending_ keeps it to one chain of timers.
        if (!releasePending_) {
            releasePending_ = true;
            QMetaObject::invokeMethod(
                app, [] { releaseIn(keptFor()); }, Qt::QueuedConnection);
        }
        return true;
    }

    void release() {
        const std::lock_guard lock(mutex_);
        unmapAll();
    }

    std::size_t total() {
        const std::lock_guard lock(mutex_);
        return total_;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Spare {
        void* data;
        std::size_t mapped;
    };

    static Clock::duration keptFor() { return std::chrono::milliseconds(PageRoom::spareKeptForMs); }
    static Clock::duration longKeptFor() {
        return std::chrono::milliseconds(PageRoom::longSpareKeptForMs);
    }

    // On the main thread. One timer at a time, put off while spares keep
    // coming: once they are gone nothing wakes the program.
    static void releaseIn(Clock::duration wait) {
        // Rounded up so the timer does not fire just short of the wait and only re-arm itself.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        QTimer::singleShot(int(ms), QCoreApplication::instance(), [] { spares().releaseIdle(); });
    }

    void releaseIdle() {
        const std::lock_guard lock(mutex_);
        const Clock::duration idle = Clock::now() - lastKept_;
        // Still in the short window: wait out the rest, e.g. with a 1000 ms window and 300 ms
        // idle, 700 ms more.
        if (idle < keptFor() && !spares_.empty()) {
            releaseIn(keptFor() - idle);
            return;
        }
        // Past the short window, within the long one: only the smallest spares stay, and the timer
        // re-arms while any do.
        if (idle < longKeptFor()) {
            keepSmallest(PageRoom::mostLongSpareBytes);
            if (!spares_.empty()) {
                releaseIn(longKeptFor() - idle);
                return;
            }
        }
        // Clearing releasePending_ lets the next keep() start a new timer chain.
        unmapAll();
        releasePending_ = false;
    }

    // Unmaps the largest spares until at most `budget` bytes are left.
    void keepSmallest(std::size_t budget) {
        // Ascending order keeps as many small mappings as fit: budget 4H, spares 3H, 1H, 2H keep
        // 1H and 2H (3H) and unmap 3H.
        std::sort(spares_.begin(), spares_.end(),
                  [](const Spare& a, const Spare& b) { return a.mapped < b.mapped; });
        std::size_t kept = 0;
        auto cut = spares_.begin();
        for (; cut != spares_.end() && kept + cut->mapped <= budget; ++cut) {
            kept += cut->mapped;
        }
        for (auto spare = cut; spare != spares_.end(); ++spare) {
            ::munmap(spare->data, spare->mapped);
        }
        spares_.erase(cut, spares_.end());
        total_ = kept;
    }

    void unmapAll() {
        for (const Spare& spare : spares_) {
            ::munmap(spare.data, spare.mapped);
        }
        spares_.clear();
        total_ = 0;
    }

    std::mutex mutex_;
    std::vector<Spare> spares_;
    std::size_t total_ = 0;
    Clock::time_point lastKept_;
    bool releasePending_ = false;
};
#endif

} // namespace

void fillPages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = pageSize();
    // Begin rounds up and end down to base pages, so only pages wholly inside the buffer are
    // populated; the partial ends fault in when touched.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (begin < end) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)size;
#endif
}

void adviseHugePages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A buffer holding no whole aligned huge page gets no advice.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(hugePage - 1);
    if (begin < end) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

PageRoom::PageRoom(std::size_t size, bool fill) : size_(size) {
    if (size == 0) {
        return;
    }
    // Rounded up to whole huge pages, e.g. 2.5H maps 3H.
    mapped_ = (size + hugePage - 1) & ~(hugePage - 1);
#if defined(__linux__)
    if (void* spare = SpareMappings::spares().take(mapped_)) {
        data_ = static_cast<std::uint8_t*>(spare);
        // A reused spare counts as filled whatever `fill` asks, so a PageFiller on it has no pages
        // to fill.
        filled_ = true;
        return;
    }
    // Mapped a huge page larger and trimmed, so that it starts on one.
    const std::size_t asked = mapped_ + hugePage;
    void* mapping =
        ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        // Fails the way `new` does, so callers handle both builds alike.
        throw std::bad_alloc();
    }
    // Starting 0.5H past a boundary, the 0.5H before `aligned` and the 0.5H after aligned +
    // mapped_ are unmapped, leaving exactly mapped_ bytes.
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const auto aligned = (start + hugePage - 1) & ~(hugePage - 1);
    if (aligned > start) {
        ::munmap(mapping, aligned - start);
    }
    if (const std::uintptr_t after = start + asked - (aligned + mapped_); after > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + mapped_), after);
    }
    data_ = reinterpret_cast<std::uint8_t*>(aligned);
    adviseHugePages(data_, mapped_);
    if (fill) {
        fillPages(data_, mapped_);
        filled_ = true;
    }
#else
    // No spares here; marked filled, so a PageFiller has nothing to do.
    data_ = new std::uint8_t[mapped_];
    filled_ = true;
#endif
}

PageRoom::PageRoom(PageRoom&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , mapped_(std::exchange(other.mapped_, 0))
    , filled_(std::exchange(other.filled_, false)) {}

PageRoom& PageRoom::operator=(PageRoom&& other) noexcept {
    if (this != &other) {
        // The old contents move to a local whose destructor hands the old mapping back before
        // `other`'s is taken.
        PageRoom gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
        filled_ = std::exchange(other.filled_, false);
    }
    return *this;
}

PageRoom::~PageRoom() {
    if (data_ == nullptr) {
        return;
    }
#if defined(__linux__)
    // Refused spares (no event loop, over the cap) are unmapped now.
    if (!SpareMappings::spares().keep(data_, mapped_)) {
        ::munmap(data_, mapped_);
    }
#else
    delete[] data_;
#endif
}

namespace {

constexpr int pageUntouched = 0;
constexpr int pageFilling = 1;
constexpr int pageFilled = 2;

} // namespace

// A filled room gives zero pages: no helpers start and upTo() returns at once. back_ starts one
// past the last page.
PageFiller::PageFiller(const PageRoom& room, unsigned helpers)
    : data_(room.get())
    , pages_(room.filled() ? 0 : static_cast<int>(room.mapped() / hugePage))
    , state_(std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(pages_)))
    , back_(pages_) {
    for (int page = 0; page < pages_; ++page) {
        state_[static_cast<std::size_t>(page)].store(pageUntouched, std::memory_order_relaxed);
    }
    // At most pages_ - 1 helpers, so the writer's front page is not raced for; only those the pool
    // actually starts are counted for the destructor to wait on.
    const int wanted = std::min(static_cast<int>(helpers), pages_ - 1);
    for (int i = 0; i < wanted; ++i) {
        if (QThreadPool::globalInstance()->tryStart([this] { helpFromTheBack(); })) {
            ++started_;
        }
    }
}

PageFiller::~PageFiller() {
    // Helpers use this object's state, so it must outlive each one started.
    std::unique_lock lock(mutex_);
    helpersDone_.wait(lock, [this] { return finished_ == started_; });
}

void PageFiller::upTo(std::size_t end) {
    // Rounded up: end 1.5H fills pages 0 and 1; pages past the room are capped.
    const auto pages = static_cast<int>((end + hugePage - 1) / hugePage);
    for (const int last = std::min(pages_, pages); front_ < last; ++front_) {
        std::atomic<int>& state = state_[static_cast<std::size_t>(front_)];
        int expected = pageUntouched;
        // Claiming the page makes the writer fill it; losing the claim means a helper has it, so
        // the writer waits until it is filled.
        if (state.compare_exchange_strong(expected, pageFilling)) {
            fill(front_);
        } else {
            // Waiting on the value just read returns as soon as it changes, so a notify between
            // load and wait is not missed.
            for (int now = state.load(); now != pageFilled; now = state.load()) {
                state.wait(now);
            }
        }
    }
}

void PageFiller::fill(int page) {
    fillPages(data_ + static_cast<std::size_t>(page) * hugePage, hugePage);
    std::atomic<int>& state = state_[static_cast<std::size_t>(page)];
    state.store(pageFilled);
    state.notify_all();
}

// The writer takes pages in order from the front: once it has one, every page
// before it is its too.
void PageFiller::helpFromTheBack() {
    // The atomic decrement gives each helper a different page; back_ may go below zero, which ends
    // the loop.
    for (int page = --back_; page >= 0; page = --back_) {
        int expected = pageUntouched;
        if (!state_[static_cast<std::size_t>(page)].compare_exchange_strong(expected,
                                                                            pageFilling)) {
            break;
        }
        fill(page);
    }
    // Counted under the mutex the destructor waits with, so its wakeup is not missed.
    const std::lock_guard lock(mutex_);
    ++finished_;
    helpersDone_.notify_all();
}

std::size_t PageRoom::spareBytes() {
#if defined(__linux__)
    return SpareMappings::spares().total();
#else
    return 0;
#endif
}

void PageRoom::releaseSpares() {
#if defined(__linux__)
    // Unmaps every spare now; a pending timer then finds none and clears releasePending_.
    SpareMappings::spares().release();
#endif
}

} // namespace platform

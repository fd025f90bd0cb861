#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

// Fresh memory is dear on a virtual machine: on the 8-core one the encoder
// is measured on, the first writes to 64 MiB of fresh 4 KiB pages took some
// 350 ms (over 20 µs a page, in the guest's fault and the host's), those
// pages filled ahead in one call still over 200 ms, and 2 MiB pages filled
// ahead 5 to 15 ms. A PNG encoder thread's few megabytes of buffers had cost
// about a third of its coding.

// Gives the whole pages of [data, data + size) memory now, in one call,
// ahead of their first writes. A hint only: where the kernel cannot, the
// pages come as they are written.
void fillPages(void* data, std::size_t size);

// Asks for 2 MiB pages for the whole 2 MiB pages of [data, data + size) as
// they are first written or filled. A hint too.
void adviseHugePages(void* data, std::size_t size);

// A buffer of its own mapping, aligned to 2 MiB, backed by 2 MiB pages where
// the kernel has them, and filled when made. Its bytes are uninitialised
// as far as the program is concerned.
//
// Where the program runs an event loop, a mapping let go of is kept for a
// few seconds (spareKeptForMs) and the next room of its size takes it as it
// is: a fresh one has every page zeroed by the kernel first, which cost a
// screenshot a fifth of its CPU when each made its encoder's rooms anew. The
// smallest spares, up to mostLongSpareBytes (a 4K screenshot's encoder
// rooms), are kept a while longer (longSpareKeptForMs): on a virtual machine
// whose host takes back the guest's free memory a couple of seconds after it
// is freed, a 4K shot taken six seconds after the last had spent some 70 ms
// of its CPU and of its wall time on its encoder's fresh pages.
class PageRoom {
public:
    // The size of the pages rooms are made of, where the kernel has them.
    static constexpr std::size_t pageBytes = std::size_t{2} << 20;
    static constexpr int spareKeptForMs = 3000;
    static constexpr int longSpareKeptForMs = 10000;
    // At most this much is kept spare; what is let go of beyond is unmapped.
    static constexpr std::size_t mostSpareBytes = std::size_t{128} << 20;
    static constexpr std::size_t mostLongSpareBytes = std::size_t{32} << 20;
    // The bytes of spare mappings now, and letting go of them all (tests).
    static std::size_t spareBytes();
    static void releaseSpares();

    PageRoom() = default;
    // Throws std::bad_alloc when the memory cannot be had. Unless `fill` is
    // false a fresh mapping is filled at once; else the caller fills it
    // (fillPages) as it goes, perhaps over several threads: a screen's worth
    // of fresh pages took 47 ms on one thread and 16 ms on four.
    explicit PageRoom(std::size_t size, bool fill = true);
    PageRoom(PageRoom&& other) noexcept;
    PageRoom& operator=(PageRoom&& other) noexcept;
    PageRoom(const PageRoom&) = delete;
    PageRoom& operator=(const PageRoom&) = delete;
    ~PageRoom();

    std::uint8_t* get() const { return data_; }
    std::size_t size() const { return size_; }
    // Whole 2 MiB pages from get() on, as many as the room spans.
    std::size_t mapped() const { return mapped_; }
    // Whether its pages were filled when it was made (or it was a spare).
    bool filled() const { return filled_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;   // as asked for
    std::size_t mapped_ = 0; // rounded up to whole 2 MiB pages
    bool filled_ = false;
};

// Fills the pages of a room made unfilled as a writer needs them: the writing
// thread the next 2 MiB page its writes reach (upTo), up to `helpers` threads
// of the global pool from the far end meanwhile, so that the kernel's zeroing
// of a screen's fresh pages runs beside the writing instead of before it. A
// room already filled is left as it is. The destructor waits for the helpers.
class PageFiller {
public:
    PageFiller(const PageRoom& room, unsigned helpers);
    ~PageFiller();
    PageFiller(const PageFiller&) = delete;
    PageFiller& operator=(const PageFiller&) = delete;

    // Returns once the pages of the room's first `end` bytes are filled.
    void upTo(std::size_t end);

private:
    void fill(int page);
    void helpFromTheBack();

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

} // namespace platform

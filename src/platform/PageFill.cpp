#include "platform/PageFill.h"

#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;

#if defined(__linux__)
std::uintptr_t pageSize() {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}
#endif

} // namespace

void fillPages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = pageSize();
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

PageRoom::PageRoom(std::size_t size) : size_(size) {
    if (size == 0) {
        return;
    }
    mapped_ = (size + hugePage - 1) & ~(hugePage - 1);
#if defined(__linux__)
    // Mapped a huge page larger and trimmed, so that it starts on one.
    const std::size_t asked = mapped_ + hugePage;
    void* mapping =
        ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc();
    }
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
    fillPages(data_, mapped_);
#else
    data_ = new std::uint8_t[mapped_];
#endif
}

PageRoom::PageRoom(PageRoom&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , mapped_(std::exchange(other.mapped_, 0)) {}

PageRoom& PageRoom::operator=(PageRoom&& other) noexcept {
    if (this != &other) {
        PageRoom gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

PageRoom::~PageRoom() {
    if (data_ == nullptr) {
        return;
    }
#if defined(__linux__)
    ::munmap(data_, mapped_);
#else
    delete[] data_;
#endif
}

} // namespace platform

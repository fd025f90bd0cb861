#include "platform/PageFill.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t pageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Whether the kernel can fill pages ahead of their first writes at all.
bool canFill() {
    void* probe =
        mmap(nullptr, pageSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool filled = madvise(probe, pageSize(), MADV_POPULATE_WRITE) == 0;
    munmap(probe, pageSize());
    return filled;
}

// How many of the pages of [data, data + size) are in memory.
std::size_t residentPages(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> resident((size + pageSize() - 1) / pageSize());
    EXPECT_EQ(mincore(const_cast<std::uint8_t*>(data), size, resident.data()), 0);
    return static_cast<std::size_t>(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

} // namespace

// A room starts on a 2 MiB boundary, holds what was asked for in memory
// already (or, if so asked, once the caller fills it), and every byte of it
// can be written, whatever its size against the 2 MiB pages it is cut from.
TEST(PageRoom, IsAlignedFilledAndWritableAtEverySize) {
    const bool fills = canFill();
    const struct {
        std::size_t size;
        bool filled;
    } cases[] = {{1, true},
                 {hugePage - 1, true},
                 {hugePage, true},
                 {hugePage + 1, true},
                 {5 * hugePage + 12345, true},
                 {3 * hugePage + 5, false}};
    for (const auto& [size, filled] : cases) {
        SCOPED_TRACE(size);
        SCOPED_TRACE(filled);
        platform::PageRoom::releaseSpares();
        const platform::PageRoom room(size, filled);
        ASSERT_TRUE(room);
        EXPECT_EQ(room.size(), size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room.get()) % hugePage, 0u);
        if (fills && !filled) {
            EXPECT_LT(residentPages(room.get(), size), (size + pageSize() - 1) / pageSize());
            platform::fillPages(room.get(), (size + hugePage - 1) / hugePage * hugePage);
        }
        if (fills) {
            EXPECT_EQ(residentPages(room.get(), size), (size + pageSize() - 1) / pageSize());
        }
        for (std::size_t i = 0; i < size; i += pageSize()) {
            room.get()[i] = 1;
        }
        room.get()[size - 1] = 2;
        EXPECT_EQ(room.get()[size - 1], 2);
    }
}

TEST(PageRoom, MovesItsMappingAndOwnsOneAtATime) {
    platform::PageRoom empty(0);
    EXPECT_FALSE(empty);
    platform::PageRoom first(100);
    std::uint8_t* const mapping = first.get();
    mapping[99] = 7;
    platform::PageRoom second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), mapping);
    platform::PageRoom third(hugePage + 1);
    third = std::move(second); // lets go of third's own mapping
    EXPECT_EQ(third.get(), mapping);
    EXPECT_EQ(third.size(), 100u);
    EXPECT_EQ(third.get()[99], 7);
}

// Filling is a hint about pages, never a write: bytes already there stay,
// and a range that starts or ends inside a page leaves the bytes around it
// alone.
TEST(PageFill, KeepsTheBytesOfTheRangeAndAroundIt) {
    const std::size_t size = 3 * pageSize() + 100;
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::vector<std::uint8_t> before = bytes;
    platform::fillPages(bytes.data() + 10, size - 20);
    platform::adviseHugePages(bytes.data() + 10, size - 20);
    platform::fillPages(bytes.data(), 0);
    EXPECT_TRUE(bytes == before);
}

// A room let go of while the program runs its event loop is taken as it is
// by the next room of its size (its pages are not zeroed again), not by one
// of another size. Once none has been kept for a while the spares are let go
// of, the largest first, so that nothing stays held after a capture.
TEST(PageRoom, SparesServeTheNextRoomOfTheirSizeAndAreLetGoOfWhenIdle) {
    platform::PageRoom::releaseSpares();
    std::uint8_t* mapping = nullptr;
    {
        const platform::PageRoom first(hugePage + 10);
        mapping = first.get();
        mapping[hugePage + 9] = 42;
    }
    EXPECT_EQ(platform::PageRoom::spareBytes(), 2 * hugePage);
    {
        const platform::PageRoom other(10);
        EXPECT_NE(other.get(), mapping) << "a room of another size";
    }
    EXPECT_EQ(platform::PageRoom::spareBytes(), 3 * hugePage);
    {
        const platform::PageRoom again(2 * hugePage - 1);
        EXPECT_EQ(again.get(), mapping);
        EXPECT_EQ(again.get()[hugePage + 9], 42) << "taken as it was left";
        EXPECT_EQ(platform::PageRoom::spareBytes(), hugePage);
    }
    std::uint8_t* large = nullptr;
    {
        // Larger than the spares kept long, as a 4K screenshot is.
        const platform::PageRoom picture(platform::PageRoom::mostLongSpareBytes + 1);
        large = picture.get();
    }
    EXPECT_EQ(platform::PageRoom::spareBytes(),
              3 * hugePage + platform::PageRoom::mostLongSpareBytes + hugePage);
    // The largest go first; the small ones stay a while longer.
    EXPECT_TRUE(testsupport::waitFor(platform::PageRoom::spareKeptForMs + 5000, [] {
        return platform::PageRoom::spareBytes() == 3 * hugePage;
    }));
    std::vector<unsigned char> resident(1);
    EXPECT_NE(mincore(large, pageSize(), resident.data()), 0) << "unmapped";
    EXPECT_EQ(mincore(mapping, pageSize(), resident.data()), 0) << "still mapped";
    EXPECT_TRUE(testsupport::waitFor(platform::PageRoom::longSpareKeptForMs + 5000,
                                     [] { return platform::PageRoom::spareBytes() == 0; }));
    EXPECT_NE(mincore(mapping, pageSize(), resident.data()), 0);
}

// A room made unfilled is filled as far as the writer asks (by it or by
// helpers from the far end), and wholly once the writer has reached its end.
TEST(PageFiller, FillsWhatTheWriterReachesAndTheRestBeside) {
    if (!canFill()) {
        GTEST_SKIP() << "the kernel cannot fill pages ahead";
    }
    platform::PageRoom::releaseSpares();
    const std::size_t size = 11 * hugePage + 77;
    const platform::PageRoom room(size, false);
    ASSERT_FALSE(room.filled());
    {
        platform::PageFiller filler(room, 3);
        filler.upTo(hugePage + 1);
        EXPECT_EQ(residentPages(room.get(), 2 * hugePage), 2 * hugePage / pageSize());
        filler.upTo(size);
        EXPECT_EQ(residentPages(room.get(), size), (size + pageSize() - 1) / pageSize());
    }
    std::memset(room.get(), 7, size);
    EXPECT_EQ(room.get()[size - 1], 7);
    EXPECT_TRUE(platform::PageRoom(hugePage).filled());
}

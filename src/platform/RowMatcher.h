#pragma once

#include "platform/PageFill.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::deflate {

// Literals followed by one match (or by none, at the end of a block).
struct Sequence {
    std::uint32_t literals = 0;
    std::uint16_t length = 0; // 0: no match
    std::uint16_t distance = 0;
};

// Finds the repeats RowDeflater codes, lazily (a match is put off while the
// one a byte or two further is worth more, see Found::worth) and stretched back
// over the literals before it where they repeat too: runs of one byte (distance 1, what flat
// areas and gradients leave after filtering), the same bytes one row up
// (edges, borders, repeated rows), and earlier occurrences of the next 5
// bytes through a hash table of the last two positions per hash (the same
// glyph again, icons, and the short repeats of photographs' grain). A match
// found through the hash table must be 5 bytes or more: in photographs a
// 4-byte match far back costs more bits than its literals.
class RowMatcher {
public:
    static constexpr std::size_t minimum = 4;
    static constexpr std::size_t maximum = 258;
    static constexpr std::size_t window = 32768;

    // largestBlock: the most bytes match() is given at once. The matcher's
    // table and sequences take a room of their own, or roomBytes(largestBlock)
    // of the caller's from `room` on (64-byte aligned), which must outlive it.
    // A matcher in the caller's room knows what the room held until reset():
    // its owner resets it before each stream anyway, and the room is made on
    // the reading thread of a screenshot, which this would hold up.
    RowMatcher(std::size_t rowStride, std::size_t largestBlock);
    RowMatcher(std::size_t rowStride, std::size_t largestBlock, std::uint8_t* room);
    static std::size_t roomBytes(std::size_t largestBlock);

    // Forgets every position, for data that starts anew.
    void reset();
    // Remembers the positions of data[0, begin) that the window reaches from
    // begin: what the stream holds before the bytes to match. Bytes up to end
    // may be read.
    void rememberHistory(const std::uint8_t* data, std::size_t begin, std::size_t end);

    // Splits data[begin, end) into sequences, valid until the next call;
    // matches may copy from data[0, begin) but never run past end. Blocks of
    // one strip are to be matched in order, each after the one before.
    std::span<const Sequence> match(const std::uint8_t* data, std::size_t begin, std::size_t end);

private:
    // 2^16 buckets of two: on a busy 4K desktop the file is 0.08 % smaller
    // than with 2^15, for some 10 % more time in the search, which misses
    // the cache more often. Tried and left: one way (0.15 % larger at 2^16),
    // four (0.03 % smaller at 2^15 and a fifth slower), 2^17 buckets, and
    // prefetching the buckets of the positions ahead (no faster).
    static constexpr int hashBits = 16;
    static constexpr int ways = 2;

    struct Found {
        std::size_t length = 0;
        std::size_t distance = 0;

        // Matches are weighed by the bytes they cover less what their
        // distance costs: deflate spends an extra bit on it for each
        // doubling, where a byte of a match saves about three. A nearer
        // match a byte shorter may be worth more.
        int worth() const {
            return 3 * static_cast<int>(length) - (63 - __builtin_clzll(distance));
        }
    };
    Found longest(const std::uint8_t* data, std::size_t at, std::size_t end);
    // The first position from `at` on, below end, where a match may start.
    std::size_t skipUnmatched(const std::uint8_t* data, std::size_t at, std::size_t end,
                              std::size_t upDistance);
    // ahead: the 8 bytes at `at` (see hashOfFive).
    void remember(std::uint64_t ahead, std::size_t at);

    std::size_t rowDistance_; // 0 when a row is beyond the window
    // The table and the room for a block's most sequences (a match at
    // every 4th byte) share one mapping: this one, or the caller's.
    PageRoom ownRoom_;
    std::uint32_t* recent_; // per hash: the last positions, newest first, tagged
    Sequence* sequences_;
};

} // namespace platform::deflate

#include "platform/RowMatcher.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// GCC's straight-line vectoriser joins the table's two 32-bit stores into
// one through vector registers: four instructions where two plain stores do.
#if defined(__GNUC__) && !defined(__clang__)
#define VEXLIN_PLAIN_STORES [[gnu::optimize("no-tree-slp-vectorize")]]
#else
#define VEXLIN_PLAIN_STORES
#endif

namespace platform::deflate {

namespace {

constexpr std::size_t hashMinimum = 5;
// A copy of the row above costs a long distance's extra bits: at 4 or 5 bytes
// in a photograph it saves less than the literals after it lose.
constexpr std::size_t rowMinimum = 6;

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

[[gnu::noinline]] std::uint64_t loadShort(const std::uint8_t* p, std::size_t available) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, available);
    return value;
}

// The next 8 bytes, or those before end followed by zeros.
[[gnu::always_inline]] inline std::uint64_t loadAhead(const std::uint8_t* p,
                                                      std::size_t available) {
    return available >= 8 ? load64(p) : loadShort(p, available);
}

// A hash of the first 5 of these bytes: as many as a match found through the
// table must have in common, so that positions sharing only 4 do not push
// out the ones that would match. Its top bits pick the bucket, the 8 below
// them are kept beside each position as its tag.
[[gnu::always_inline]] inline std::uint64_t hashOfFive(std::uint64_t ahead) {
    return (ahead << 24) * 0x9e3779b97f4a7c15ull;
}

// A table entry: the position's low 24 bits under its tag. A position whose
// tag differs cannot start a 5-byte match, so most positions are passed over
// without reading the bytes at the remembered one (a cache miss as often as
// not). Distances come out modulo 2^24; one beyond the window is refused,
// and whatever the entry, a match is only taken where the bytes agree.
constexpr std::uint32_t positionMask = 0xffffff;

[[gnu::always_inline]] inline std::uint32_t tagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 17) & ~positionMask;
}

[[gnu::always_inline]] inline bool sameTag(std::uint32_t entry, std::uint32_t tag) {
    return (entry ^ tag) <= positionMask;
}

[[gnu::always_inline]] inline std::uint32_t entryOf(std::uint32_t tag, std::size_t at) {
    return tag | (static_cast<std::uint32_t>(at) & positionMask);
}

// How many bytes from a equal those from b, up to limit; b may overlap a.
std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
#if defined(__SSE2__)
    // 16 bytes a step while they last: runs and copies of flat areas are
    // often a hundred bytes and more.
    while (n + 16 <= limit) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const auto differ =
            static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xffffu;
        if (differ != 0) {
            return n + static_cast<std::size_t>(__builtin_ctz(differ));
        }
        n += 16;
    }
#endif
    while (n + 8 <= limit) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            return n + static_cast<std::size_t>(__builtin_ctzll(x ^ y) >> 3);
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

} // namespace

namespace {

constexpr std::size_t tableBytes(int ways, int hashBits) {
    return (std::size_t{static_cast<unsigned>(ways)} << hashBits) * sizeof(std::uint32_t);
}

constexpr std::size_t sequenceBytes(std::size_t largestBlock) {
    return (largestBlock / RowMatcher::minimum + 2) * sizeof(Sequence);
}

} // namespace

RowMatcher::RowMatcher(std::size_t rowStride, std::size_t largestBlock)
    : RowMatcher(rowStride, largestBlock, nullptr) {}

RowMatcher::RowMatcher(std::size_t rowStride, std::size_t largestBlock, std::uint8_t* room)
    : rowDistance_(rowStride <= window ? rowStride : 0)
    , ownRoom_(room != nullptr ? PageRoom() : PageRoom(roomBytes(largestBlock)))
    , recent_(reinterpret_cast<std::uint32_t*>(room != nullptr ? room : ownRoom_.get()))
    , sequences_(reinterpret_cast<Sequence*>(reinterpret_cast<std::uint8_t*>(recent_) +
                                             tableBytes(ways, hashBits))) {
    if (room == nullptr) {
        reset();
    }
}

std::size_t RowMatcher::roomBytes(std::size_t largestBlock) {
    return tableBytes(ways, hashBits) + sequenceBytes(largestBlock);
}

void RowMatcher::reset() {
    std::memset(recent_, 0, tableBytes(ways, hashBits));
}

[[gnu::always_inline]] inline void RowMatcher::remember(std::uint64_t ahead, std::size_t at) {
    const std::uint64_t hash = hashOfFive(ahead);
    std::uint32_t* bucket = recent_ + ways * (hash >> (64 - hashBits));
    bucket[1] = bucket[0];
    bucket[0] = entryOf(tagOf(hash), at);
}

VEXLIN_PLAIN_STORES void RowMatcher::rememberHistory(const std::uint8_t* data, std::size_t begin,
                                                     std::size_t end) {
    for (std::size_t at = begin - std::min(begin, window); at < begin; ++at) {
        remember(loadAhead(data + at, end - at), at);
    }
}

// The longest match at `at` (at least 1, at most end - 4), and `at` remembered.
[[gnu::always_inline]] inline RowMatcher::Found
RowMatcher::longest(const std::uint8_t* data, std::size_t at, std::size_t end) {
    const std::size_t limit = std::min(end - at, maximum);
    const std::uint32_t here = load32(data + at);
    Found best;
    const auto consider = [&](std::size_t distance, std::size_t atLeast) {
        if (distance - 1 < std::min(at, window) && here == load32(data + at - distance)) {
            const Found found{commonLength(data + at, data + at - distance, limit), distance};
            if (found.length >= atLeast && (best.length == 0 || found.worth() > best.worth())) {
                best = found;
            }
        }
    };
    consider(1, minimum);
    if (best.length < limit && rowDistance_ != 0) {
        consider(rowDistance_, rowMinimum);
    }
    const std::uint64_t hash = hashOfFive(loadAhead(data + at, end - at));
    const std::uint32_t tag = tagOf(hash);
    std::uint32_t* bucket = recent_ + ways * (hash >> (64 - hashBits));
    for (int way = 0; way < ways && best.length < limit; ++way) {
        if (sameTag(bucket[way], tag)) {
            consider((static_cast<std::uint32_t>(at) - bucket[way]) & positionMask, hashMinimum);
        }
    }
    bucket[1] = bucket[0];
    bucket[0] = entryOf(tag, at);
    return best;
}

// Most positions of a photograph start no match: each candidate is tested as
// far as it can be without reading the bytes of a hashed one (its tag and
// distance), longest() checks the rest, and the position is remembered. A
// position older than the window still fills the table (it has room for
// twice the window), and a copy of 4 or 5 bytes of the row above is no match:
// stopping at them cost a search for nothing at one position in 25. A function
// of its own, so that the loop has the registers to itself.
[[gnu::noinline]] VEXLIN_PLAIN_STORES std::size_t
RowMatcher::skipUnmatched(const std::uint8_t* data, std::size_t at, std::size_t end,
                          std::size_t upDistance) {
    std::uint32_t* const table = recent_;
    for (; at < end; ++at) {
        const std::uint64_t ahead = load64(data + at);
        const auto here = static_cast<std::uint32_t>(ahead);
        const std::uint64_t hash = hashOfFive(ahead);
        const std::uint32_t tag = tagOf(hash);
        std::uint32_t* bucket = table + ways * (hash >> (64 - hashBits));
        const std::uint32_t first = bucket[0];
        const std::uint32_t second = bucket[1];
        const auto reachable = [&](std::uint32_t entry) {
            return ((static_cast<std::uint32_t>(at) - entry) & positionMask) - 1 <
                   std::min(at, window);
        };
        if ((sameTag(first, tag) && reachable(first)) ||
            (sameTag(second, tag) && reachable(second)) || here == load32(data + at - 1) ||
            (here == load32(data + at - upDistance) &&
             ((ahead ^ load64(data + at - upDistance)) << (64 - 8 * rowMinimum)) == 0)) {
            break;
        }
        bucket[1] = first;
        bucket[0] = entryOf(tag, at);
    }
    return at;
}

VEXLIN_PLAIN_STORES std::span<const Sequence>
RowMatcher::match(const std::uint8_t* data, std::size_t begin, std::size_t end) {
    Sequence* out = sequences_;
    std::size_t literalStart = begin;
    // A match needs an earlier byte and 4 bytes to compare.
    std::size_t at = std::max<std::size_t>(begin, 1);
    const std::size_t lastStart = end >= minimum ? end - minimum : 0;
    // Positions that can be tested without bounds: the row above exists and
    // 8 bytes can be read.
    const std::size_t uncheckedFrom = rowDistance_;
    const std::size_t uncheckedEnd = std::min(lastStart + 1, end >= 8 ? end - 7 : 0);
    const std::size_t upDistance = rowDistance_ != 0 ? rowDistance_ : 1;
    while (at <= lastStart) {
        if (at >= uncheckedFrom) {
            at = skipUnmatched(data, at, uncheckedEnd, upDistance);
            if (at > lastStart) {
                break;
            }
        }
        Found found = longest(data, at, end);
        if (found.length == 0) {
            ++at;
            continue;
        }
        // Lazy matching: while the match one byte further is worth more,
        // that byte goes out as a literal and the later match is taken; where
        // it is not, the match two bytes further is weighed too, against the
        // two literals it costs. Positions the look-ahead took in are
        // remembered already.
        std::size_t unseen = at + 1;
        while (found.length < maximum && at + 1 <= lastStart) {
            const Found next = longest(data, at + 1, end);
            unseen = at + 2;
            if (next.length != 0 && next.worth() > found.worth()) {
                found = next;
                ++at;
                continue;
            }
            if (at + 2 > lastStart) {
                break;
            }
            const Found after = longest(data, at + 2, end);
            unseen = at + 3;
            if (after.length == 0 || after.worth() <= found.worth() + 2) {
                break;
            }
            found = after;
            at += 2;
        }
        // The bytes before a match found through its first 4 or 5 may repeat
        // too: the literals they would have cost join the match.
        while (at > literalStart && at > found.distance && found.length < maximum &&
               data[at - 1] == data[at - 1 - found.distance]) {
            --at;
            ++found.length;
        }
        *out++ = {static_cast<std::uint32_t>(at - literalStart),
                  static_cast<std::uint16_t>(found.length),
                  static_cast<std::uint16_t>(found.distance)};
        // Runs of one byte leave nothing new to find inside them.
        const std::size_t stop = std::min(at + found.length, lastStart + 1);
        if (found.distance > 1) {
            std::size_t inside = unseen;
            for (const std::size_t whole = std::min(stop, uncheckedEnd); inside < whole; ++inside) {
                remember(load64(data + inside), inside);
            }
            for (; inside < stop; ++inside) {
                remember(loadAhead(data + inside, end - inside), inside);
            }
        }
        at += found.length;
        literalStart = at;
    }
    *out++ = {static_cast<std::uint32_t>(end - literalStart), 0, 0};
    return {sequences_, out};
}

} // namespace platform::deflate

#include "platform/PngFilter.h"

#include <bit>
#include <cstdlib>
#include <cstring>

// The row loops are compiled twice, for AVX2 and for any x86-64, and the
// processor's own picks one when the program loads: the kernels are inlined
// into the two entry points below so that each copy is built for its target.
// Clang 14 emits the clones of a member function under names its own calls do
// not reach (the link fails), so its builds keep the one portable copy.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEXLIN_FILTER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VEXLIN_FILTER_CLONES
#endif
#define VEXLIN_KERNEL [[gnu::always_inline]] inline

namespace platform::png {

namespace {

// A residual's size, capped: beyond it a byte costs about the same however
// large, and an edge in the row should not outweigh the rest of it.
constexpr unsigned cap = 24;

VEXLIN_KERNEL unsigned magnitude(std::uint8_t value) {
    const int s = static_cast<std::int8_t>(value);
    const unsigned m = static_cast<unsigned>(s < 0 ? -s : s);
    return m < cap ? m : cap;
}

// 32 bytes at a time. GCC's vector types: the AVX2 copy of the code takes
// them a register at a time, the portable one two halves at a time. Every
// function that passes them is inlined, so no call passes one in registers
// that the two copies would disagree on (the compilers warn of that ABI all
// the same).
#pragma GCC diagnostic ignored "-Wpsabi"
using Bytes = std::uint8_t __attribute__((vector_size(32)));
using Pairs = std::uint16_t __attribute__((vector_size(32)));
constexpr std::size_t width = sizeof(Bytes);

VEXLIN_KERNEL Bytes load(const std::uint8_t* from) {
    Bytes bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    return bytes;
}

VEXLIN_KERNEL void store(std::uint8_t* to, Bytes bytes) {
    std::memcpy(to, &bytes, sizeof bytes);
}

VEXLIN_KERNEL Bytes lowest(Bytes x, Bytes y) {
    return x < y ? x : y;
}
VEXLIN_KERNEL Bytes highest(Bytes x, Bytes y) {
    return x > y ? x : y;
}
VEXLIN_KERNEL Bytes distance(Bytes x, Bytes y) {
    return highest(x, y) - lowest(x, y);
}

// magnitude() of each byte: as a signed byte its size is the smaller of the
// byte and 256 less it.
VEXLIN_KERNEL Bytes magnitudes(Bytes residual) {
    return lowest(lowest(residual, -residual), Bytes{} + static_cast<std::uint8_t>(cap));
}

// What each filter predicts a byte from: a, the byte a pixel to the left
// (0 in the first pixel), b, the byte above, c, the byte above a.
template <Filter filter> VEXLIN_KERNEL int predict(int a, int b, int c) {
    if constexpr (filter == Filter::none) {
        return 0;
    } else if constexpr (filter == Filter::sub) {
        return a;
    } else if constexpr (filter == Filter::up) {
        return b;
    } else if constexpr (filter == Filter::average) {
        return (a + b) >> 1;
    } else {
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - c - c);
        return (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
    }
}

// The same for 32 bytes. Paeth's three distances need 9 bits only where the
// bytes above and to the left lie on the same side of the one above-left,
// and there the sum only has to compare as at least either.
template <Filter filter> VEXLIN_KERNEL Bytes predict(Bytes a, Bytes b, Bytes c) {
    if constexpr (filter == Filter::none) {
        return Bytes{};
    } else if constexpr (filter == Filter::sub) {
        return a;
    } else if constexpr (filter == Filter::up) {
        return b;
    } else if constexpr (filter == Filter::average) {
        return (a & b) + ((a ^ b) >> 1);
    } else {
        const Bytes pa = distance(b, c);
        const Bytes pb = distance(a, c);
        const Bytes sameSide = (b >= c) == (a >= c);
        const Bytes sum = pa + pb;
        const Bytes saturated = sum < pa ? Bytes{} + 0xff : sum;
        const Bytes pc = sameSide ? saturated : distance(pa, pb);
        const Bytes nearer = pb <= pc ? b : c;
        return ((pa <= pb) & (pa <= pc)) ? a : nearer;
    }
}

// Row i's neighbours: a pixel to the left is 0 in the first pixel.
template <int bpp> struct Neighbours {
    int a;
    int b;
    int c;
    Neighbours(const std::uint8_t* row, const std::uint8_t* prev, std::size_t i)
        : a(i < bpp ? 0 : row[i - bpp]), b(prev[i]), c(i < bpp ? 0 : prev[i - bpp]) {}
};

template <int bpp, Filter filter>
VEXLIN_KERNEL void apply(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                         std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < bpp && i < n; ++i) {
        const Neighbours<bpp> near(row, prev, i);
        out[i] = static_cast<std::uint8_t>(row[i] - predict<filter>(near.a, near.b, near.c));
    }
    for (; i + width <= n; i += width) {
        store(out + i, load(row + i) - predict<filter>(load(row + i - bpp), load(prev + i),
                                                       load(prev + i - bpp)));
    }
    for (; i < n; ++i) {
        const Neighbours<bpp> near(row, prev, i);
        out[i] = static_cast<std::uint8_t>(row[i] - predict<filter>(near.a, near.b, near.c));
    }
}

template <int bpp>
VEXLIN_KERNEL void fixed(Filter filter, const std::uint8_t* row, const std::uint8_t* prev,
                         std::size_t n, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(filter);
    switch (filter) {
    case Filter::none:
        std::memcpy(out + 1, row, n);
        break;
    case Filter::sub:
        apply<bpp, Filter::sub>(row, prev, n, out + 1);
        break;
    case Filter::up:
        apply<bpp, Filter::up>(row, prev, n, out + 1);
        break;
    case Filter::average:
        apply<bpp, Filter::average>(row, prev, n, out + 1);
        break;
    case Filter::paeth:
        apply<bpp, Filter::paeth>(row, prev, n, out + 1);
        break;
    }
}

// Byte i's part of each filter's cost.
template <int bpp>
VEXLIN_KERNEL void weighByte(const std::uint8_t* row, const std::uint8_t* prev, std::size_t i,
                             unsigned (&costs)[5]) {
    const Neighbours<bpp> near(row, prev, i);
    const int x = row[i];
    const auto residual = [&](int predicted) { return static_cast<std::uint8_t>(x - predicted); };
    costs[0] += magnitude(residual(predict<Filter::none>(near.a, near.b, near.c)));
    costs[1] += magnitude(residual(predict<Filter::sub>(near.a, near.b, near.c)));
    costs[2] += magnitude(residual(predict<Filter::up>(near.a, near.b, near.c)));
    costs[3] += magnitude(residual(predict<Filter::average>(near.a, near.b, near.c)));
    costs[4] += magnitude(residual(predict<Filter::paeth>(near.a, near.b, near.c)));
}

// The five filters' costs of a row, indexed by Filter, in one pass over its
// bytes: five passes, one for each, took half as long again.
template <int bpp>
VEXLIN_KERNEL void weighAll(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                            unsigned (&costs)[5]) {
    for (unsigned& cost : costs) {
        cost = 0;
    }
    std::size_t i = 0;
    for (; i < bpp && i < n; ++i) {
        weighByte<bpp>(row, prev, i, costs);
    }
    // Magnitudes add up in bytes for ten steps (at most 240 each), then in
    // 16-bit pairs, emptied into the totals before those could overflow.
    constexpr std::size_t stepsInBytes = 255 / cap;
    constexpr std::size_t runsInPairs = 0xffff / (2 * 255);
    while (i + width <= n) {
        Pairs pairs[5] = {};
        for (std::size_t run = 0; run < runsInPairs && i + width <= n; ++run) {
            Bytes sums[5] = {};
            for (std::size_t step = 0; step < stepsInBytes && i + width <= n; ++step, i += width) {
                const Bytes x = load(row + i);
                const Bytes a = load(row + i - bpp);
                const Bytes b = load(prev + i);
                const Bytes c = load(prev + i - bpp);
                sums[0] += magnitudes(x);
                sums[1] += magnitudes(x - predict<Filter::sub>(a, b, c));
                sums[2] += magnitudes(x - predict<Filter::up>(a, b, c));
                sums[3] += magnitudes(x - predict<Filter::average>(a, b, c));
                sums[4] += magnitudes(x - predict<Filter::paeth>(a, b, c));
            }
            for (int filter = 0; filter < 5; ++filter) {
                const auto both = std::bit_cast<Pairs>(sums[filter]);
                pairs[filter] += (both & 0xff) + (both >> 8);
            }
        }
        for (int filter = 0; filter < 5; ++filter) {
            for (std::size_t lane = 0; lane < width / 2; ++lane) {
                costs[filter] += pairs[filter][lane];
            }
        }
    }
    for (; i < n; ++i) {
        weighByte<bpp>(row, prev, i, costs);
    }
}

template <int bpp>
VEXLIN_KERNEL void adaptive(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                            std::uint8_t* out) {
    // Weighed without writing: stores of four candidate rows and a copy
    // cost more than computing the chosen one again. Ties go to the lower
    // filter.
    unsigned costs[5];
    weighAll<bpp>(row, prev, n, costs);
    int best = 0;
    for (int filter = 1; filter < 5; ++filter) {
        if (costs[filter] < costs[best]) {
            best = filter;
        }
    }
    fixed<bpp>(static_cast<Filter>(best), row, prev, n, out);
}

} // namespace

RowFilter::RowFilter(std::size_t rowBytes, int bytesPerPixel)
    : rowBytes_(rowBytes), bytesPerPixel_(bytesPerPixel), zeros_(rowBytes, 0) {}

VEXLIN_FILTER_CLONES void RowFilter::filterAdaptive(const std::uint8_t* row,
                                                    const std::uint8_t* previous,
                                                    std::uint8_t* out) {
    const std::uint8_t* prev = previous ? previous : zeros_.data();
    if (bytesPerPixel_ == 4) {
        adaptive<4>(row, prev, rowBytes_, out);
    } else {
        adaptive<3>(row, prev, rowBytes_, out);
    }
}

VEXLIN_FILTER_CLONES void RowFilter::filterWith(Filter filter, const std::uint8_t* row,
                                                const std::uint8_t* previous, std::uint8_t* out) {
    const std::uint8_t* prev = previous ? previous : zeros_.data();
    if (bytesPerPixel_ == 4) {
        fixed<4>(filter, row, prev, rowBytes_, out);
    } else {
        fixed<3>(filter, row, prev, rowBytes_, out);
    }
}

} // namespace platform::png

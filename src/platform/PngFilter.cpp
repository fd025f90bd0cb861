#include "platform/PngFilter.h"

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

// The sum of magnitude(residual(i)) for i in [from, n), in 16-bit partial
// sums: each chunk's total fits, and the loop vectorises twice as wide as
// with 32-bit ones.
template <typename Residual>
VEXLIN_KERNEL unsigned sumMagnitudes(std::size_t from, std::size_t n, Residual residual) {
    constexpr std::size_t chunk = 2048;
    static_assert(chunk * cap <= 0xffff);
    unsigned sum = 0;
    for (std::size_t begin = from; begin < n; begin += chunk) {
        const std::size_t end = n - begin < chunk ? n : begin + chunk;
        std::uint16_t part = 0;
        for (std::size_t i = begin; i < end; ++i) {
            part = static_cast<std::uint16_t>(part + magnitude(residual(i)));
        }
        sum += part;
    }
    return sum;
}

// Each filter returns the row's cost, and writes its output when `store` is
// set: the adaptive choice first weighs every filter without writing, then
// writes the one it picked. The pixel size is a template argument so that
// the loops vectorise.
template <int bpp> VEXLIN_KERNEL unsigned costNone(const std::uint8_t* row, std::size_t n) {
    return sumMagnitudes(0, n, [&](std::size_t i) { return row[i]; });
}

template <int bpp, bool store = true>
VEXLIN_KERNEL unsigned applySub(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < bpp && i < n; ++i) {
        if constexpr (store) {
            out[i] = row[i];
        }
        sum += magnitude(row[i]);
    }
    sum += sumMagnitudes(bpp, n, [&](std::size_t i) {
        const auto value = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
        if constexpr (store) {
            out[i] = value;
        }
        return value;
    });
    return sum;
}

template <int bpp, bool store = true>
VEXLIN_KERNEL unsigned applyUp(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                               std::uint8_t* out) {
    unsigned sum = 0;
    sum += sumMagnitudes(0, n, [&](std::size_t i) {
        const auto value = static_cast<std::uint8_t>(row[i] - prev[i]);
        if constexpr (store) {
            out[i] = value;
        }
        return value;
    });
    return sum;
}

template <int bpp, bool store = true>
VEXLIN_KERNEL unsigned applyAverage(const std::uint8_t* row, const std::uint8_t* prev,
                                    std::size_t n, std::uint8_t* out) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < bpp && i < n; ++i) {
        const auto value = static_cast<std::uint8_t>(row[i] - (prev[i] >> 1));
        if constexpr (store) {
            out[i] = value;
        }
        sum += magnitude(value);
    }
    sum += sumMagnitudes(bpp, n, [&](std::size_t i) {
        const auto value = static_cast<std::uint8_t>(row[i] - ((row[i - bpp] + prev[i]) >> 1));
        if constexpr (store) {
            out[i] = value;
        }
        return value;
    });
    return sum;
}

template <int bpp, bool store = true>
VEXLIN_KERNEL unsigned applyPaeth(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                                  std::uint8_t* out) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < bpp && i < n; ++i) {
        const auto value = static_cast<std::uint8_t>(row[i] - prev[i]);
        if constexpr (store) {
            out[i] = value;
        }
        sum += magnitude(value);
    }
    // The predictor without branches, in 16-bit lanes, so that the loop
    // vectorises: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|.
    sum += sumMagnitudes(bpp, n, [&](std::size_t i) {
        const std::int16_t a = row[i - bpp];
        const std::int16_t b = prev[i];
        const std::int16_t c = prev[i - bpp];
        const std::int16_t bc = static_cast<std::int16_t>(b - c);
        const std::int16_t ac = static_cast<std::int16_t>(a - c);
        const std::int16_t pa = static_cast<std::int16_t>(bc < 0 ? -bc : bc);
        const std::int16_t pb = static_cast<std::int16_t>(ac < 0 ? -ac : ac);
        const std::int16_t sumBoth = static_cast<std::int16_t>(ac + bc);
        const std::int16_t pc = static_cast<std::int16_t>(sumBoth < 0 ? -sumBoth : sumBoth);
        const std::int16_t nearer = pb <= pc ? b : c;
        const std::int16_t predicted = (pa <= pb && pa <= pc) ? a : nearer;
        const auto value = static_cast<std::uint8_t>(row[i] - predicted);
        if constexpr (store) {
            out[i] = value;
        }
        return value;
    });
    return sum;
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
        applySub<bpp>(row, n, out + 1);
        break;
    case Filter::up:
        applyUp<bpp>(row, prev, n, out + 1);
        break;
    case Filter::average:
        applyAverage<bpp>(row, prev, n, out + 1);
        break;
    case Filter::paeth:
        applyPaeth<bpp>(row, prev, n, out + 1);
        break;
    }
}

template <int bpp>
VEXLIN_KERNEL void adaptive(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                            std::uint8_t* out) {
    // Weighed without writing: stores of four candidate rows and a copy
    // cost more than computing the chosen one again.
    unsigned best = costNone<bpp>(row, n);
    Filter bestFilter = Filter::none;
    const auto consider = [&](Filter filter, unsigned cost) {
        if (cost < best) {
            best = cost;
            bestFilter = filter;
        }
    };
    consider(Filter::sub, applySub<bpp, false>(row, n, nullptr));
    consider(Filter::up, applyUp<bpp, false>(row, prev, n, nullptr));
    consider(Filter::average, applyAverage<bpp, false>(row, prev, n, nullptr));
    consider(Filter::paeth, applyPaeth<bpp, false>(row, prev, n, nullptr));
    fixed<bpp>(bestFilter, row, prev, n, out);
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

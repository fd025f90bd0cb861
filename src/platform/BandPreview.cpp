#include "platform/BandPreview.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VEXLIN_BAND_AVX2 1
#endif

namespace platform {

namespace {

// Adds each block's pixels of one row to its sums: red and blue side by side
// in one word, green in another (a block of up to 16 × 16 pixels sums
// within their 16 bits). The factor fixed, so that the compiler unrolls and
// vectorises the blocks: some four times faster than a loop over any factor.
template <int Factor> void addBlocks(const std::uint32_t* row, int blocks, std::uint32_t* sum) {
    for (int block = 0; block < blocks; ++block, row += Factor, sum += 2) {
        std::uint32_t redBlue = 0;
        std::uint32_t green = 0;
        for (int at = 0; at < Factor; ++at) {
            redBlue += row[at] & 0x00ff00ffu;
            green += (row[at] >> 8) & 0xffu;
        }
        sum[0] += redBlue;
        sum[1] += green;
    }
}

// The reduction runs on the thread that reads the screen, between its bands.
// Its sums of blocks of 2 and 4 pixels (1080p and 4K screens) and its means
// go 8 a step where the processor has AVX2: a 1080p screen's reduction took
// 0.6 ms instead of 1.5 (the means had cost twice the sums), a 4K screen's
// 2.0 ms instead of 3.2, near as fast as its pixels come from memory
// (bench/image_encode.cpp, BM_Reduction).
#if defined(VEXLIN_BAND_AVX2)
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Blocks of 2 pixels, 4 a step; returns how many were added.
__attribute__((target("avx2"))) int addPairs(const std::uint32_t* row, int blocks,
                                             std::uint32_t* sum) {
    const __m256i redBlue = _mm256_set1_epi32(0x00ff00ff);
    const __m256i byte = _mm256_set1_epi32(0xff);
    int block = 0;
    for (; block + 4 <= blocks; block += 4, row += 8, sum += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
        // Per half: red-blue and green of blocks 0 and 1, then in the sums' order.
        const __m256i added = _mm256_hadd_epi32(_mm256_and_si256(p, redBlue),
                                                _mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
        const __m256i ordered = _mm256_shuffle_epi32(added, _MM_SHUFFLE(3, 1, 2, 0));
        auto* at = reinterpret_cast<__m256i*>(sum);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), ordered));
    }
    return block;
}

// Blocks of 4 pixels, 4 a step; returns how many were added.
__attribute__((target("avx2"))) int addQuads(const std::uint32_t* row, int blocks,
                                             std::uint32_t* sum) {
    const __m256i redBlue = _mm256_set1_epi32(0x00ff00ff);
    const __m256i byte = _mm256_set1_epi32(0xff);
    // Where each block's two sums land after the two rounds of pairs below.
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int block = 0;
    for (; block + 4 <= blocks; block += 4, row += 16, sum += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8));
        const __m256i pairs =
            _mm256_hadd_epi32(_mm256_and_si256(a, redBlue), _mm256_and_si256(b, redBlue));
        const __m256i greenPairs =
            _mm256_hadd_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), byte),
                              _mm256_and_si256(_mm256_srli_epi32(b, 8), byte));
        const __m256i quads =
            _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(pairs, greenPairs), order);
        auto* at = reinterpret_cast<__m256i*>(sum);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), quads));
    }
    return block;
}

// (total + half) × reciprocal / 2^32 in each of 8 lanes, as flush() takes a mean.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i
roundedMeans(__m256i total, __m256i half, __m256i reciprocal) {
    total = _mm256_add_epi32(total, half);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(total, reciprocal), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(total, 32), reciprocal);
    return _mm256_blend_epi32(even, odd, 0xaa);
}

// The means of 8 blocks a step, as flush() takes them; returns how many were
// written. count: 2 or more, so that its reciprocal fits 32 bits.
__attribute__((target("avx2"))) int meansOfEight(std::uint32_t* sum, int columns,
                                                 std::uint32_t count, std::uint64_t reciprocal,
                                                 std::uint32_t* out) {
    const __m256i by = _mm256_set1_epi32(static_cast<int>(reciprocal));
    const __m256i half = _mm256_set1_epi32(static_cast<int>(count / 2));
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int column = 0;
    for (; column + 8 <= columns; column += 8, sum += 16, out += 8) {
        auto* at = reinterpret_cast<__m256i*>(sum);
        // Red-blue sums apart from green ones, in the column order 0 1 4 5 | 2 3 6 7.
        const __m256i first = _mm256_shuffle_epi32(_mm256_loadu_si256(at), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i second =
            _mm256_shuffle_epi32(_mm256_loadu_si256(at + 1), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i redBlue = _mm256_unpacklo_epi64(first, second);
        const __m256i green = _mm256_unpackhi_epi64(first, second);
        const __m256i red = roundedMeans(_mm256_srli_epi32(redBlue, 16), half, by);
        const __m256i blue = roundedMeans(_mm256_and_si256(redBlue, low16), half, by);
        const __m256i pixels = _mm256_or_si256(
            _mm256_or_si256(opaque, _mm256_slli_epi32(red, 16)),
            _mm256_or_si256(_mm256_slli_epi32(roundedMeans(green, half, by), 8), blue));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute4x64_epi64(pixels, _MM_SHUFFLE(3, 1, 2, 0)));
        _mm256_storeu_si256(at, _mm256_setzero_si256());
        _mm256_storeu_si256(at + 1, _mm256_setzero_si256());
    }
    return column;
}
#endif

void addBlocks(const std::uint32_t* row, int blocks, int factor, std::uint32_t* sum) {
#if defined(VEXLIN_BAND_AVX2)
    if (hasAvx2 && (factor == 2 || factor == 4)) {
        const int done = factor == 2 ? addPairs(row, blocks, sum) : addQuads(row, blocks, sum);
        row += done * factor;
        sum += 2 * static_cast<std::ptrdiff_t>(done);
        blocks -= done;
    }
#endif
    switch (factor) {
    case 1:
        return addBlocks<1>(row, blocks, sum);
    case 2:
        return addBlocks<2>(row, blocks, sum);
    case 3:
        return addBlocks<3>(row, blocks, sum);
    case 4:
        return addBlocks<4>(row, blocks, sum);
    case 5:
        return addBlocks<5>(row, blocks, sum);
    case 6:
        return addBlocks<6>(row, blocks, sum);
    case 8:
        return addBlocks<8>(row, blocks, sum);
    default:
        for (int block = 0; block < blocks; ++block, row += factor, sum += 2) {
            for (int at = 0; at < factor; ++at) {
                sum[0] += row[at] & 0x00ff00ffu;
                sum[1] += (row[at] >> 8) & 0xffu;
            }
        }
    }
}

} // namespace

int BandPreview::factorFor(QSize picture, QSize least) {
    if (least.width() <= 0 || least.height() <= 0) {
        return 1;
    }
    return std::clamp(std::min(picture.width() / least.width(), picture.height() / least.height()),
                      1, 16);
}

BandPreview::BandPreview(QSize picture, int factor)
    : picture_(picture), factor_(std::clamp(factor, 1, 16)) {
    if (picture.isEmpty()) {
        return;
    }
    const int width = (picture.width() + factor_ - 1) / factor_;
    const int height = (picture.height() + factor_ - 1) / factor_;
    reduced_ = QImage(width, height, QImage::Format_RGB32);
    if (!reduced_.isNull()) {
        sums_.assign(static_cast<std::size_t>(width) * 2, 0);
    }
}

void BandPreview::addRows(const std::uint32_t* rows, int count, std::size_t stride) {
    if (reduced_.isNull()) {
        return;
    }
    for (int i = 0; i < count && nextRow_ < picture_.height(); ++i, ++nextRow_) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const std::uint8_t*>(rows) + static_cast<std::size_t>(i) * stride);
        addRow(row);
        const int rowInBlock = nextRow_ % factor_;
        if (rowInBlock == factor_ - 1 || nextRow_ + 1 == picture_.height()) {
            flush(rowInBlock + 1);
        }
    }
}

void BandPreview::addRow(const std::uint32_t* row) {
    const int width = picture_.width();
    const int whole = width / factor_;
    addBlocks(row, whole, factor_, sums_.data());
    // The part of a block the picture's right edge leaves.
    if (const int rest = width - whole * factor_; rest > 0) {
        addBlocks(row + whole * factor_, 1, rest,
                  sums_.data() + 2 * static_cast<std::size_t>(whole));
    }
}

void BandPreview::flush(int rowsSummed) {
    const int width = picture_.width();
    std::uint32_t* out = reinterpret_cast<std::uint32_t*>(reduced_.scanLine(nextRow_ / factor_));
    std::uint32_t* sum = sums_.data();
    const auto means = [&](int columns, std::uint32_t count) {
        // A multiplication by the count's reciprocal (a division per
        // channel had taken most of a 1080p screen's reduction): exact, with
        // sums below 2^17 and counts up to 256.
        const std::uint64_t reciprocal = ((std::uint64_t{1} << 32) + count - 1) / count;
        const auto mean = [count, reciprocal](std::uint32_t total) {
            return static_cast<std::uint32_t>(((total + count / 2) * reciprocal) >> 32);
        };
        int column = 0;
#if defined(VEXLIN_BAND_AVX2)
        if (hasAvx2 && count >= 2) {
            column = meansOfEight(sum, columns, count, reciprocal, out);
            sum += 2 * static_cast<std::ptrdiff_t>(column);
            out += column;
        }
#endif
        for (; column < columns; ++column, sum += 2) {
            *out++ =
                0xff000000u | mean(sum[0] >> 16) << 16 | mean(sum[1]) << 8 | mean(sum[0] & 0xffffu);
            sum[0] = sum[1] = 0;
        }
    };
    const int whole = width / factor_;
    means(whole, static_cast<std::uint32_t>(factor_ * rowsSummed));
    if (const int rest = width - whole * factor_; rest > 0) {
        means(1, static_cast<std::uint32_t>(rest * rowsSummed));
    }
}

QImage BandPreview::take() {
    if (nextRow_ != picture_.height()) {
        return {};
    }
    return std::move(reduced_);
}

} // namespace platform

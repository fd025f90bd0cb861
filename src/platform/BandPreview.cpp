#include "platform/BandPreview.h"

#include <algorithm>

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

void addBlocks(const std::uint32_t* row, int blocks, int factor, std::uint32_t* sum) {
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
        for (int column = 0; column < columns; ++column, sum += 2) {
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

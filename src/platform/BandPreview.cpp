#include "platform/BandPreview.h"

#include <algorithm>

namespace platform {

int BandPreview::factorFor(QSize picture, QSize least) {
    if (least.width() <= 0 || least.height() <= 0) {
        return 1;
    }
    return std::max(1,
                    std::min(picture.width() / least.width(), picture.height() / least.height()));
}

BandPreview::BandPreview(QSize picture, int factor)
    : picture_(picture), factor_(std::max(1, factor)) {
    if (picture.isEmpty()) {
        return;
    }
    const int width = (picture.width() + factor_ - 1) / factor_;
    const int height = (picture.height() + factor_ - 1) / factor_;
    reduced_ = QImage(width, height, QImage::Format_RGB32);
    if (!reduced_.isNull()) {
        sums_.assign(static_cast<std::size_t>(width) * 3, 0);
    }
}

void BandPreview::addRows(const std::uint32_t* rows, int count, std::size_t stride) {
    if (reduced_.isNull()) {
        return;
    }
    const int width = picture_.width();
    for (int i = 0; i < count && nextRow_ < picture_.height(); ++i, ++nextRow_) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const std::uint8_t*>(rows) + static_cast<std::size_t>(i) * stride);
        std::uint32_t* sum = sums_.data();
        for (int x = 0; x < width; x += factor_, sum += 3) {
            std::uint32_t b = 0;
            std::uint32_t g = 0;
            std::uint32_t r = 0;
            for (int end = std::min(width, x + factor_), at = x; at < end; ++at) {
                const std::uint32_t pixel = row[at];
                b += pixel & 0xff;
                g += (pixel >> 8) & 0xff;
                r += (pixel >> 16) & 0xff;
            }
            sum[0] += b;
            sum[1] += g;
            sum[2] += r;
        }
        const int rowInBlock = nextRow_ % factor_;
        if (rowInBlock == factor_ - 1 || nextRow_ + 1 == picture_.height()) {
            flush(rowInBlock + 1);
        }
    }
}

void BandPreview::flush(int rowsSummed) {
    const int width = picture_.width();
    auto* out = reinterpret_cast<std::uint32_t*>(reduced_.scanLine(nextRow_ / factor_));
    std::uint32_t* sum = sums_.data();
    for (int x = 0, column = 0; x < width; x += factor_, sum += 3, ++column) {
        const auto count = static_cast<std::uint32_t>(std::min(factor_, width - x) * rowsSummed);
        const auto mean = [count](std::uint32_t total) { return (total + count / 2) / count; };
        out[column] = 0xff000000u | mean(sum[2]) << 16 | mean(sum[1]) << 8 | mean(sum[0]);
        sum[0] = sum[1] = sum[2] = 0;
    }
}

QImage BandPreview::take() {
    if (nextRow_ != picture_.height()) {
        return {};
    }
    return std::move(reduced_);
}

} // namespace platform

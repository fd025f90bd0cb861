/*
 * Blurs an 8-bit coverage mask in place and turns such a mask into black shading. blurCoverage
 * runs the box radii from platform::gaussianBoxRadii in turn; each radius takes a row pass from
 * the mask into a scratch image and then a column pass from the scratch back into the mask. Both
 * passes keep a running sum and count pixels past an edge as zero while still dividing by the full
 * span, so coverage thins out toward the edges. shadeOf maps each level through a 256-entry table
 * of premultiplied black.
 */
#include "desktop/CoverageBlur.h"

#include "platform/GaussianBoxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace desktop {

namespace {

// Mean over 2r+1 neighbours along each row, zero outside.
void boxRows(const std::uint8_t* in, std::uint8_t* out, int width, int height, qsizetype stride,
             int r) {
    const int span = 2 * r + 1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = in + stride * y;
        std::uint8_t* dst = out + stride * y;
        int sum = 0;
        // Seeds the window for x = 0, which covers -r..r; only 0..r lie inside. With r = 1 the sum
        // starts as row[0] + row[1].
        for (int x = 0; x <= r && x < width; ++x) {
            sum += row[x];
        }
        for (int x = 0; x < width; ++x) {
            // Rounds to the nearest: with span 3 a sum of 4 gives (4 + 1) / 3 = 1.
            dst[x] = static_cast<std::uint8_t>((sum + span / 2) / span);
            // Slides the window one pixel, so the sum covers x+1-r..x+1+r for the next output.
            if (x + r + 1 < width) {
                sum += row[x + r + 1];
            }
            if (x - r >= 0) {
                sum -= row[x - r];
            }
        }
    }
}

// The same down each column, walking rows so that memory is read in order.
void boxColumns(const std::uint8_t* in, std::uint8_t* out, int width, int height, qsizetype stride,
                int r) {
    const int span = 2 * r + 1;
    // One running sum per column, so each step adds or drops a whole row and reads memory in
    // order.
    std::vector<int> sums(static_cast<std::size_t>(width), 0);
    for (int y = 0; y <= r && y < height; ++y) {
        const std::uint8_t* row = in + stride * y;
        for (int x = 0; x < width; ++x) {
            sums[static_cast<std::size_t>(x)] += row[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* dst = out + stride * y;
        for (int x = 0; x < width; ++x) {
            dst[x] =
                static_cast<std::uint8_t>((sums[static_cast<std::size_t>(x)] + span / 2) / span);
        }
        if (y + r + 1 < height) {
            const std::uint8_t* add = in + stride * (y + r + 1);
            for (int x = 0; x < width; ++x) {
                sums[static_cast<std::size_t>(x)] += add[x];
            }
        }
        if (y - r >= 0) {
            const std::uint8_t* sub = in + stride * (y - r);
            for (int x = 0; x < width; ++x) {
                sums[static_cast<std::size_t>(x)] -= sub[x];
            }
        }
    }
}

} // namespace

void blurCoverage(QImage& mask, double sigma) {
    // Written as !(sigma >= 0.3) so that a NaN sigma is turned away as well.
    if (mask.isNull() || mask.format() != QImage::Format_Alpha8 || !(sigma >= 0.3)) {
        return;
    }
    // Holds the row pass; the column pass writes the final result back into the mask, using the
    // mask's stride for both images.
    QImage scratch(mask.size(), QImage::Format_Alpha8);
    if (scratch.isNull()) {
        return;
    }
    const int w = mask.width();
    const int h = mask.height();
    const qsizetype stride = mask.bytesPerLine();
    for (const int r : platform::gaussianBoxRadii(sigma)) {
        // A zero radius would copy the mask unchanged, so it is skipped.
        if (r <= 0) {
            continue;
        }
        boxRows(mask.constBits(), scratch.bits(), w, h, stride, r);
        boxColumns(scratch.constBits(), mask.bits(), w, h, stride, r);
    }
}

QImage shadeOf(const QImage& mask, double alpha) {
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    // Gives a null image for a mask of another format or when the output cannot be allocated.
    if (out.isNull() || mask.format() != QImage::Format_Alpha8) {
        return {};
    }
    // One multiplication per level, not per pixel.
    std::array<QRgb, 256> shades{};
    for (int level = 0; level < 256; ++level) {
        // With alpha 0.5, level 255 gives lround(127.5) = 128; the clamp keeps an alpha above 1
        // within 255.
        const int a = std::clamp(static_cast<int>(std::lround(level * alpha)), 0, 255);
        shades[static_cast<std::size_t>(level)] = qRgba(0, 0, 0, a);
    }
    for (int y = 0; y < mask.height(); ++y) {
        const std::uint8_t* in = mask.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            dst[x] = shades[in[x]];
        }
    }
    return out;
}

} // namespace desktop

#include "capture/scrolling/SettledFrames.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

// Rows at the bottom that are the same in both (of one size and format).
int sameRowsAtBottom(const QImage& a, const QImage& b) {
    const auto bytes = static_cast<std::size_t>(std::min(a.bytesPerLine(), b.bytesPerLine()));
    int rows = 0;
    for (int y = a.height() - 1; y >= 0; --y, ++rows) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) {
            break;
        }
    }
    return rows;
}

// Whether every row from `first` up to `end` is one colour.
bool plainRows(const QImage& image, int first, int end) {
    for (int y = first; y < end; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row, row + image.width(), [&](QRgb p) { return p == row[0]; })) {
            return false;
        }
    }
    return true;
}

// Whether a band ending at `end` repeats the band of its height right above
// it, the band not being one row over and over (an empty stretch of a page).
// Each height is first tried on two rows, the bottom one and the lowest one
// unlike it, so that a large empty stretch costs a row per height, not a band.
bool repeatsBandAbove(const QImage& image, int end) {
    const auto bytes = static_cast<std::size_t>(image.bytesPerLine());
    const auto same = [&](int a, int b, int count = 1) {
        for (int i = 0; i < count; ++i) {
            if (std::memcmp(image.constScanLine(a + i), image.constScanLine(b + i), bytes) != 0) {
                return false;
            }
        }
        return true;
    };
    int likeBottom = 1;
    while (likeBottom < end && same(end - 1, end - 1 - likeBottom)) {
        ++likeBottom;
    }
    const int unlike = end - 1 - likeBottom;
    for (int height = std::max(SettledFrames::smallestRepeat, likeBottom + 1); 2 * height <= end;
         ++height) {
        if (same(end - 1, end - 1 - height) && same(unlike, unlike - height) &&
            same(end - 2 * height, end - height, height)) {
            return true;
        }
    }
    return false;
}

} // namespace

QImage SettledFrames::next(const QImage& read) {
    const bool first = previous_.isNull();
    const bool settled = !first && read == previous_;
    previous_ = read;
    if (settled) {
        restless_ = 0;
        if (waitsForPaint(read)) {
            return {};
        }
        return handOn(read);
    }
    // The rows at the bottom changed, or everything did: a wait starts anew.
    held_ = 0;
    if (first || ++restless_ < restlessLimit) {
        return {};
    }
    return handOn(read);
}

bool SettledFrames::waitsForPaint(const QImage& read) {
    if (handed_.isNull() || handed_.size() != read.size() || handed_.format() != read.format() ||
        read.depth() != 32 || read == handed_) {
        return false;
    }
    const int still = sameRowsAtBottom(read, handed_);
    const bool stillRows = still > stillFooter_ &&
                           !plainRows(read, read.height() - still, read.height() - stillFooter_);
    if (!stillRows &&
        (repeatsAreContent_ || !repeatsBandAbove(read, read.height() - stillFooter_))) {
        return false;
    }
    if (++held_ < stillBottomLimit) {
        return true;
    }
    if (stillRows) {
        stillFooter_ = still;
    } else {
        repeatsAreContent_ = true;
    }
    return false;
}

QImage SettledFrames::handOn(const QImage& read) {
    held_ = 0;
    handed_ = read;
    return read;
}

} // namespace capture

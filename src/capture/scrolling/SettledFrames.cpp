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
    if (still <= stillFooter_ ||
        plainRows(read, read.height() - still, read.height() - stillFooter_)) {
        return false;
    }
    if (++held_ < stillBottomLimit) {
        return true;
    }
    stillFooter_ = still;
    return false;
}

QImage SettledFrames::handOn(const QImage& read) {
    held_ = 0;
    handed_ = read;
    return read;
}

} // namespace capture

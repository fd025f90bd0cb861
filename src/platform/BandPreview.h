#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace platform {

// A picture reduced by a whole factor, made from its rows as they come, top
// to bottom (a screen read a band at a time): each pixel is the rounded mean
// of a square of factor × factor pixels, or of the part of one that the
// picture covers at its right and bottom edges. Opaque RGB32 in and out.
class BandPreview {
public:
    // The largest factor that keeps the reduced picture at least `least` in
    // both directions, at most 16; 1 for a picture smaller than that.
    static int factorFor(QSize picture, QSize least);

    // factor: 1 to 16.
    BandPreview(QSize picture, int factor);

    // The next `count` rows of the picture, RGB32 (the top byte is
    // ignored), `stride` bytes apart.
    void addRows(const std::uint32_t* rows, int count, std::size_t stride);
    // The reduced picture once every row has come; null before, or when
    // memory ran out.
    QImage take();

private:
    void addRow(const std::uint32_t* row);
    void flush(int rowsSummed);

    QSize picture_;
    int factor_;
    QImage reduced_;
    std::vector<std::uint32_t> sums_; // per reduced pixel of the current row: R and B, G
    int nextRow_ = 0;
};

} // namespace platform

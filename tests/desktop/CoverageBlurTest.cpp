/*
 * Checks the two helpers for soft shadow masks: desktop::blurCoverage, which blurs an Alpha8
 * coverage mask in place, and desktop::shadeOf, which turns such a mask into a black premultiplied
 * image. The blur must keep the total coverage, spread it the same way along both axes, and treat
 * pixels beyond the edges as uncovered.
 */
#include "desktop/CoverageBlur.h"

#include <gtest/gtest.h>

namespace {

// Adds up one byte per pixel, which is the whole pixel in Format_Alpha8.
long total(const QImage& mask) {
    long sum = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            sum += mask.constScanLine(y)[x];
        }
    }
    return sum;
}

// The QRect's right and bottom are inclusive, so QRect(40, 40, 21, 21) fills columns and rows 40
// to 60, centred on 50 in a 101-pixel mask.
QImage squareMask(int size, QRect square) {
    QImage mask(size, size, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            mask.scanLine(y)[x] = 255;
        }
    }
    return mask;
}

TEST(CoverageBlur, KeepsTheAmountAndSpreadsItAlike) {
    QImage mask = squareMask(101, QRect(40, 40, 21, 21));
    const long before = total(mask);
    desktop::blurCoverage(mask, 4.0);
    // The blur may move coverage around but may change the total by at most 2%.
    EXPECT_NEAR(static_cast<double>(total(mask)), static_cast<double>(before), before * 0.02);
    EXPECT_EQ(mask.constScanLine(50)[50], 255);
    EXPECT_GT(mask.constScanLine(50)[36], 0);
    // Column 40 is the square's own edge, which gives coverage away to column 39 and beyond.
    EXPECT_LT(mask.constScanLine(50)[40], 200);
    EXPECT_EQ(mask.constScanLine(50)[10], 0);
    // Symmetric both ways.
    EXPECT_EQ(mask.constScanLine(50)[35], mask.constScanLine(35)[50]);
    EXPECT_EQ(mask.constScanLine(50)[35], mask.constScanLine(50)[65]);
}

// A shadow near the mask's edge fades into nothing beyond it: what lies
// past the edge counts as uncovered, never as more of the edge's coverage.
TEST(CoverageBlur, NothingLiesBeyondTheEdges) {
    QImage mask = squareMask(60, QRect(0, 0, 60, 60));
    desktop::blurCoverage(mask, 3.0);
    // Coverage that spreads past the edge is lost, so the fully covered corner drops below 100.
    EXPECT_LT(mask.constScanLine(0)[0], 100);
    EXPECT_LT(mask.constScanLine(30)[0], 160);
    EXPECT_EQ(mask.constScanLine(30)[30], 255);
}

TEST(CoverageBlur, ShadesBlackAtTheGivenAlpha) {
    QImage mask(3, 1, QImage::Format_Alpha8);
    mask.scanLine(0)[0] = 0;
    mask.scanLine(0)[1] = 128;
    mask.scanLine(0)[2] = 255;
    const QImage shade = desktop::shadeOf(mask, 0.5);
    ASSERT_EQ(QImage::Format_ARGB32_Premultiplied, shade.format());
    EXPECT_EQ(qRgba(0, 0, 0, 0), shade.pixel(0, 0));
    // Half alpha: 128 × 0.5 gives 64, and 255 × 0.5 gives 128 below.
    EXPECT_EQ(qRgba(0, 0, 0, 64), shade.pixel(1, 0));
    EXPECT_EQ(qRgba(0, 0, 0, 128), shade.pixel(2, 0));
}

} // namespace

// Where a new pin goes, how it zooms and where it comes back to, as sums on
// rectangles.
#include "delivery/PinGeometry.h"
#include "delivery/PinPicture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace pg = delivery::pinGeometry;

namespace {

void expectRect(const QRectF& expected, const QRectF& actual) {
    EXPECT_NEAR(expected.x(), actual.x(), 1e-9);
    EXPECT_NEAR(expected.y(), actual.y(), 1e-9);
    EXPECT_NEAR(expected.width(), actual.width(), 1e-9);
    EXPECT_NEAR(expected.height(), actual.height(), 1e-9);
}

} // namespace

TEST(PinGeometry, NewPinFrames) {
    struct Case {
        const char* name;
        QSize pixels;
        double scale;
        QRectF available;
        int openPins;
        QRectF expected;
    };
    const QRectF laptop(0, 0, 1440, 875);
    const Case cases[] = {
        // 2000 × 1000 points, held to 60 % of the width: s = 0.432.
        {"wide capture at scale 2", {4000, 2000}, 2, laptop, 0, {288, 221.5, 864, 432}},
        // Held by the height instead: s = 0.6 × 875 / 2000.
        {"tall capture", {500, 2000}, 1, laptop, 0, {654.375, 175, 131.25, 525}},
        {"small capture at its own size", {300, 200}, 1, laptop, 0, {570, 337.5, 300, 200}},
        {"small capture at scale 2, in points", {300, 200}, 2, laptop, 0, {645, 387.5, 150, 100}},
        {"second pin moves 24 right and down", {300, 200}, 1, laptop, 1, {594, 361.5, 300, 200}},
        {"six open: centred again", {300, 200}, 1, laptop, 6, {570, 337.5, 300, 200}},
        {"seven open: 24 again", {300, 200}, 1, laptop, 7, {594, 361.5, 300, 200}},
        // A second screen right of the first, below a 30-point panel.
        {"centred on the free area",
         {300, 200},
         1,
         {1920, 30, 1280, 994},
         0,
         {2410, 427, 300, 200}},
        {"one pixel", {1, 1}, 1, laptop, 0, {719.5, 437, 1, 1}},
        // Held by the width: s = 0.6 × 1440 / 12000 = 0.072.
        {"very long strip", {12000, 300}, 1, laptop, 0, {288, 426.7, 864, 21.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.expected,
                   pg::newPinFrame(pg::pointSize(c.pixels, c.scale), c.available, c.openPins));
    }
}

TEST(PinGeometry, KeptInsideMovesTheLeastAndKeepsTheSize) {
    struct Case {
        const char* name;
        QRectF frame;
        QRectF expected;
    };
    // The monitor that is left: 1920 × 1080 at the origin, a 30-point panel
    // at its top.
    const QRectF left(0, 30, 1920, 1050);
    const Case cases[] = {
        {"already inside stays", {100, 200, 300, 200}, {100, 200, 300, 200}},
        {"from a monitor to the right", {2700, 500, 300, 200}, {1620, 500, 300, 200}},
        {"straddling the right edge", {1860, 500, 300, 200}, {1620, 500, 300, 200}},
        {"from above and to the left", {-500, -300, 300, 200}, {0, 30, 300, 200}},
        {"below the bottom", {400, 1500, 300, 200}, {400, 880, 300, 200}},
        {"wider than the area: left edges meet", {2500, 100, 2400, 200}, {0, 100, 2400, 200}},
        {"taller than the area: top edges meet", {100, -40, 300, 1200}, {100, 30, 300, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.expected, pg::keptInside(c.frame, left));
    }
}

TEST(PinGeometry, AspectCountsAFlatImageAsOnePointHigh) {
    EXPECT_DOUBLE_EQ(2.0, pg::aspectOf({200, 100}));
    EXPECT_DOUBLE_EQ(30.0, pg::aspectOf({30, 0.5}));
    EXPECT_DOUBLE_EQ(1.0, pg::aspectOf(pg::pointSize({7, 7}, 0)));
}

// The least the window manager may resize a picture to: 40 points on its
// shorter side, the longer at its proportions, so that a window manager that
// holds the proportions after the minimum keeps both sides at 40 or more;
// never more than what shows, so that a resize never makes a pin grow first.
TEST(PinGeometry, MinimumResizeKeepsTheProportionsAndTheShorterSide) {
    struct Case {
        QSize pixels, shown;
        double scale;
        QSize minimum;
    };
    const Case cases[] = {
        {{1000, 600}, {1000, 600}, 1, {67, 40}},
        {{600, 1000}, {600, 1000}, 1, {40, 67}},
        {{1000, 600}, {2000, 1200}, 2, {134, 80}},
        {{300, 300}, {300, 300}, 1.5, {60, 60}},
        {{1, 1}, {40, 40}, 1, {40, 40}},
        // Zoomed out below it: no more than what shows.
        {{1000, 600}, {60, 36}, 1, {60, 36}},
        // A long strip shown thinner than 40 points.
        {{4000, 10}, {1152, 3}, 1, {1152, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pixels.width() << "x" << c.pixels.height() << " at " << c.scale);
        const QSize minimum = pg::minimumResize(c.pixels, c.shown, c.scale);
        EXPECT_EQ(c.minimum, minimum);
        EXPECT_LE(minimum.width(), c.shown.width());
        EXPECT_LE(minimum.height(), c.shown.height());
    }
}

TEST(PinGeometry, InputGivesZoomFactors) {
    struct Case {
        const char* name;
        double factor;
        double expected;
    };
    const Case cases[] = {
        {"30 wheel notches double", pg::wheelFactor({}, {0, 30 * 120}), 2.0},
        {"one notch up", pg::wheelFactor({}, {0, 120}), 1 + 1.0 / 30},
        {"three notches down", pg::wheelFactor({}, {0, -360}), 0.9},
        {"horizontal wheel does not zoom", pg::wheelFactor({}, {120, 0}), 1.0},
        {"touchpad pixels", pg::wheelFactor({0, 30}, {0, 15}), 1.1},
        {"touchpad pixels down", pg::wheelFactor({0, -60}, {0, -120}), 0.8},
        {"pinch out", pg::pinchFactor(0.1), 1.1},
        {"pinch in", pg::pinchFactor(-0.25), 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, c.factor, 1e-12);
    }
}

TEST(PinGeometry, ZoomKeepsCentreProportionsAndLimits) {
    struct Case {
        const char* name;
        QRectF frame;
        double factor;
        double aspect;
        QRectF expected;
    };
    const QRectF pin(400, 250, 200, 100); // centre (500, 300)
    const Case cases[] = {
        {"double", pin, 2.0, 2.0, {300, 200, 400, 200}},
        {"ten per cent wider", pin, 1.1, 2.0, {390, 245, 220, 110}},
        // No side below 40 points: as wide as the shorter side needs.
        {"shrinks to 40 high at most", pin, 0.01, 2.0, {460, 280, 80, 40}},
        {"a factor below zero is the smallest", pin, -0.5, 2.0, {460, 280, 80, 40}},
        // 40 × 5/3 = 66.7, made whole: 67 × 40.2.
        {"5:3 shrinks to whole points", {0, 0, 1000, 600}, 0.01, 5.0 / 3, {466.5, 279.9, 67, 40.2}},
        {"tall shrinks to 60 wide at most", pin, 0.01, 0.5, {470, 240, 60, 120}},
        {"square shrinks to 60 at most", pin, 0.01, 1.0, {470, 270, 60, 60}},
        // One already smaller, by its making, is brought up to it.
        {"a small one grows to the least",
         {485, 291, 30, 18},
         0.5,
         5.0 / 3,
         {466.5, 279.9, 67, 40.2}},
        // 40 points high would be 16000 wide: the widest it may be.
        {"a strip too long stops at 4000", pin, 0.01, 400, {-1500, 295, 4000, 10}},
        {"grows to 4000 at most", pin, 100, 2.0, {-1500, -700, 4000, 2000}},
        // The frame's own height does not count: width / aspect does.
        {"height from the aspect", {400, 250, 200, 101}, 1.5, 3.0, {350, 250.5, 300, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.expected, pg::zoomed(c.frame, c.factor, c.aspect));
    }
}

TEST(PinGeometry, ActualSizeAfterZoomIsTheImageAboutTheSameCentre) {
    const QRectF zoomedIn = pg::zoomed({400, 250, 200, 100}, 2.0, 2.0);
    expectRect({400, 250, 200, 100}, pg::actualSize(zoomedIn, {200, 100}, 2.0));
    // An image wider than the zoom's limit stops there.
    expectRect({-1500, 0, 4000, 600},
               pg::actualSize({400, 250, 200, 100}, {6000, 900}, 6000.0 / 900));
    // One smaller than a pin may be is shown at the least.
    expectRect({466.5, 279.9, 67, 40.2}, pg::actualSize({400, 240, 200, 120}, {50, 30}, 5.0 / 3));
}

// The picture a pin paints: one to one where its window is the capture's
// size rounded to whole points, scaled where it was zoomed.
TEST(PinPicture, AWindowRoundedToWholePointsShowsThePixelsOneToOne) {
    // Columns and rows in stripes one pixel wide: any stretch moves them.
    QImage capture(201, 101, QImage::Format_RGB32);
    for (int y = 0; y < capture.height(); ++y) {
        for (int x = 0; x < capture.width(); ++x) {
            capture.setPixel(x, y, qRgb(x % 2 ? 255 : 0, y % 2 ? 255 : 0, 128));
        }
    }
    // As a capture at two pixels a point comes.
    capture.setDevicePixelRatio(2);
    struct Case {
        const char* name;
        QSize window;
        double ratio;
    };
    const Case cases[] = {
        {"odd pixels at scale 2, rounded up", {202, 102}, 2},
        {"odd width only", {202, 101}, 2},
        {"rounded down", {200, 100}, 2},
        {"its own size", {201, 101}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = delivery::pinPicture(capture, c.window, c.ratio);
        ASSERT_EQ(c.window, picture.size());
        for (int y = 0; y < c.window.height(); ++y) {
            for (int x = 0; x < c.window.width(); ++x) {
                // What the window has more repeats the last column and row.
                const QPoint from(std::min(x, capture.width() - 1),
                                  std::min(y, capture.height() - 1));
                ASSERT_EQ(capture.pixel(from), picture.pixel(x, y)) << x << ", " << y;
            }
        }
    }
    // Zoomed, it is scaled as a whole.
    EXPECT_EQ(QSize(402, 202), delivery::pinPicture(capture, {402, 202}, 2).size());
}

/*
 * Checks takeSelectionPicture, which turns an area, whole-display or window pick into either a
 * SelectionPicture cut from the matching display snapshot or a CaptureError. The fixture has two
 * displays: one of 400 × 300 points at scale 1, and one of 200 × 150 points at scale 2 placed to
 * its right. Each pixel encodes its own position, so comparing one pixel of a result with the
 * snapshot shows where the cut was taken.
 */
#include "capture/selection/SelectionPictures.h"

#include <gtest/gtest.h>

namespace capture {
namespace {

// A display picture whose every pixel says where it is: red = x, green = y.
QImage positionImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        }
    }
    return image;
}

desktop::DisplaySnapshot snapshot(std::uint32_t id, QRectF frame, double scale) {
    // The picture is in device pixels, so the frame's points are multiplied by the scale: the
    // right display's 200 × 150 points become 400 × 300 pixels.
    QImage image = positionImage(qRound(frame.width() * scale), qRound(frame.height() * scale));
    image.setDevicePixelRatio(scale);
    return {nullptr, id, image, scale, frame};
}

class SelectionPicturesTest : public testing::Test {
protected:
    std::vector<desktop::DisplaySnapshot> snapshots{snapshot(1, QRectF(0, 0, 400, 300), 1.0),
                                                    snapshot(2, QRectF(400, 0, 200, 150), 2.0)};
    desktop::CaptureDisplay left = snapshots[0].display();
    desktop::CaptureDisplay right = snapshots[1].display();
    // Returns no picture for any id, so a window pick must fall back to the display snapshot or
    // fail.
    WindowPictureSource failing = [](std::uint32_t) { return std::nullopt; };
};

TEST_F(SelectionPicturesTest, AnAreaIsCutFromItsDisplaysPictureInPixels) {
    auto taken = takeSelectionPicture(SelectionPick::area(right, QRectF(10, 20, 30, 15.5)),
                                      snapshots, failing);
    ASSERT_TRUE(std::holds_alternative<SelectionPicture>(taken));
    const SelectionPicture& picture = std::get<SelectionPicture>(taken);
    // The area is in the display's own points: 30 × 15.5 at scale 2 gives 60 × 31 pixels, and its
    // origin (10, 20) lands on pixel (20, 40).
    EXPECT_EQ(picture.image.size(), QSize(60, 31));
    EXPECT_EQ(picture.scale, 2.0);
    EXPECT_FALSE(picture.isWindowAlone);
    EXPECT_EQ(picture.image.pixel(0, 0), snapshots[1].image.pixel(20, 40));
    // The last pixel lies 59 and 30 pixels on from (20, 40), at (79, 70).
    EXPECT_EQ(picture.image.pixel(59, 30), snapshots[1].image.pixel(79, 70));
}

TEST_F(SelectionPicturesTest, ADisplayIsItsWholePicture) {
    auto taken = takeSelectionPicture(SelectionPick::ofDisplay(left), snapshots, failing);
    ASSERT_TRUE(std::holds_alternative<SelectionPicture>(taken));
    EXPECT_EQ(std::get<SelectionPicture>(taken).image, snapshots[0].image);
}

TEST_F(SelectionPicturesTest, NothingOfTheAreaOnItsDisplayIsNoDisplays) {
    auto outside = takeSelectionPicture(SelectionPick::area(left, QRectF(500, 10, 20, 20)),
                                        snapshots, failing);
    // x = 500 lies past the left display's 400-point width, so no part of the area is on it.
    EXPECT_EQ(std::get<desktop::CaptureError>(outside), desktop::CaptureError::noDisplays);
    const desktop::CaptureDisplay unknown{nullptr, 99, 1.0, QRectF(0, 0, 100, 100)};
    auto gone = takeSelectionPicture(SelectionPick::ofDisplay(unknown), snapshots, failing);
    EXPECT_EQ(std::get<desktop::CaptureError>(gone), desktop::CaptureError::noDisplays);
}

// The window's own picture, alone or (where only the screen shows it, cut or
// covered) not, as its source says.
TEST_F(SelectionPicturesTest, AWindowIsTakenByItsIdAloneWhereItsSourceSaysSo) {
    const desktop::WindowInfo window{0x42, QRectF(50, 60, 100, 80), 1, {}, {}};
    for (const bool alone : {true, false}) {
        std::uint32_t asked = 0;
        const WindowPictureSource source = [&](std::uint32_t id) {
            asked = id;
            // Hands back the loop's flag, so the result's isWindowAlone shows whether the source's
            // own value was passed through.
            return SelectionPicture{QImage(100, 80, QImage::Format_RGB32), 1.0, alone};
        };
        auto taken = takeSelectionPicture(SelectionPick::ofWindow(window, left), snapshots, source);
        ASSERT_TRUE(std::holds_alternative<SelectionPicture>(taken));
        EXPECT_EQ(asked, 0x42u);
        EXPECT_EQ(std::get<SelectionPicture>(taken).isWindowAlone, alone);
    }
}

TEST_F(SelectionPicturesTest, AWindowWhosePictureFailsFallsBackToItsVisiblePart) {
    // Half of it hangs off the left display's bottom edge.
    const desktop::WindowInfo window{0x42, QRectF(50, 250, 100, 100), 1, {}, {}};
    auto taken = takeSelectionPicture(SelectionPick::ofWindow(window, left), snapshots, failing);
    ASSERT_TRUE(std::holds_alternative<SelectionPicture>(taken));
    const SelectionPicture& picture = std::get<SelectionPicture>(taken);
    EXPECT_FALSE(picture.isWindowAlone);
    // The window spans y 250 to 350 but the display ends at 300, so only its top 50 rows are cut,
    // at scale 1.
    EXPECT_EQ(picture.image.size(), QSize(100, 50));
    EXPECT_EQ(picture.image.pixel(0, 0), snapshots[0].image.pixel(50, 250));

    // On the second display, in its own points.
    const desktop::WindowInfo onRight{0x43, QRectF(450, 10, 20, 20), 1, {}, {}};
    taken = takeSelectionPicture(SelectionPick::ofWindow(onRight, right), snapshots, failing);
    // The window's frame is in global points: less the right display's x of 400 it starts at local
    // (50, 10), and 20 × 20 points at scale 2 give 40 × 40 pixels.
    EXPECT_EQ(std::get<SelectionPicture>(taken).image.size(), QSize(40, 40));
}

TEST_F(SelectionPicturesTest, AFailedWindowOffTheClickedDisplayIsNotFound) {
    const desktop::WindowInfo window{0x42, QRectF(450, 10, 20, 20), 1, {}, {}};
    // Its picture fails and its frame (x 450 to 470) lies wholly outside the left display's 0 to
    // 400, so nothing can be cut.
    auto taken = takeSelectionPicture(SelectionPick::ofWindow(window, left), snapshots, failing);
    EXPECT_EQ(std::get<desktop::CaptureError>(taken), desktop::CaptureError::windowNotFound);
}

} // namespace
} // namespace capture

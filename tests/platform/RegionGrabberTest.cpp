// Runs only on a real X server (the x11 rig).
#include "platform/RegionGrabber.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Every pixel of `image` is `colour`, opaque.
bool allOf(const QImage& image, QRgb colour) {
    if (image.isNull() || image.format() != QImage::Format_RGB32) {
        return false;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != colour) {
                return false;
            }
        }
    }
    return true;
}

class RegionGrabberOnX11 : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "needs an X server";
        }
        own_.reset(xcb_connect(nullptr, nullptr));
        ASSERT_EQ(xcb_connection_has_error(own_.get()), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(own_.get())).data->root;
        grabber_ = platform::RegionGrabber::open();
        ASSERT_TRUE(grabber_);
    }

    // The desktop (no window manager, nothing mapped) painted one colour.
    void paintRoot(QRgb colour) {
        const std::uint32_t pixel = colour & 0xffffff;
        xcb_change_window_attributes(own_.get(), root_, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(own_.get(), 0, root_, 0, 0, 0, 0);
        xcb_flush(own_.get());
    }

    // Grabs until the area shows `colour` (the server has painted it).
    QImage grabShowing(QRgb colour) {
        QElapsedTimer timer;
        timer.start();
        QImage image;
        while (timer.elapsed() < 5000) {
            image = grabber_->grab(area_);
            if (allOf(image, colour)) {
                return image;
            }
        }
        return {};
    }

    const QRect area_{32, 16, 320, 180};
    std::unique_ptr<xcb_connection_t, Disconnect> own_;
    xcb_window_t root_ = 0;
    std::unique_ptr<platform::RegionGrabber> grabber_;
};

// A frame the writer still holds is never written over by the grabs after it,
// whether its memory is free again or not, and every frame is opaque RGB32.
TEST_F(RegionGrabberOnX11, FramesKeepTheirPixelsWhileHeld) {
    const QRgb red = qRgb(200, 30, 40), blue = qRgb(20, 40, 210), green = qRgb(30, 180, 60);
    paintRoot(red);
    std::optional<QImage> first = grabShowing(red);
    ASSERT_FALSE(first->isNull());

    // Grabbed while the first is held.
    paintRoot(blue);
    const QImage second = grabShowing(blue);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(allOf(*first, red));

    // The first let go of: its memory may serve again, never the second's.
    first.reset();
    paintRoot(green);
    const QImage third = grabShowing(green);
    ASSERT_FALSE(third.isNull());
    EXPECT_TRUE(allOf(second, blue));

    // And while the third is held.
    paintRoot(red);
    const QImage fourth = grabShowing(red);
    ASSERT_FALSE(fourth.isNull());
    EXPECT_TRUE(allOf(second, blue));
    EXPECT_TRUE(allOf(third, green));
    EXPECT_TRUE(allOf(fourth, red));
}

} // namespace

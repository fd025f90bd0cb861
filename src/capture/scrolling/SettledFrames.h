#pragma once

#include <QImage>

namespace capture {

// Which of the screen's frames a scrolling capture may stitch.
//
// Without a compositing manager a program draws straight onto the screen, and
// many scroll by first moving what stays in view and then painting the rows
// that scrolled in. A frame read in between shows old rows where new ones
// belong, and the stitcher cannot tell them from content: it would keep them.
// So a frame is stitched only once the next read shows the same pixels, when
// the region has held still for one frame's time. Content that never holds
// still (an animation in the region) would otherwise give nothing at all:
// after `restlessLimit` reads in a row that each differ from the one before,
// every read is stitched as it comes until the region holds still again.
class SettledFrames {
public:
    static constexpr int restlessLimit = 20;

    // The frame to stitch after this read, or a null image while it waits.
    QImage next(const QImage& read);

private:
    QImage previous_;
    int restless_ = 0;
};

} // namespace capture

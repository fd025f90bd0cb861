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
//
// On a busy machine the paint may come later than two reads: then the rows
// at the bottom have stood still while those above them moved. Such a frame
// is held until those rows change; a band that stays so for
// `stillBottomLimit` reads (two seconds on a quiet machine, and longer on a
// busy one, where the reads come late too) is part of the page (a status
// bar) and no longer holds frames up. A band of rows that are each one colour
// is let through at once: painted, it would look the same.
//
// A busy program also takes several turns of the wheel at once, and the state
// between two of them, never read, leaves rows at the bottom that the last
// frame handed on did not show either. Such rows still tell themselves: moved
// content leaves the rows it uncovered as they were, the same as the rows it
// moved there, so the bottom band repeats the band right above it. A frame
// whose bottom (above a known footer) repeats so waits as well; a page whose
// own rows repeat so (a grid, a list of empty items) holds frames up only
// until `stillBottomLimit` reads once, and no longer.
class SettledFrames {
public:
    static constexpr int restlessLimit = 20;
    static constexpr int stillBottomLimit = 40;
    // The fewest rows a turn of the wheel is taken to move: smaller repeats
    // are a page's own pattern far more often than an unpainted band.
    static constexpr int smallestRepeat = 8;

    // The frame to stitch after this read, or a null image while it waits.
    QImage next(const QImage& read);

private:
    // Whether the rows at the bottom of `read` that stood still since the
    // last frame handed on hold it up.
    bool waitsForPaint(const QImage& read);
    QImage handOn(const QImage& read);

    QImage previous_;
    QImage handed_;
    int restless_ = 0;
    int held_ = 0;
    // Rows at the bottom found to stand still for good.
    int stillFooter_ = 0;
    // Whether the page was found to repeat its rows at the bottom itself.
    bool repeatsAreContent_ = false;
};

} // namespace capture

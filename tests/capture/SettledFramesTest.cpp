#include "capture/scrolling/SettledFrames.h"

#include "ScrollStitcherFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using capture::SettledFrames;

// A 4 × 4 read of one colour; reads with the same letter show the same pixels.
QImage read(char name) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(name, 255 - name, 7));
    return image;
}

// Which reads of a sequence are stitched: their letters, '-' where none.
std::string stitched(const std::string& reads) {
    SettledFrames frames;
    std::string out;
    for (const char name : reads) {
        const QImage frame = frames.next(read(name));
        if (frame.isNull()) {
            out += '-';
        } else {
            EXPECT_EQ(frame, read(name));
            out += name;
        }
    }
    return out;
}

TEST(SettledFramesTest, AFrameIsStitchedOnceTheNextReadShowsTheSame) {
    struct Case {
        const char* what;
        std::string reads;
        std::string stitched;
    };
    const std::vector<Case> cases = {
        {"the first read waits for the second", "aa", "-a"},
        {"a still region gives every read after the first", "aaaa", "-aaa"},
        // b is a window caught between moving its content and painting the
        // rows that scrolled in: it never shows twice, so it is never stitched.
        {"a read between two drawing steps is left out", "aabcc", "-a--c"},
        {"steps that follow each other closely wait for the last", "abcdd", "----d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stitched(c.reads), c.stitched) << c.what;
    }
}

TEST(SettledFramesTest, ContentThatNeverHoldsStillIsStitchedAsItComes) {
    // An animation in the region: after the limit every read is stitched,
    // until the region holds still again.
    std::string restless;
    for (int i = 0; i < SettledFrames::restlessLimit + 3; ++i) {
        restless += static_cast<char>('A' + i);
    }
    const std::string out = stitched(restless + "zzz");
    const std::string waiting(SettledFrames::restlessLimit, '-');
    EXPECT_EQ(out.substr(0, waiting.size() + 1), waiting + restless[waiting.size()]);
    EXPECT_EQ(out.substr(restless.size()), "zzz");

    // One read that repeats starts the count again.
    EXPECT_EQ(stitched("abcdefghiijklmnop").substr(9), "i-------");
}

// A view of 60 rows onto a page of noise at `offset`, over `footer` rows
// that stand still at the bottom; or, with `stale` rows, the view a program
// shows between moving its content up by that much and painting the rows
// that scrolled in: those still show what was there.
QImage view(const QImage& page, int offset, int footer = 0, int stale = 0) {
    QImage out = stitchtest::rows(page, offset, 60).convertToFormat(QImage::Format_RGB32);
    if (stale > 0) {
        const QImage before = stitchtest::rows(page, offset - stale, 60);
        for (int y = 60 - footer - stale; y < 60 - footer; ++y) {
            std::memcpy(out.scanLine(y), before.constScanLine(y), std::size_t(out.bytesPerLine()));
        }
    }
    const QImage bar = stitchtest::noise(out.width(), 60, 99);
    for (int y = 60 - footer; y < 60; ++y) {
        std::memcpy(out.scanLine(y), bar.constScanLine(y), std::size_t(out.bytesPerLine()));
    }
    return out;
}

// How many of the reads are handed on, and whether `unwanted` is among them.
struct Handed {
    int count = 0;
    bool unwanted = false;
};
Handed hand(SettledFrames& frames, const QImage& read, int times, const QImage& unwanted = {}) {
    Handed out;
    for (int i = 0; i < times; ++i) {
        const QImage frame = frames.next(read);
        out.count += !frame.isNull();
        out.unwanted = out.unwanted || (!frame.isNull() && frame == unwanted);
    }
    return out;
}

// On a busy machine the rows that scrolled in may be painted later than two
// reads: a frame whose bottom rows were left unpainted waits for them. They
// show what the last frame handed on showed there; or, when a busy program
// took two turns of the wheel at once, what the state between the two showed,
// a state never read.
TEST(SettledFramesTest, RowsLeftUnpaintedAtTheBottomAreWaitedFor) {
    struct Case {
        const char* what;
        int moved; // rows since the last frame handed on; 20 were left unpainted
    };
    const std::vector<Case> cases = {
        {"the last frame's rows", 20},
        {"the rows of a state never read", 40},
    };
    const QImage page = stitchtest::noise(40, 400, 3);
    for (const Case& c : cases) {
        SettledFrames frames;
        ASSERT_EQ(hand(frames, view(page, 0), 2).count, 1);
        const QImage unpainted = view(page, c.moved, 0, 20);
        EXPECT_EQ(hand(frames, unpainted, SettledFrames::stillBottomLimit - 1).count, 0) << c.what;
        EXPECT_EQ(hand(frames, view(page, c.moved), 2).count, 1) << c.what << ", painted";

        // The same under a status bar that never moves: the first frame that
        // moves waits for the bar's rows a while, then the bar is known.
        SettledFrames barred;
        ASSERT_EQ(hand(barred, view(page, 0, 8), 2).count, 1);
        const Handed first = hand(barred, view(page, 20, 8), SettledFrames::stillBottomLimit + 2);
        EXPECT_EQ(first.count, 2);
        EXPECT_EQ(hand(barred, view(page, 40, 8), 2).count, 1) << "the bar holds up nothing more";
        const QImage unpaintedAbove = view(page, 40 + c.moved, 8, 20);
        EXPECT_EQ(hand(barred, unpaintedAbove, 5).count, 0) << c.what << ", above the bar";
        EXPECT_EQ(hand(barred, view(page, 40 + c.moved, 8), 2).count, 1) << c.what;
    }
}

// A page whose own rows repeat (a grid, a list of empty items) looks like
// rows left unpainted: it holds frames up once, and then no more.
TEST(SettledFramesTest, APageThatRepeatsItsRowsHoldsFramesUpOnce) {
    QImage page = stitchtest::noise(40, 400, 6);
    for (int y = 50; y < 200; ++y) {
        std::memcpy(page.scanLine(y), page.constScanLine(40 + (y - 40) % 10),
                    std::size_t(page.bytesPerLine()));
    }
    SettledFrames frames;
    ASSERT_EQ(hand(frames, view(page, 0), 2).count, 1);
    EXPECT_EQ(hand(frames, view(page, 23), SettledFrames::stillBottomLimit + 2).count, 2);
    EXPECT_EQ(hand(frames, view(page, 37), 2).count, 1);
    EXPECT_EQ(hand(frames, view(page, 52), 2).count, 1);
}

TEST(SettledFramesTest, StillBottomRowsOfOneColourHoldNothingUp) {
    QImage page = stitchtest::noise(40, 400, 4);
    for (int y = 50; y < 120; ++y) {
        std::fill_n(reinterpret_cast<QRgb*>(page.scanLine(y)), page.width(), qRgb(255, 255, 255));
    }
    SettledFrames frames;
    ASSERT_EQ(hand(frames, view(page, 0), 2).count, 1);
    EXPECT_EQ(hand(frames, view(page, 20), 2).count, 1);
}

} // namespace

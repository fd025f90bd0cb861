#include "capture/scrolling/SettledFrames.h"

#include <gtest/gtest.h>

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

} // namespace

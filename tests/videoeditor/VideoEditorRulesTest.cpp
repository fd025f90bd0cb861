/*
 * Table-driven checks of the editor's pure rules: where the first window opens, how lengths and
 * handle times read, how the filmstrip is cut into pictures, which bar controls are live, and what
 * an export should produce. Each test feeds a table of cases to one free function of videoeditor
 * and passes the case's name or inputs to the failure message, so a failing row can be found. No
 * movie or window is needed, and picture() stands in for thumbnails of which only the size
 * matters.
 */
#include "videoeditor/VideoEditorRules.h"

#include "videoeditor/StripLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using videoeditor::ExportPlan;
using videoeditor::TrimRange;
using Format = app::Recording::Format;

// NaN and infinity stand for lengths the player has not reported; the cases below expect both to
// be treated as unknown rather than used as numbers.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A flat grey image of the given pixel size; the rules under test read only its dimensions.
QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

TEST(FirstContentRect, FitsTheThumbnailIntoTheVisibleFrame) {
    struct Case {
        const char* name;
        QRectF visible;
        QImage thumbnail;
        double scale;
        QRectF expected;
        // The last case passes a larger width to show that the need raises the result above 640.
        QSizeF least = QSizeF(640, 420); // what the window's controls need
    };
    // First case: 800 × 500 plus a 56-high bar gives 800 × 556, centred at ((1440 − 800) / 2, (875
    // − 556) / 2) = (320, 159.5). At scale 2 a 1200 × 750 thumbnail is 600 × 375 points, which
    // fits, so the width is raised to the 640 minimum and the height is 375 + 56 = 431. In the
    // last case the wider need gives 835, while a need of only 300 high leaves the height at 420.
    const Case cases[] = {
        {"no thumbnail: 800 × 500 and the bar, centred", QRectF(0, 0, 1440, 875), QImage(), 2,
         QRectF(320, 159.5, 800, 556)},
        {"on a frame that is not at the origin", QRectF(100, 30, 1600, 900), QImage(), 1,
         QRectF(500, 202, 800, 556)},
        // s = min(1, 1008 / 1200, 568.75 / 750): the height decides.
        {"a large thumbnail shrinks", QRectF(0, 0, 1440, 875), picture(1200, 750), 1,
         QRectF(0, 0, 1200 * 568.75 / 750, 568.75 + 56)},
        {"the thumbnail's points, not its pixels", QRectF(0, 0, 1440, 875), picture(1200, 750), 2,
         QRectF(0, 0, 640, 431)},
        {"a tiny recording still opens at the minimum", QRectF(0, 0, 1440, 875), picture(40, 30), 1,
         QRectF(400, 227.5, 640, 420)},
        {"a tiny screen gives the minimum too", QRectF(0, 0, 600, 400), QImage(), 1,
         QRectF(-20, -10, 640, 420)},
        {"controls that need more than the minimum", QRectF(0, 0, 1440, 875), picture(40, 30), 1,
         QRectF(302.5, 227.5, 835, 420), QSizeF(835, 300)},
    };
    // Only size and centre are compared, so the 0, 0 origins written for the shrinking cases are
    // never checked; the tiny-screen case shows the rect may overhang the visible frame on every
    // side.
    for (const Case& c : cases) {
        const QRectF rect = videoeditor::firstContentRect(c.visible, c.thumbnail, c.scale, c.least);
        EXPECT_NEAR(c.expected.width(), rect.width(), 0.01) << c.name;
        EXPECT_NEAR(c.expected.height(), rect.height(), 0.01) << c.name;
        // Always centred on the visible frame.
        EXPECT_NEAR(c.visible.center().x(), rect.center().x(), 0.01) << c.name;
        EXPECT_NEAR(c.visible.center().y(), rect.center().y(), 0.01) << c.name;
    }
    // Worked case with the default minimum: s = 568.75 / 750 ≈ 0.758, so 1200 × s = 910 wide and
    // 568.75 + 56 = 624.75 high.
    const QRectF worked =
        videoeditor::firstContentRect(QRectF(0, 0, 1440, 875), picture(1200, 750), 1);
    EXPECT_NEAR(910, worked.width(), 0.01);
    EXPECT_NEAR(624.75, worked.height(), 0.01);
}

TEST(TrimmedText, ShowsTheLengthAndWhetherItWasTrimmed) {
    struct Case {
        TrimRange range;
        double recording;
        const char* expected;
    };
    // The text is minutes and whole seconds of the range's length, truncated (13.96 reads 0:13,
    // 75.5 reads 1:15). The suffix appears only when that length differs from the recording's by
    // more than 0.05 s; a NaN start or length, or an infinite length, falls back to the
    // recording's own length (125 s reads 2:05).
    const Case cases[] = {
        {{0, 14}, 14, "0:14"},
        {{2, 12}, 14, "0:12 (trimmed)"},
        {{0, 12}, 14, "0:12 (trimmed)"},
        {{0, 13.96}, 14, "0:13"},          // within 0.05 s: no suffix
        {{0.04, 13.96}, 14, "0:13"},       // the text looks at the length alone
        {{0, 13.9}, 14, "0:13 (trimmed)"}, // beyond it
        {{0, 75.5}, 75.5, "1:15"},
        {{0, nan}, 14, "0:14"}, // the player does not know the length yet
        {{nan, 3}, 14, "0:14"},
        {{0, infinity}, 125, "2:05"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.expected), videoeditor::trimmedText(c.range, c.recording))
            << c.range.start << " + " << c.range.duration;
    }
}

TEST(HandleTimeText, IsTheLengthFormatToTheHundredth) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // Seconds are rounded to hundredths before being split into minutes, so 59.996 becomes 6000
    // hundredths and reads 1:00.00; minutes are not carried into hours (3725.25 reads 62:05.25),
    // and negative or NaN input gives zero.
    const Case cases[] = {
        {0, "0:00.00"},      {2, "0:02.00"},    {1.0 / 30, "0:00.03"},
        {2.999, "0:03.00"}, // rounded as a whole, not a second of "0:02.100"
        {59.996, "1:00.00"}, {75.5, "1:15.50"}, {3725.25, "62:05.25"},
        {-1, "0:00.00"},     {nan, "0:00.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.expected), videoeditor::handleTimeText(c.seconds))
            << c.seconds;
    }
}

TEST(StripSlots, FillTheStripWithPicturesOfTheMoviesShape) {
    struct Case {
        const char* name;
        QRectF strip;
        QSize movie;
        double duration;
        std::size_t count;
        double slotWidth;
    };
    // Slots are as tall as the strip and as wide as the movie's shape at that height, 40 × 1920 /
    // 1080 ≈ 71.11 in the first case, and enough are made to cover the strip: 380 / 71.11 ≈ 5.34
    // rounds up to 6. The very tall movie would give slots 0.1 wide, yet the expected width is 12,
    // ten of them across 120. A zero or NaN length, an empty picture size or a zero-width strip
    // gives no slots.
    const Case cases[] = {
        // 40 × 16 / 9 = 71.1 wide: 5 whole and one cut off by the edge.
        {"a 16:9 movie", QRectF(10, 4, 380, 40), QSize(1920, 1080), 6, 6, 40.0 * 16 / 9},
        {"exactly whole pictures", QRectF(0, 0, 160, 40), QSize(400, 400), 6, 4, 40},
        {"a tall movie", QRectF(0, 0, 100, 40), QSize(360, 640), 6, 5, 22.5},
        // A sliver of a movie still gets pictures one can tell apart.
        {"a very tall movie", QRectF(0, 0, 120, 40), QSize(10, 4000), 6, 10, 12},
        {"a strip narrower than one picture", QRectF(0, 0, 30, 40), QSize(1920, 1080), 6, 1,
         40.0 * 16 / 9},
        {"no length", QRectF(0, 0, 380, 40), QSize(1920, 1080), 0, 0, 0},
        {"a length not known", QRectF(0, 0, 380, 40), QSize(1920, 1080), nan, 0, 0},
        {"no picture size", QRectF(0, 0, 380, 40), QSize(), 6, 0, 0},
        {"no strip", QRectF(0, 0, 0, 40), QSize(1920, 1080), 6, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<videoeditor::StripSlot> slots =
            videoeditor::stripSlots(c.strip, c.movie, c.duration);
        ASSERT_EQ(c.count, slots.size()) << c.name;
        double left = c.strip.left();
        for (const videoeditor::StripSlot& slot : slots) {
            // Side by side, as tall as the strip, each showing the time under
            // its middle (within the strip).
            EXPECT_NEAR(left, slot.rect.left(), 1e-9) << c.name;
            EXPECT_NEAR(c.slotWidth, slot.rect.width(), 1e-9) << c.name;
            EXPECT_EQ(c.strip.top(), slot.rect.top()) << c.name;
            EXPECT_EQ(c.strip.height(), slot.rect.height()) << c.name;
            // A slot's time is its centre as a fraction of the strip times the length, with the
            // centre held to the strip's right edge: in the 16:9 case the last slot starts at
            // 365.56, its centre 401.1 lies past 390, so its time is exactly 6 s.
            const double middle = std::min(slot.rect.center().x(), c.strip.right());
            EXPECT_NEAR((middle - c.strip.left()) / c.strip.width() * c.duration, slot.time, 1e-9)
                << c.name;
            left = slot.rect.right();
        }
        if (!slots.empty()) {
            // The last slot reaches the edge but starts inside the strip, so at most one slot is
            // cut off and none lies wholly beyond it.
            EXPECT_GE(slots.back().rect.right(), c.strip.right() - 1e-9) << c.name;
            EXPECT_LT(slots.back().rect.left(), c.strip.right()) << c.name;
            EXPECT_LE(slots.back().time, c.duration) << c.name;
        }
    }
}

TEST(BarState, FollowsBusyAudioFormatAndLength) {
    struct Case {
        std::optional<QString> busy;
        bool hasAudio;
        Format format;
        bool lengthKnown;
        bool enabled, trim, removeAudio;
    };
    // Any busy text, even an empty one, disables the bar and shows the busy state; otherwise
    // trimming needs a known length, and removing sound needs both audio and the video format.
    const Case cases[] = {
        {std::nullopt, true, Format::video, true, true, true, true},
        {std::nullopt, false, Format::video, true, true, true, false}, // no sound
        {std::nullopt, true, Format::gif, true, true, true, false},    // GIF has no sound
        {std::nullopt, true, Format::video, false, true, false, true}, // length unknown
        {QStringLiteral("Exporting…"), true, Format::video, true, false, false, false},
        {QString(), true, Format::video, true, false, false, false}, // an empty text is busy too
    };
    for (const Case& c : cases) {
        const videoeditor::BarState state =
            videoeditor::barState(c.busy, c.hasAudio, c.format, c.lengthKnown);
        EXPECT_EQ(c.enabled, state.enabled);
        EXPECT_EQ(!c.enabled, state.showsBusy);
        EXPECT_EQ(c.trim, state.trimEnabled);
        EXPECT_EQ(c.removeAudio, state.removeAudioEnabled);
    }
}

TEST(ExportPlan, DecidesWhatToMake) {
    app::Recording recording;
    recording.duration = 14;
    recording.scale = 2;
    recording.thumbnail = picture(1200, 674);
    using Kind = ExportPlan::Kind;
    struct Case {
        const char* name;
        TrimRange range;
        Format format;
        bool removeAudio;
        Kind kind;
        bool hasRange;
    };
    // The plan is the source itself only for video that keeps its sound over a whole range: start
    // exactly 0 and length within 0.05 s of 14, or a range with NaN in it. A start of 0.01 already
    // counts as trimmed. Removing sound turns a whole range into a video plan with no range. A GIF
    // plan carries its range even when the range is whole, and drops it only when the range is not
    // known.
    const Case cases[] = {
        {"untrimmed video with sound: the recording itself",
         {0, 14},
         Format::video,
         false,
         Kind::source,
         false},
        {"within 0.05 s at the end still counts as untrimmed",
         {0, 13.96},
         Format::video,
         false,
         Kind::source,
         false},
        {"untrimmed without sound: the whole length again",
         {0, 14},
         Format::video,
         true,
         Kind::video,
         false},
        {"a range starting after 0 is exported",
         {0.01, 13.99},
         Format::video,
         false,
         Kind::video,
         true},
        {"a trimmed range", {2, 10}, Format::video, false, Kind::video, true},
        {"a range the player does not know is the whole recording",
         {0, nan},
         Format::video,
         false,
         Kind::source,
         false},
        {"…with its start unknown as well", {nan, nan}, Format::video, false, Kind::source, false},
        {"…and without sound the whole recording is exported",
         {nan, 5},
         Format::video,
         true,
         Kind::video,
         false},
        {"a GIF is always made", {0, 14}, Format::gif, false, Kind::gif, true},
        {"a GIF of a range", {2, 10}, Format::gif, true, Kind::gif, true},
        {"a GIF of a range not known is of the whole recording",
         {0, infinity},
         Format::gif,
         false,
         Kind::gif,
         false},
    };
    for (const Case& c : cases) {
        // The thumbnail is 1200 pixels at scale 2, so 600 points; with a cap of 800 the GIF width
        // limit is min(600, 800) = 600, and the 10 passed here must come back as gifFPS.
        const ExportPlan plan =
            videoeditor::planExport(c.range, recording, c.format, c.removeAudio, 10, 800);
        EXPECT_EQ(c.kind, plan.kind) << c.name;
        EXPECT_EQ(c.hasRange, plan.range.has_value()) << c.name;
        if (plan.range) {
            EXPECT_EQ(c.range.start, plan.range->start) << c.name;
            EXPECT_EQ(c.range.duration, plan.range->duration) << c.name;
        }
        // removeAudio is compared only for video plans; source and GIF plans are not checked for
        // it.
        if (c.kind == Kind::video) {
            EXPECT_EQ(c.removeAudio, plan.removeAudio) << c.name;
        }
        if (c.kind == Kind::gif) {
            EXPECT_EQ(10, plan.gifFPS) << c.name;
            EXPECT_EQ(600, plan.gifMaxWidth) << c.name;
        }
    }
}

TEST(ExportPlan, GifWidthLimitAndPosterTime) {
    app::Recording recording;
    // Without a thumbnail the given cap comes back unchanged.
    EXPECT_EQ(1000, videoeditor::gifWidthLimit(recording, 1000)); // no thumbnail
    EXPECT_EQ(700, videoeditor::gifWidthLimit(recording, 700));
    recording.thumbnail = picture(1200, 600);
    recording.scale = 2;
    // With a thumbnail the limit is the smaller of its width in points, 1200 / 2 = 600, and the
    // cap.
    EXPECT_EQ(600, videoeditor::gifWidthLimit(recording, 800));
    EXPECT_EQ(500, videoeditor::gifWidthLimit(recording, 500));

    // Each pair is a length and its expected poster time: 0.1 s, but no more than half the length
    // (a 0.1 s movie gives 0.05), and 0 for zero, negative or NaN lengths.
    const std::pair<double, double> posters[] = {{10, 0.1}, {0.2, 0.1}, {0.1, 0.05},
                                                 {0, 0},    {-1, 0},    {nan, 0}};
    for (const auto& [duration, at] : posters) {
        EXPECT_DOUBLE_EQ(at, videoeditor::posterTime(duration)) << duration;
    }
}

} // namespace

/*
 * Tests the preparation of a picture before it is read: greyscale conversion, an enlargement
 * factor chosen from the typical height of the ink, and the rows at which a tall picture is cut
 * into bands for reading in parts. prepare yields a TextRecognitionImage whose grey copy keeps the
 * input size and whose forText copy is grey scaled by factor. typicalInkHeight measures a grey
 * picture, enlargement turns that height into a factor, and bandCuts picks cut rows that hold no
 * ink, falling back to the whole picture when no blank rows exist.
 */
#include "capture/text/TextRecognitionImage.h"

#include "TextRecognitionFixtures.h"

#include <gtest/gtest.h>

using capture::TextRecognitionImage;

namespace {

// Heights 5 to 7 double, 8 to 12 enlarge by 1.5, and 13 or more, like a height of 0, stay at 1.
TEST(TextRecognitionImageTest, EnlargesOnlyTextTooSmallToReadReliably) {
    const std::vector<std::pair<int, qreal>> cases{{0, 1.0},  {5, 2.0},  {7, 2.0},  {8, 1.5},
                                                   {12, 1.5}, {13, 1.0}, {26, 1.0}, {90, 1.0}};
    for (const auto& [height, factor] : cases) {
        EXPECT_EQ(TextRecognitionImage::enlargement(height), factor) << height;
    }
}

TEST(TextRecognitionImageTest, SmallScreenTextIsEnlargedAndScaledTextIsNot) {
    const QStringList lines{"Small print on a screen", "of one pixel per point"};
    // Nine-point text at one pixel per point is small enough for 1.5. forText's width is then
    // grey's width × 1.5, rounded.
    const TextRecognitionImage small =
        TextRecognitionImage::prepare(textfixtures::renderLines(lines, 1, 9));
    EXPECT_EQ(small.grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(small.factor, 1.5);
    EXPECT_EQ(small.forText.width(), qRound(small.grey.width() * 1.5));

    // The same text at two pixels per point is tall enough to stay at factor 1, so forText keeps
    // grey's size.
    const TextRecognitionImage sharp =
        TextRecognitionImage::prepare(textfixtures::renderLines(lines, 2, 9));
    EXPECT_EQ(sharp.factor, 1.0);
    EXPECT_EQ(sharp.forText.size(), sharp.grey.size());
}

TEST(TextRecognitionImageTest, TransparentPartsReadAsWhite) {
    QImage clear(20, 10, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // Transparency is flattened onto white, so a fully clear picture has no ink and a typical ink
    // height of 0.
    const TextRecognitionImage prepared = TextRecognitionImage::prepare(clear);
    EXPECT_EQ(prepared.grey.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(TextRecognitionImage::typicalInkHeight(prepared.grey), 0);
}

TEST(TextRecognitionImageTest, BandsAreCutBetweenLinesOnly) {
    QStringList lines;
    for (int i = 0; i < 40; ++i) {
        // Descenders and accented capitals reach close to the neighbouring lines, narrowing the
        // blank gaps a cut must fall in.
        lines.append(QStringLiteral("Line %1 of a long page with gjpqy descenders and ÉÀ").arg(i));
    }
    const QImage grey =
        textfixtures::renderLines(lines, 1).convertToFormat(QImage::Format_Grayscale8);
    // Four bands need five cuts: 0, three inner cuts in blank gaps near each quarter of the
    // height, and the height itself. One band gives only the two ends.
    const QList<int> cuts = TextRecognitionImage::bandCuts(grey, 4);
    ASSERT_EQ(cuts.size(), 5);
    EXPECT_EQ(cuts.front(), 0);
    EXPECT_EQ(cuts.back(), grey.height());
    for (qsizetype i = 1; i + 1 < cuts.size(); ++i) {
        EXPECT_GT(cuts[i], cuts[i - 1]);
        // Within a quarter band of the even cut.
        EXPECT_NEAR(cuts[i], grey.height() * i / 4, grey.height() / 8);
        // The cut row and its neighbours hold no ink.
        for (int y = cuts[i] - 1; y <= cuts[i] + 1; ++y) {
            const uchar* row = grey.constScanLine(y);
            EXPECT_EQ(*std::min_element(row, row + grey.width()), 255) << "row " << y;
        }
    }
    EXPECT_EQ(TextRecognitionImage::bandCuts(grey, 1), (QList<int>{0, grey.height()}));
}

TEST(TextRecognitionImageTest, APictureWithoutBlankRowsStaysWhole) {
    QImage gradient(300, 400, QImage::Format_Grayscale8);
    for (int y = 0; y < gradient.height(); ++y) {
        uchar* row = gradient.scanLine(y);
        for (int x = 0; x < gradient.width(); ++x) {
            // Column 0 is black on every row, so no row is blank and no inner cut can be made.
            row[x] = static_cast<uchar>(x * 255 / gradient.width());
        }
    }
    EXPECT_EQ(TextRecognitionImage::bandCuts(gradient, 4), (QList<int>{0, 400}));
}

} // namespace

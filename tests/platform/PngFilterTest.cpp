/*
 * Tests that RowFilter picks and writes the same filtered bytes as a plain, byte-by-byte
 * reference. plainFilter computes each filter's residuals from the row, the row above and the
 * bytes per pixel. plainChoice applies the adaptive rule over those residuals, and makeRow builds
 * seeded rows of four kinds. Each test compares RowFilter's output buffer with the reference: the
 * filter's number in byte 0, then the residuals.
 */
#include "platform/PngFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using platform::png::Filter;
using platform::png::RowFilter;

namespace {

using Row = std::vector<std::uint8_t>;

// The file format's filters, byte by byte, as a decoder undoes them.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // Ties favour a, then b. Example: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c is
    // returned.
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

Row plainFilter(Filter filter, const Row& row, const Row& above, int bpp) {
    Row out(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The first bpp bytes have no left neighbour, so a and c count as zero there.
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
        case Filter::none:
            predicted = 0;
            break;
        case Filter::sub:
            predicted = a;
            break;
        case Filter::up:
            predicted = b;
            break;
        case Filter::average:
            // The sum is taken in int, so it cannot wrap before halving: a=255, b=254 predicts
            // 254.
            predicted = (a + b) / 2;
            break;
        case Filter::paeth:
            predicted = paeth(a, b, c);
            break;
        }
        // The cast wraps the difference modulo 256: row byte 3 with prediction 10 gives 249.
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
    return out;
}

// The adaptive rule: the least sum of residuals read as signed bytes, each
// counted up to 24; ties go to the filter numbered lower.
Filter plainChoice(const Row& row, const Row& above, int bpp) {
    Filter best = Filter::none;
    // -1 marks "nothing weighed yet". The strict comparison below keeps the earlier,
    // lower-numbered filter when costs are equal.
    long bestCost = -1;
    for (int f = 0; f < 5; ++f) {
        const auto filter = static_cast<Filter>(f);
        long cost = 0;
        for (const std::uint8_t byte : plainFilter(filter, row, above, bpp)) {
            // Reading the byte as signed makes 250 cost 6, not 250. 128 reads as -128 and is
            // capped to 24.
            cost += std::min(std::abs(static_cast<int>(static_cast<std::int8_t>(byte))), 24);
        }
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = filter;
        }
    }
    return best;
}

enum class Content { noise, gradient, extremes, nearlyFlat };

Row makeRow(Content content, std::size_t size, std::mt19937& random) {
    Row row(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch (content) {
        case Content::noise:
            row[i] = static_cast<std::uint8_t>(random());
            break;
        case Content::gradient:
            // i * 3 wraps past 255, so long rows climb the range repeatedly, with up to 2 of
            // jitter.
            row[i] = static_cast<std::uint8_t>(i * 3 + random() % 3);
            break;
        // Bytes at both ends of the range: Paeth's distances there need more
        // than 8 bits.
        case Content::extremes:
            // Each byte is drawn from either 0..7 or 248..255 with even chance.
            row[i] = static_cast<std::uint8_t>(random() % 2 ? random() % 8 : 248 + random() % 8);
            break;
        case Content::nearlyFlat:
            row[i] = static_cast<std::uint8_t>(120 + random() % 20);
            break;
        }
    }
    return row;
}

struct Shape {
    int bpp;
    std::size_t pixels;
};

} // namespace

// Every width around the 32-byte steps, every kind of content, with and
// without a row above: the filter picked is the one the plain rule picks, and
// its bytes are the plain filter's.
TEST(RowFilter, PicksAndWritesWhatThePlainRuleDoes) {
    const Shape shapes[] = {{3, 1},  {4, 1},  {3, 10}, {4, 8},   {3, 11},  {3, 21},
                            {4, 16}, {3, 43}, {4, 33}, {3, 100}, {4, 257}, {3, 1280}};
    const Content contents[] = {Content::noise, Content::gradient, Content::extremes,
                                Content::nearlyFlat};
    std::mt19937 random(11);
    int picked[5] = {};
    for (const Shape& shape : shapes) {
        // Sizes are in bytes: {3, 1280} gives 3840.
        const std::size_t size = shape.pixels * static_cast<std::size_t>(shape.bpp);
        // One RowFilter serves every content and round of a shape. Each result is still checked
        // against the reference, which keeps no state between rows.
        RowFilter filter(size, shape.bpp);
        for (const Content content : contents) {
            for (int round = 0; round < 20; ++round) {
                const Row row = makeRow(content, size, random);
                // Rounds 0, 5, 10 and 15 pass no row above. The reference then uses an all-zero
                // row, so filterAdaptive must treat nullptr the same way.
                const bool first = round % 5 == 0;
                const Row above = first ? Row(size, 0) : makeRow(content, size, random);
                // One leading byte for the filter's number, then one residual per input byte.
                Row out(1 + size);
                filter.filterAdaptive(row.data(), first ? nullptr : above.data(), out.data());
                const Filter expected = plainChoice(row, above, shape.bpp);
                const std::string where = "bpp " + std::to_string(shape.bpp) + ", " +
                                          std::to_string(shape.pixels) + " pixels, content " +
                                          std::to_string(static_cast<int>(content)) + ", round " +
                                          std::to_string(round);
                ASSERT_EQ(out[0], static_cast<std::uint8_t>(expected)) << where;
                ASSERT_EQ(Row(out.begin() + 1, out.end()),
                          plainFilter(expected, row, above, shape.bpp))
                    << where;
                // Counted from the reference's choice, which the asserts above have shown equals
                // RowFilter's.
                ++picked[static_cast<int>(expected)];
            }
        }
    }
    // The rows are varied enough that each filter's weighing was put to the test.
    for (int f = 0; f < 5; ++f) {
        EXPECT_GT(picked[f], 0) << "filter " << f << " never picked";
    }
}

TEST(RowFilter, FixedFiltersWriteThePlainFiltersBytes) {
    std::mt19937 random(5);
    // Shape{3, 2} is six bytes, just two pixels, so most bytes sit within bpp of the row start.
    for (const Shape shape : {Shape{3, 45}, Shape{4, 40}, Shape{3, 2}}) {
        const std::size_t size = shape.pixels * static_cast<std::size_t>(shape.bpp);
        RowFilter filter(size, shape.bpp);
        const Row row = makeRow(Content::extremes, size, random);
        const Row above = makeRow(Content::noise, size, random);
        for (int f = 0; f < 5; ++f) {
            const auto fixed = static_cast<Filter>(f);
            Row out(1 + size);
            filter.filterWith(fixed, row.data(), above.data(), out.data());
            // The type byte is the filter's enumerator value, 0 to 4.
            EXPECT_EQ(out[0], f);
            EXPECT_EQ(Row(out.begin() + 1, out.end()), plainFilter(fixed, row, above, shape.bpp))
                << "filter " << f << ", bpp " << shape.bpp;
        }
    }
}

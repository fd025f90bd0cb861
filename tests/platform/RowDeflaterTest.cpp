#include "platform/RowDeflater.h"
#include "platform/HuffmanCode.h"
#include "platform/PageFill.h"
#include "platform/RowMatcher.h"
#include "support/RawDeflate.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace platform::deflate;
using platform::PageRoom;

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::inflateRaw;
using testsupport::randomBytes;

// The data cut into pieces compressed one by one, as the PNG writer does
// with its strips, and joined; each piece is given up to `history` bytes
// before it. Each piece is copied into a buffer of its own size with its
// history, so that the sanitizer catches any read outside them.
Bytes deflatePieces(const Bytes& data, std::size_t rowStride, std::size_t pieces,
                    std::size_t history = 0) {
    Bytes joined;
    const std::size_t step = (data.size() + pieces - 1) / std::max<std::size_t>(pieces, 1);
    std::size_t begin = 0;
    do {
        const std::size_t end = std::min(data.size(), begin + std::max<std::size_t>(step, 1));
        const std::size_t before = std::min(begin, history);
        const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(begin - before),
                          data.begin() + static_cast<std::ptrdiff_t>(end));
        Bytes out(RowDeflater::bound(end - begin));
        const std::size_t written = RowDeflater(rowStride).deflate(
            piece.data(), before, end - begin, end == data.size(), out.data());
        EXPECT_LE(written, out.size());
        joined.insert(joined.end(), out.begin(),
                      out.begin() + static_cast<std::ptrdiff_t>(written));
        begin = end;
    } while (begin < data.size());
    return joined;
}

// Small residuals as a filtered photograph leaves them, runs as flat areas
// do, and words repeated at random distances as text does.
Bytes screenLike(std::size_t size, std::size_t rowStride, quint32 seed) {
    Bytes bytes(size);
    QRandomGenerator random(seed);
    const Bytes word = randomBytes(23, seed + 1);
    for (std::size_t i = 0; i < size;) {
        const auto kind = random.bounded(4);
        const std::size_t n = std::min<std::size_t>(size - i, 1 + random.bounded(300));
        for (std::size_t k = 0; k < n; ++k, ++i) {
            switch (kind) {
            case 0:
                bytes[i] = static_cast<std::uint8_t>(random.bounded(9) - 4);
                break;
            case 1:
                bytes[i] = 0;
                break;
            case 2:
                bytes[i] = word[k % word.size()];
                break;
            default:
                bytes[i] = i >= rowStride ? bytes[i - rowStride] : 7;
            }
        }
    }
    return bytes;
}

// Noise, then its first `tail` bytes again at the very end: the last match
// is found within a few bytes of the end.
Bytes endingInRepeat(std::size_t tail) {
    Bytes bytes = randomBytes(64, 11);
    bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(tail));
    return bytes;
}

// Half a block of small residuals (9 values), then half of a wholly other
// alphabet (64 values): coded apart, each half costs about 3.2 and 6 bits a
// byte; coded with one table, about 4.2 and 7.
constexpr std::size_t halfBlock = 96 * 1024;
Bytes unlikeHalves() {
    Bytes bytes = randomBytes(2 * halfBlock, 15);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = i < halfBlock ? static_cast<std::uint8_t>(bytes[i] % 9 - 4)
                                 : static_cast<std::uint8_t>(100 + bytes[i] % 64);
    }
    return bytes;
}

} // namespace

TEST(HuffmanCode, GivesCompleteCodesWithinTheLengthLimit) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> frequencies;
        int maxLength;
    };
    std::vector<std::uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i) {
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2]; // a code 39 bits deep unlimited
    }
    std::vector<std::uint32_t> sparse(286, 0);
    sparse[3] = 5;
    sparse[285] = 1;
    const Case cases[] = {
        {"uniform", std::vector<std::uint32_t>(256, 10), 15},
        {"fibonacci, limited to 15", fibonacci, 15},
        {"fibonacci, limited to 7",
         std::vector<std::uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
        {"two used of many", sparse, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.frequencies.size());
        std::vector<std::uint8_t> lengths(c.frequencies.size());
        buildCodeLengths(c.frequencies.data(), count, c.maxLength, lengths.data());
        double kraft = 0;
        for (int s = 0; s < count; ++s) {
            EXPECT_EQ(c.frequencies[static_cast<std::size_t>(s)] > 0,
                      lengths[static_cast<std::size_t>(s)] > 0);
            EXPECT_LE(lengths[static_cast<std::size_t>(s)], c.maxLength);
            if (lengths[static_cast<std::size_t>(s)] > 0) {
                kraft += 1.0 / (1 << lengths[static_cast<std::size_t>(s)]);
            }
        }
        EXPECT_DOUBLE_EQ(1.0, kraft);
    }
}

TEST(HuffmanCode, CompletesACodeOfOneSymbolOrNone) {
    for (const int used : {-1, 0, 5}) {
        std::vector<std::uint32_t> frequencies(30, 0);
        if (used >= 0) {
            frequencies[static_cast<std::size_t>(used)] = 9;
        }
        std::vector<std::uint8_t> lengths(30);
        buildCodeLengths(frequencies.data(), 30, 15, lengths.data());
        EXPECT_EQ(2, std::count(lengths.begin(), lengths.end(), 1)) << used;
        EXPECT_EQ(28, std::count(lengths.begin(), lengths.end(), 0)) << used;
    }
}

TEST(RowDeflater, InflatesBackToTheDataWhenStripsAreJoined) {
    struct Case {
        const char* name;
        Bytes data;
        std::size_t rowStride;
        std::size_t pieces;
        std::size_t history = 0;
    };
    const Case cases[] = {
        {"empty", {}, 4, 1},
        {"one byte", {42}, 4, 1},
        {"one byte of four pieces", {1, 2, 3}, 4, 3},
        {"five equal bytes", Bytes(5, 9), 4, 1},
        {"zeros past the longest match", Bytes(300'000, 0), 11'521, 3},
        {"noise, stored", randomBytes(200'000, 1), 3001, 2},
        {"screen-like, blocks of several tables", screenLike(400'000, 7681, 2), 7681, 1},
        {"screen-like, many strips", screenLike(200'000, 901, 3), 901, 9},
        {"rows beyond the window", screenLike(150'000, 40'001, 4), 40'001, 2},
        {"rows of one byte", screenLike(3000, 1, 5), 1, 2},
        {"a 5-byte repeat at the end", endingInRepeat(5), 1000, 1},
        {"a 7-byte repeat at the end", endingInRepeat(7), 1000, 1},
        {"a 9-byte repeat at the end", endingInRepeat(9), 1000, 1},
        // The hash table keeps positions modulo 2^24.
        {"a strip beyond 16 MiB", screenLike(17'000'000, 3841, 8), 3841, 1},
        {"strips with the window before them", screenLike(300'000, 7681, 11), 7681, 7, 32768},
        {"strips with a row before them", screenLike(100'000, 901, 12), 901, 9, 901},
        {"history longer than the window", screenLike(200'000, 5001, 13), 5001, 3, 60'000},
        {"strips of one byte with history", screenLike(50, 4, 14), 4, 50, 10},
        {"a block of two unlike halves", unlikeHalves(), 7681, 1},
        {"blocks of unlike halves, with history", unlikeHalves(), 7681, 3, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes joined = deflatePieces(c.data, c.rowStride, c.pieces, c.history);
        const auto inflated = inflateRaw(joined, c.data.size());
        ASSERT_TRUE(inflated.has_value());
        EXPECT_TRUE(*inflated == c.data);
    }
}

TEST(RowDeflater, WritesTheSameStreamOverItsRows) {
    // Coded over the rows, the stream must come out as it does beside them:
    // at the rows' start where it fits there; all of it in the spill where
    // it does not (a block of noise early on would reach the rows the next
    // block copies from, and a stream of a few bytes is longer than they). The rows are each in a
    // buffer of their own size, so that the sanitizer catches a write past them.
    Bytes noiseThenScreen = randomBytes(250'000, 21);
    const Bytes screen = screenLike(400'000, 7681, 22);
    noiseThenScreen.insert(noiseThenScreen.end(), screen.begin(), screen.end());
    Bytes screenThenNoise = screen;
    const Bytes noise = randomBytes(300'000, 23);
    screenThenNoise.insert(screenThenNoise.end(), noise.begin(), noise.end());
    struct Case {
        const char* name;
        Bytes data;
        std::size_t history;
        bool final;
        bool spills;
    };
    const Case cases[] = {
        {"empty", {}, 0, true, true},
        {"one byte, not the last strip", {42}, 0, false, true},
        {"screen-like, the last strip", screenLike(900'000, 7681, 20), 0, true, false},
        {"screen-like with the window before it", screenLike(900'000, 7681, 24), 32768, false,
         false},
        {"noise", randomBytes(600'000, 25), 0, false, true},
        {"noise in the room screen-like blocks left", screenThenNoise, 32768, true, false},
        {"noise, then screen-like blocks", noiseThenScreen, 0, false, true},
    };
    RowDeflater beside(7681);
    const PageRoom room(RowDeflater::roomBytes());
    RowDeflater over(7681, room.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = c.data.size() - std::min(c.data.size(), c.history);
        Bytes expected(RowDeflater::bound(size));
        expected.resize(beside.deflate(c.data.data(), c.history, size, c.final, expected.data()));
        Bytes rows = c.data;
        Bytes spill;
        const std::span<const std::uint8_t> coded =
            over.deflateOver(rows.data(), c.history, size, c.final, spill);
        EXPECT_TRUE(Bytes(coded.begin(), coded.end()) == expected);
        EXPECT_EQ(c.spills, !coded.empty() && coded.data() == spill.data());
    }
}

TEST(RowDeflater, RandomisedDataInflatesBack) {
    QRandomGenerator random(2024);
    for (int round = 0; round < 40; ++round) {
        const std::size_t stride = 1 + random.bounded(5000);
        const std::size_t size = random.bounded(60'000);
        const auto seed = static_cast<quint32>(round);
        const Bytes data =
            round % 3 == 0 ? randomBytes(size, seed) : screenLike(size, stride, seed);
        const auto inflated =
            inflateRaw(deflatePieces(data, stride, 1 + random.bounded(4), random.bounded(40'000)),
                       data.size());
        ASSERT_TRUE(inflated.has_value()) << "round " << round;
        ASSERT_TRUE(*inflated == data) << "round " << round;
    }
}

TEST(RowDeflater, CodesEachStripAsANewDeflaterWouldWhenUsedAgain) {
    // Both strips have the bytes aa aa aa aa bb at 2000, and the first
    // remembers them there. In the second they end a run of aa, inside which
    // nothing is remembered, and come again at 3000 followed by the byte
    // that follows them at 2000: a deflater still remembering the first
    // strip would find a match there that a new one cannot.
    const auto lowNoise = [](std::size_t size, quint32 seed) {
        Bytes bytes = randomBytes(size, seed);
        for (std::uint8_t& b : bytes) {
            b &= 0x0f; // coded with Huffman tables, not stored
        }
        return bytes;
    };
    constexpr std::size_t at = 2000;
    Bytes first = lowNoise(at + 10, 31);
    std::fill_n(first.begin() + at, 4, std::uint8_t{0xaa});
    first[at + 4] = 0xbb;
    first[at - 1] = first[at + 5] = 0x11;
    Bytes second = lowNoise(at + 1100, 32);
    std::fill_n(second.begin() + at - 3, 7, std::uint8_t{0xaa});
    std::fill_n(second.begin() + at + 1000, 4, std::uint8_t{0xaa});
    second[at + 4] = second[at + 1004] = 0xbb;
    second[at + 5] = second[at + 1005] = 0x22;
    second[at + 999] = 0x11;
    const Bytes strips[] = {first, second, screenLike(70'000, 1001, 10)};
    RowDeflater reused(100'000);
    for (const Bytes& strip : strips) {
        Bytes again(RowDeflater::bound(strip.size()));
        Bytes fresh(again.size());
        again.resize(reused.deflate(strip.data(), strip.size(), false, again.data()));
        fresh.resize(RowDeflater(100'000).deflate(strip.data(), strip.size(), false, fresh.data()));
        EXPECT_TRUE(again == fresh);
    }
}

TEST(RowDeflater, FindsRepeatsOfTheStripBeforeInItsHistory) {
    // Noise, then the same noise again: the second strip is a copy of the
    // first, which only a deflater that sees the first can tell.
    Bytes data = randomBytes(20'000, 15);
    data.insert(data.end(), data.begin(), data.end());
    const Bytes alone = deflatePieces(data, 1000, 2);
    const Bytes seeing = deflatePieces(data, 1000, 2, 20'000);
    EXPECT_LT(seeing.size(), alone.size() * 6 / 10);
    EXPECT_TRUE(inflateRaw(seeing, data.size()) == data);
}

TEST(RowDeflater, EndsAStripThatIsNotTheLastWithAFlushMarker) {
    const Bytes data = screenLike(50'000, 1001, 6);
    Bytes out(RowDeflater::bound(data.size()));
    out.resize(RowDeflater(1001).deflate(data.data(), data.size(), false, out.data()));
    ASSERT_GE(out.size(), 4u);
    EXPECT_TRUE(Bytes(out.end() - 4, out.end()) == Bytes({0, 0, 0xff, 0xff}));
}

TEST(RowDeflater, GivesEachHalfOfABlockItsOwnCodesWhereThatIsSmaller) {
    // 11 bits for a byte of each half with one table, 9.2 with two: the
    // file must come out nearer the second.
    const Bytes data = unlikeHalves();
    Bytes out(RowDeflater::bound(data.size()));
    EXPECT_LT(RowDeflater(7681).deflate(data.data(), data.size(), true, out.data()),
              halfBlock * 21 / 16);
}

TEST(RowDeflater, CompressesRepeatsAndStoresNoise) {
    const Bytes flat(100'000, 0);
    const Bytes random = randomBytes(100'000, 7);
    Bytes out(RowDeflater::bound(random.size()));
    EXPECT_LT(RowDeflater(1000).deflate(flat.data(), flat.size(), true, out.data()), 1000u);
    EXPECT_LE(RowDeflater(1000).deflate(random.data(), random.size(), true, out.data()),
              random.size() + 20);
}

TEST(RowMatcher, PutsOffAMatchForALongerOneTwoBytesFurther) {
    // At 100 the 5 bytes of 10 come again; at 101 only 4 of 11; at 102 the
    // 40 bytes of 50. Taking the first match at once would cut the long one
    // by three bytes and cost a second match; two literals cost less.
    Bytes data(200);
    for (std::size_t i = 0; i < 200; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 37 + 5); // no repeats of its own
    }
    std::copy_n(data.begin() + 12, 3, data.begin() + 50);
    std::copy_n(data.begin() + 10, 5, data.begin() + 100);
    std::copy_n(data.begin() + 50, 40, data.begin() + 102);
    RowMatcher matcher(100'000, data.size());
    std::size_t position = 0;
    std::optional<Sequence> longMatch;
    for (const Sequence& s : matcher.match(data.data(), 0, data.size())) {
        position += s.literals;
        if (s.length != 0 && position <= 102 && position + s.length >= 142) {
            longMatch = s;
        }
        position += s.length;
    }
    ASSERT_TRUE(longMatch.has_value());
    EXPECT_EQ(longMatch->distance, 52);
}

// The clocks a recording's samples are stamped on: the frames' tick grid and
// the sound's sample count.
#include "platform/AudioClock.h"
#include "platform/StampedSound.h"
#include "platform/TickGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

namespace platform {
namespace {

constexpr HostTime kSecond = 1'000'000'000;
constexpr HostTime kOrigin = 5 * kSecond;

TEST(TickGrid, InstantsComeFromTheOriginWithoutAddingUpRounding) {
    struct Case {
        int fps;
        std::int64_t tick;
        HostTime time;
    };
    const Case cases[] = {
        {30, 0, kOrigin},
        {30, 1, kOrigin + 33'333'333},
        {30, 2, kOrigin + 66'666'666},
        {30, 30, kOrigin + kSecond},
        // An hour of ticks lands exactly on the hour.
        {30, 30 * 3600, kOrigin + 3600 * kSecond},
        {60, 61, kOrigin + kSecond + 16'666'666},
        {24, 25, kOrigin + kSecond + 41'666'666},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TickGrid(kOrigin, c.fps).timeOf(c.tick), c.time)
            << c.fps << " fps, tick " << c.tick;
    }
}

TEST(TickGrid, TheTickDueAndTheNextOne) {
    const TickGrid grid(kOrigin, 30);
    struct Case {
        const char* name;
        std::int64_t done;
        HostTime now;
        std::int64_t dueAtOrBefore;
        std::int64_t next;
    };
    const Case cases[] = {
        {"before the origin", -1, kOrigin - 1, -1, 0},
        {"at the origin", -1, kOrigin, 0, 0},
        {"a nanosecond before tick 1", 0, kOrigin + 33'333'332, 0, 1},
        {"exactly at tick 1", 0, kOrigin + 33'333'333, 1, 1},
        {"tick 1 a little late", 0, kOrigin + 40'000'000, 1, 1},
        // A grab that took three periods: ticks 2 and 3 are skipped, the
        // one due now is taken at once.
        {"a slow grab", 1, kOrigin + 140'000'000, 4, 4},
        {"a tick taken early never repeats", 4, kOrigin + 130'000'000, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.tickAtOrBefore(c.now), c.dueAtOrBefore);
        EXPECT_EQ(grid.nextTick(c.done, c.now), c.next);
        if (c.dueAtOrBefore >= 0) {
            EXPECT_LE(grid.timeOf(c.dueAtOrBefore), c.now);
            EXPECT_GT(grid.timeOf(c.dueAtOrBefore + 1), c.now);
        }
    }
}

// 20 ms of 48 kHz sound.
constexpr std::int64_t kPiece = 960;
constexpr HostTime kPieceTime = 20'000'000;

// How a stream of 20 ms pieces reaches the reader, and where each lands.
struct Delivery {
    HostTime arrived; // from kOrigin, in ms
    int pieces;       // read in this callback, one after the other
    int waiting;      // pieces there to be read at that moment (at least `pieces`)
};

// A hole of `pieces` pieces the server reported at `arrived`.
constexpr int kHole = -1;

// Where each piece of the deliveries lands (ms from kOrigin), in the order
// they came out; a hole shows as -1.
std::vector<int> landings(const std::vector<Delivery>& deliveries, bool ends = false) {
    StampedSound sound(48000, 1);
    std::vector<int> lands;
    const std::vector<float> piece(std::size_t(kPiece), 0.5f);
    const StampedSound::Piece landed = [&](HostTime time, std::span<const float> samples) {
        EXPECT_EQ(samples.size(), piece.size());
        lands.push_back(int((time - kOrigin) / 1'000'000));
    };
    const StampedSound::Hole lost = [&](std::int64_t frames) {
        EXPECT_EQ(frames % kPiece, 0);
        lands.push_back(kHole);
    };
    for (const Delivery& d : deliveries) {
        if (d.waiting == kHole) {
            sound.lose(d.pieces * kPiece, landed, lost);
            continue;
        }
        for (int i = 0; i < d.pieces; ++i) {
            sound.add(kOrigin + d.arrived * 1'000'000, piece, std::int64_t(d.waiting - i) * kPiece,
                      landed, lost);
        }
    }
    if (ends) {
        sound.flush(landed, lost);
    }
    return lands;
}

// `count` pieces arriving one by one from `from` ms, `every` ms apart, each
// alone in the reader's queue.
std::vector<Delivery> oneByOne(HostTime from, int count, HostTime every) {
    std::vector<Delivery> deliveries;
    for (int i = 0; i < count; ++i) {
        deliveries.push_back({from + i * every, 1, 1});
    }
    return deliveries;
}

std::vector<int> steps(int from, int count, int every = 20) {
    std::vector<int> lands;
    for (int i = 0; i < count; ++i) {
        lands.push_back(from + i * every);
    }
    return lands;
}

template <typename T> std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(StampedSound, PiecesJoinWhateverTheirArrivals) {
    const struct {
        const char* name;
        std::vector<Delivery> deliveries;
        // Where each piece lands, from kOrigin, in ms.
        std::vector<int> lands;
    } cases[] = {
        {"on time", {{20, 1, 1}, {40, 1, 1}, {60, 1, 1}}, {0, 20, 40}},
        // A busy reader comes late and finds several pieces waiting.
        {"a late reader finds a backlog",
         {{20, 1, 1}, {40, 1, 1}, {150, 3, 5}, {150, 2, 2}, {160, 1, 1}},
         {0, 20, 40, 60, 80, 100, 120, 140}},
        // A reader (or a sound server) held up for 400 ms: the sound of
        // that while comes over the socket piece after piece, each seen alone
        // in the reader's queue, all at about the same moment.
        {"a reader held up for 400 ms",
         joined<Delivery>({oneByOne(20, 5, 20), oneByOne(500, 20, 0), oneByOne(520, 5, 20)}),
         steps(0, 30)},
        // ... and held up again, for 120 ms, while it was catching up.
        {"held up again while catching up",
         joined<Delivery>({oneByOne(20, 5, 20), oneByOne(500, 4, 0), oneByOne(620, 22, 0),
                           oneByOne(640, 5, 20)}),
         steps(0, 36)},
        // The first piece came late (a stream starting on a busy machine);
        // the next, on time, shows it: the stamps move back, a few ms.
        {"the first arrival was late", {{35, 1, 1}, {40, 1, 1}, {60, 1, 1}}, {15, 0 + 20, 40}},
        // The output went idle for a second: once its pieces have come at
        // their own pace for a while, they land where they came, not right
        // after the last.
        {"a quiet spell", joined<Delivery>({oneByOne(20, 3, 20), oneByOne(1040, 10, 20)}),
         joined<int>({steps(0, 3), steps(1020, 10)})},
        // The same when the server hands two pieces over at a time.
        {"a quiet spell, pieces in pairs",
         joined<Delivery>({oneByOne(20, 3, 20),
                           {{1060, 2, 2}, {1100, 2, 2}, {1140, 2, 2}, {1180, 2, 2}, {1220, 2, 2}}}),
         joined<int>({steps(0, 3), steps(1020, 10)})},
        // A short sound between two quiet spells lands where it came, and so
        // does the next.
        {"a short sound between quiet spells",
         joined<Delivery>({oneByOne(20, 3, 20), oneByOne(1040, 2, 20), oneByOne(2040, 10, 20)}),
         joined<int>({steps(0, 3), steps(1020, 2), steps(2020, 10)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(landings(c.deliveries), c.lands);
    }
}

TEST(StampedSound, HolesKeepTheirPlaceAndAnEndingStreamGivesAllItHad) {
    // Samples the server lost move the next piece on, and stay between the
    // pieces around them while those wait.
    EXPECT_EQ(landings({{20, 1, 1}, {0, 1, kHole}, {60, 1, 1}}), (std::vector<int>{0, kHole, 40}));
    EXPECT_EQ(
        landings(joined<Delivery>(
            {oneByOne(20, 3, 20), oneByOne(1040, 1, 0), {{0, 1, kHole}}, oneByOne(1080, 8, 20)})),
        joined<int>({steps(0, 3), {1020, kHole}, steps(1060, 8)}));
    // A stream that ends while the times of its last pieces are open: they
    // land where they came.
    EXPECT_EQ(landings(joined<Delivery>({oneByOne(20, 3, 20), oneByOne(1040, 2, 20)}), true),
              joined<int>({steps(0, 3), steps(1020, 2)}));
}

TEST(AudioClock, ABacklogInPiecesOfAnySizeStaysOnTheCount) {
    // A resampler's pieces come in all sizes, a few frames among them: a
    // reader held up for 400 ms finds that while in pieces of 2 and 958
    // frames, and no quiet spell in it.
    AudioClock clock(48000);
    std::int64_t frames = 0;
    for (HostTime at = 20; at <= 100; at += 20) {
        clock.take(kOrigin + at * 1'000'000, kPiece, kPiece);
        frames += kPiece;
    }
    const HostTime late = kOrigin + 500 * 1'000'000;
    while (frames + kPiece <= 500 * 48) {
        for (const std::int64_t piece : {std::int64_t(2), kPiece - 2}) {
            const std::int64_t position = clock.take(late, piece, piece);
            EXPECT_EQ(position, frames);
            frames += piece;
        }
    }
    EXPECT_TRUE(clock.settled());
    EXPECT_EQ(clock.timeOf(0), kOrigin);
}

TEST(AudioClock, FollowsADriftingSoundCardAndLostSamples) {
    // The sound card's clock runs 0.1 % slow against the host's, and every
    // arrival wanders by up to 15 ms: over a minute the stamps follow the
    // card, and never jump by more than a millisecond between pieces.
    AudioClock clock(48000);
    HostTime previous = 0;
    HostTime largestJump = 0;
    HostTime last = 0;
    const int pieces = 3000;
    for (int i = 0; i < pieces; ++i) {
        const HostTime captured = kOrigin + (i + 1) * kPieceTime * 1001 / 1000;
        const HostTime arrived = captured + (i * 7919 % 16) * 1'000'000;
        const std::int64_t position = clock.take(arrived, kPiece, kPiece);
        ASSERT_TRUE(clock.settled()) << i;
        last = clock.timeOf(position);
        if (i > 0) {
            largestJump = std::max<HostTime>(largestJump, std::llabs(last - previous - kPieceTime));
        }
        previous = last;
    }
    EXPECT_LE(largestJump, 1'000'000);
    const HostTime capturedLast = kOrigin + (pieces - 1) * kPieceTime * 1001 / 1000;
    EXPECT_NEAR(double(last), double(capturedLast), 20e6);
}

} // namespace
} // namespace platform

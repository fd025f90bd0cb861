// A recording's finish that waits for the sound of its stop: it runs once,
// whether the sound had all come before the first look or comes later, and
// the finish may let go of the recorder that waits (the session does, as it
// delivers) without the wait touching what went.
#include "recording/SoundTailWait.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace recording {
namespace {

constexpr int kLimitMs = 60'000;
constexpr int kStepMs = 1;

struct Case {
    const char* name;
    int looksBeforeHeard; // 0: all heard before the first look
    bool finishLetsGo;    // the finish deletes the wait's owner
};

TEST(SoundTailWait, FinishesOnceWhenTheSoundHasComeAndMayLetGoOfItsOwner) {
    const Case cases[] = {
        {"heard before the first look", 0, false},
        {"heard before the first look, the owner let go of", 0, true},
        {"heard after three looks", 3, false},
        {"heard after three looks, the owner let go of", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wait = std::make_unique<SoundTailWait>(kLimitMs, kStepMs);
        int looks = 0;
        bool heard = c.looksBeforeHeard == 0;
        int finished = 0;
        wait->begin(
            [&] {
                ++looks;
                return heard;
            },
            [&] {
                ++finished;
                if (c.finishLetsGo) {
                    wait.reset();
                }
            });
        if (c.looksBeforeHeard > 0) {
            EXPECT_EQ(finished, 0) << "finished before the sound came";
            EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return looks >= c.looksBeforeHeard; }));
            EXPECT_EQ(finished, 0) << "finished before the sound came";
            heard = true;
            EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return finished > 0; }))
                << "the sound came but the recording never finished";
        }
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(wait == nullptr, c.finishLetsGo);
        if (wait) {
            EXPECT_FALSE(wait->isWaiting());
        }
        // No look is left to come after the finish.
        const int looksAtFinish = looks;
        testsupport::pump(20);
        EXPECT_EQ(looks, looksAtFinish);
        EXPECT_EQ(finished, 1);
    }
}

TEST(SoundTailWait, SoundThatNeverComesFinishesOnceTheWaitRunsOut) {
    SoundTailWait wait(30, kStepMs);
    int finished = 0;
    wait.begin([] { return false; }, [&] { ++finished; });
    EXPECT_TRUE(wait.isWaiting());
    EXPECT_TRUE(testsupport::waitFor(10'000, [&] { return finished > 0; }));
    EXPECT_FALSE(wait.isWaiting());
    testsupport::pump(50);
    EXPECT_EQ(finished, 1);
}

TEST(SoundTailWait, AFinishTakenOrDroppedIsNoLongerWaitedFor) {
    int looks = 0;
    int finished = 0;
    auto never = [&] {
        ++looks;
        return false;
    };
    {
        // Taken (the recorder goes while it waits, and ends the movie).
        SoundTailWait wait(kLimitMs, kStepMs);
        wait.begin(never, [&] { ++finished; });
        const SoundTailWait::Finish finish = wait.take();
        ASSERT_TRUE(finish);
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_FALSE(wait.take());
        finish();
    }
    {
        // Dropped with its owner (the recording discarded).
        SoundTailWait wait(kLimitMs, kStepMs);
        wait.begin(never, [&] { ++finished; });
    }
    const int looksBefore = looks;
    testsupport::pump(30);
    EXPECT_EQ(looks, looksBefore) << "a wait that went still looked";
    EXPECT_EQ(finished, 1);
}

} // namespace
} // namespace recording

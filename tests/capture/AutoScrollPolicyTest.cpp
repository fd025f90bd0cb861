#include "capture/scrolling/AutoScrollPolicy.h"

#include <gtest/gtest.h>

namespace {

using capture::AutoScrollPolicy;
using capture::WheelClicks;
using ms = std::chrono::milliseconds;
using Action = AutoScrollPolicy::TickAction;

TEST(AutoScrollPolicy, FirstStepIsATenthOfTheHeightWithinTwelveAndFortyEight) {
    const struct {
        double height;
        double step;
    } cases[] = {{100, 12}, {120, 12}, {125, 13}, {300, 30}, {480, 48}, {800, 48}, {40, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(AutoScrollPolicy::firstStep(c.height), c.step) << "height " << c.height;
    }
}

TEST(AutoScrollPolicy, PointerIsWatchedOnlyAfterThreeEvents) {
    AutoScrollPolicy policy = AutoScrollPolicy::start(300, {500, 400}, ms(0));
    const QPointF away(500, 460); // 60 from the anchor
    for (int ticks = 0; ticks < 3; ++ticks) {
        policy.ticks = ticks;
        EXPECT_EQ(policy.decide(ms(80 * ticks), away), Action::scroll) << ticks;
    }
    policy.ticks = 3;
    EXPECT_EQ(policy.decide(ms(240), away), Action::pause);
    EXPECT_EQ(policy.decide(ms(240), QPointF(500, 440)), Action::scroll) << "40 is not beyond";
}

TEST(AutoScrollPolicy, StallEndsAfterOnePointSixSecondsButNeverBeforeTheFifthTick) {
    AutoScrollPolicy policy = AutoScrollPolicy::start(300, {0, 0}, ms(1000));
    policy.answersWithoutProgress = AutoScrollPolicy::stallAnswers;
    policy.ticks = 3;
    EXPECT_EQ(policy.decide(ms(5000), {0, 0}), Action::scroll) << "only three events so far";
    policy.ticks = 4;
    EXPECT_EQ(policy.decide(ms(2600), {0, 0}), Action::scroll) << "exactly 1.6 s";
    EXPECT_EQ(policy.decide(ms(2601), {0, 0}), Action::finish);
}

// A turn of the wheel waits for a frame; the stall ends the capture only
// once frames answered a few turns with nothing new, or stopped coming.
TEST(AutoScrollPolicy, TurnsWaitForFramesAndOnlyAnsweredTurnsEndAStall) {
    const struct {
        const char* name;
        std::vector<int> turns;        // the turn at each, answered by a frame 50 ms later
        std::optional<int> unanswered; // a last turn no frame answered
        std::optional<int> rowsAt;     // a frame that appended rows
        int now;
        Action action;
    } cases[] = {
        {"no frame since the last turn", {}, 100, std::nullopt, 200, Action::wait},
        {"a frame answered it", {100}, std::nullopt, std::nullopt, 200, Action::scroll},
        {"1.6 s stalled, two answers", {100, 900}, 1500, std::nullopt, 1700, Action::wait},
        {"1.6 s stalled, three answers",
         {100, 900, 1500},
         std::nullopt,
         std::nullopt,
         1700,
         Action::finish},
        {"three answers, then rows", {100, 900, 1500}, std::nullopt, 1580, 1700, Action::scroll},
        {"frames stopped 4 s ago", {100}, 200, std::nullopt, 4201, Action::finish},
        {"frames stopped under 4 s ago", {100}, 200, std::nullopt, 4200, Action::wait},
    };
    for (const auto& c : cases) {
        AutoScrollPolicy policy = AutoScrollPolicy::start(300, {0, 0}, ms(0));
        policy.ticks = 10;
        for (const int at : c.turns) {
            policy.turned(ms(at));
            EXPECT_EQ(policy.decide(ms(at + 10), {0, 0}), Action::wait) << c.name;
            policy.frameCame(ms(at + 50), 0);
        }
        if (c.rowsAt) {
            policy.frameCame(ms(*c.rowsAt), 20);
        }
        if (c.unanswered) {
            policy.turned(ms(*c.unanswered));
        }
        EXPECT_EQ(policy.decide(ms(c.now), {0, 0}), c.action) << c.name;
    }
}

TEST(AutoScrollPolicy, BacksOffAtMostEveryHalfSecondHalvingTheStep) {
    AutoScrollPolicy policy = AutoScrollPolicy::start(300, {0, 0}, ms(0));
    ASSERT_EQ(policy.step, 30);
    EXPECT_EQ(policy.backOff(ms(1000)), 60.0);
    EXPECT_EQ(policy.step, 15);
    EXPECT_EQ(policy.lastProgress, ms(0)) << "a back-off is no progress";
    EXPECT_EQ(policy.backOff(ms(1300)), std::nullopt) << "0.3 s after the last";
    EXPECT_EQ(policy.step, 15);
    EXPECT_EQ(policy.backOff(ms(1600)), 30.0) << "0.6 s after it";
    EXPECT_EQ(policy.step, 8);
    EXPECT_EQ(policy.backOff(ms(2200)), 16.0);
    EXPECT_EQ(policy.step, 8) << "never below 8";
}

// Where one wheel click moves the content further than the stitcher can
// follow, frames are lost for good and back-offs come every half second: the
// end must still come 1.6 s after the last appended rows.
TEST(AutoScrollPolicy, OnlyAppendedRowsPutOffTheEndNotBackOffs) {
    const struct {
        const char* name;
        std::vector<int> backOffs;
        std::optional<int> appended;
        int now;
        Action action;
    } cases[] = {
        {"back-offs all along, no rows", {100, 700, 1300}, std::nullopt, 1601, Action::finish},
        {"the same at exactly 1.6 s", {100, 700, 1300}, std::nullopt, 1600, Action::scroll},
        {"a back-off just before the end", {1550}, std::nullopt, 1601, Action::finish},
        {"rows appended after the back-offs", {100, 700}, 1000, 2500, Action::scroll},
        {"1.6 s after those rows", {100, 700, 1300, 1900, 2500}, 1000, 2601, Action::finish},
    };
    for (const auto& c : cases) {
        AutoScrollPolicy policy = AutoScrollPolicy::start(60, {0, 0}, ms(0));
        policy.ticks = 10;
        policy.answersWithoutProgress = AutoScrollPolicy::stallAnswers;
        // In the order of time: the back-offs, and the rows when they came.
        bool appended = false;
        const auto append = [&](int before) {
            if (c.appended && !appended && *c.appended < before) {
                policy.lastProgress = ms(*c.appended);
                appended = true;
            }
        };
        for (const int at : c.backOffs) {
            append(at);
            ASSERT_TRUE(policy.backOff(ms(at))) << c.name;
        }
        append(c.now);
        EXPECT_EQ(policy.decide(ms(c.now), {0, 0}), c.action) << c.name;
    }
}

TEST(AutoScrollPolicy, StepOfTwelveBacksOffTwentyFourAndBecomesEight) {
    AutoScrollPolicy policy = AutoScrollPolicy::start(100, {0, 0}, ms(0));
    EXPECT_EQ(policy.backOff(ms(0)), 24.0);
    EXPECT_EQ(policy.step, 8);
}

TEST(WheelClicks, OneClickEachUntilAClickWasMeasured) {
    WheelClicks clicks;
    EXPECT_EQ(clicks.clicksFor(30), 1);
    EXPECT_EQ(clicks.clicksFor(12), 1);
    EXPECT_EQ(clicks.clicksFor(-60), -2) << "a back-off scrolls back two";
    EXPECT_EQ(clicks.clicksFor(0), 0);
    EXPECT_EQ(clicks.pointsPerClick(), std::nullopt);
}

TEST(WheelClicks, LearnsHowFarAClickMovesAndSpreadsStepsOverClicks) {
    WheelClicks clicks;
    clicks.clicksFor(30);
    clicks.clicksFor(30);
    clicks.contentMoved(80); // two clicks moved the content 80 points
    ASSERT_EQ(clicks.pointsPerClick(), 40.0);
    // A step of 20 points is half a click: a click every second tick.
    int total = 0;
    for (int tick = 0; tick < 8; ++tick) {
        const int n = clicks.clicksFor(20);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 1);
        total += n;
    }
    EXPECT_EQ(total, 4);
    // A step far larger than a click is capped.
    EXPECT_EQ(clicks.clicksFor(1000), WheelClicks::mostClicksAtOnce);
}

// Above the last frame the stitcher placed, no frame can be placed again: a
// back-up that went there would be followed by another, and another, until
// the page stood at its top.
TEST(WheelClicks, BackingUpTakesBackOnlyClicksPostedSinceTheContentLastMoved) {
    const struct {
        const char* name;
        int clicksSince;
        double points;
        int clicks;
    } cases[] = {
        {"none posted since: nothing to take back", 0, -200, 0},
        {"one posted since", 1, -200, -1},
        {"fewer asked than posted", 3, -100, -2},
        {"a little asked: a whole click", 3, -20, -1},
        {"never more than four at once", 6, -1000, -WheelClicks::mostClicksAtOnce},
    };
    for (const auto& c : cases) {
        WheelClicks clicks;
        clicks.clicksFor(30);
        clicks.clicksFor(30);
        clicks.contentMoved(100); // 50 points a click
        for (int i = 0; i < c.clicksSince; ++i) {
            ASSERT_EQ(clicks.clicksFor(50), 1) << c.name;
        }
        EXPECT_EQ(clicks.clicksFor(c.points), c.clicks) << c.name;
    }
}

TEST(WheelClicks, ClicksWithoutMovementDoNotShrinkTheMeasure) {
    WheelClicks clicks;
    for (int i = 0; i < 3; ++i) {
        clicks.clicksFor(40);
    }
    clicks.contentMoved(120);
    // The end of the page: clicks go on, nothing moves.
    for (int i = 0; i < 10; ++i) {
        clicks.clicksFor(40);
    }
    EXPECT_EQ(clicks.pointsPerClick(), 40.0);
}

} // namespace

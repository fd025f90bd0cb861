#include "capture/scrolling/AutoScrollPolicy.h"

#include <algorithm>
#include <cmath>

namespace capture {

double AutoScrollPolicy::firstStep(double regionHeight) {
    const double step = std::round(regionHeight * stepFactor);
    if (step <= smallestFirstStep) {
        return smallestFirstStep;
    }
    return std::min(step, largestFirstStep);
}

AutoScrollPolicy AutoScrollPolicy::start(double regionHeight, QPointF anchor, ms now) {
    AutoScrollPolicy policy;
    policy.step = firstStep(regionHeight);
    policy.anchor = anchor;
    policy.lastProgress = now;
    return policy;
}

AutoScrollPolicy::TickAction AutoScrollPolicy::decide(ms now, QPointF pointer) const {
    const QPointF offset = pointer - anchor;
    if (ticks >= graceTicks && std::hypot(offset.x(), offset.y()) > pointerRadius) {
        return TickAction::pause;
    }
    // The end of the content only once frames have shown it still after
    // some turns; or once frames stopped coming at all.
    const bool framesStopped = awaitingFrame && now - lastTurn > frameWait;
    const bool stillAfterTurns = ticks > graceTicks && answersWithoutProgress >= stallAnswers;
    if (now - lastProgress > stallTime && (stillAfterTurns || framesStopped)) {
        return TickAction::finish;
    }
    return awaitingFrame ? TickAction::wait : TickAction::scroll;
}

void AutoScrollPolicy::turned(ms now) {
    awaitingFrame = true;
    lastTurn = now;
}

void AutoScrollPolicy::frameCame(ms now, int rows) {
    if (rows > 0) {
        lastProgress = now;
        answersWithoutProgress = 0;
    } else if (awaitingFrame) {
        ++answersWithoutProgress;
    }
    awaitingFrame = false;
}

std::optional<double> AutoScrollPolicy::backOff(ms now) {
    if (lastCorrection && now - *lastCorrection <= backOffInterval) {
        return std::nullopt;
    }
    lastCorrection = now;
    const double old = step;
    step = std::max(std::round(old * 0.5), smallestStep);
    return 2 * old;
}

int WheelClicks::clicksFor(double points) {
    if (points == 0) {
        return 0;
    }
    int clicks = 0;
    const auto perClick = pointsPerClick();
    if (points < 0) {
        // Backing up moves at once, a whole click at least, and drops what
        // was owed downwards; but it takes back only clicks posted since the
        // content was last seen moving (none, if there were none): above
        // that, no frame would match again and every back-off would push the
        // page further up.
        clicks = perClick ? std::min(-1, static_cast<int>(std::lround(points / *perClick))) : -2;
        clicks = std::max({clicks, -mostClicksAtOnce, -std::max(netClicks_ - netAtLastMove_, 0)});
        pending_ = 0;
    } else if (perClick) {
        pending_ += points / *perClick;
        clicks = std::min(static_cast<int>(std::trunc(pending_)), mostClicksAtOnce);
        // What a capped call leaves over is not owed later.
        pending_ = std::min(pending_ - clicks, 1.0);
    } else {
        clicks = 1;
    }
    netClicks_ += clicks;
    return clicks;
}

void WheelClicks::contentMoved(double points) {
    if (points <= 0) {
        return;
    }
    moved_ += points;
    clicksAtLastMove_ = std::max(netClicks_, 1);
    netAtLastMove_ = netClicks_;
}

std::optional<double> WheelClicks::pointsPerClick() const {
    if (moved_ <= 0 || clicksAtLastMove_ < 1) {
        return std::nullopt;
    }
    return moved_ / clicksAtLastMove_;
}

} // namespace capture

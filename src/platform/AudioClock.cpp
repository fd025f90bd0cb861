#include "platform/AudioClock.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {
// The sound over which the bounds' fall is judged: two usual pieces.
constexpr HostTime kStretch = 40'000'000;
} // namespace

AudioClock::Bound AudioClock::boundOf(HostTime arrived, std::int64_t frames,
                                      std::int64_t waiting) const {
    return {arrived, arrived - duration(counted_ + std::max(waiting, frames))};
}

bool AudioClock::quietAgain(HostTime arrived, std::int64_t frames, std::int64_t waiting) const {
    return !raised_.empty() &&
           boundOf(arrived, frames, waiting).anchor - raised_.front().bound.anchor > quiet_;
}

std::int64_t AudioClock::take(HostTime arrived, std::int64_t frames, std::int64_t waiting) {
    if (quietAgain(arrived, frames, waiting)) {
        // Quiet again after a few pieces: those were a sound of their own.
        startAfresh();
    }
    const std::int64_t position = counted_;
    const Bound bound = boundOf(arrived, frames, waiting);
    counted_ += frames;
    if (bounds_.empty() || bound.anchor - bounds_.front().anchor <= quiet_) {
        // Caught up, if it was behind: the raised bounds are bounds all the
        // same, and the pieces between stay on the count.
        for (const Raised& raised : std::exchange(raised_, {})) {
            add(raised.bound);
        }
        add(bound);
        return position;
    }
    raised_.push_back({bound, position});
    // A reader catching up finds piece after piece at once: the bounds fall
    // by as much sound as came. A source that plays again keeps them level,
    // give or take a piece where two come together. Told over a stretch of
    // sound, so that the tiny pieces a resampler makes now and then count as
    // they play.
    const std::size_t last = raised_.size() - 1;
    for (std::size_t before = last; before-- > 0;) {
        const HostTime between = duration(position - raised_[before].position);
        if (between >= kStretch) {
            const HostTime fall = raised_[before].bound.anchor - bound.anchor;
            if (fall * 4 > 3 * between) {
                level_ = last + 1;
            }
            break;
        }
    }
    if (raised_.size() >= level_ + kQuietPieces &&
        bound.arrived - raised_[level_].bound.arrived >= settle_ &&
        duration(counted_ - raised_[level_].position) >= settle_ / 2) {
        startAfresh();
    }
    return position;
}

void AudioClock::settle() {
    if (!raised_.empty()) {
        startAfresh();
    }
}

HostTime AudioClock::timeOf(std::int64_t position) const {
    return (bounds_.empty() ? 0 : bounds_.front().anchor) + duration(position);
}

void AudioClock::startAfresh() {
    bounds_.clear();
    for (const Raised& raised : std::exchange(raised_, {})) {
        add(raised.bound);
    }
    level_ = 0;
}

void AudioClock::add(Bound bound) {
    while (!bounds_.empty() && bounds_.back().anchor >= bound.anchor) {
        bounds_.pop_back();
    }
    bounds_.push_back(bound);
    while (bounds_.front().arrived < bound.arrived - window_) {
        bounds_.pop_front();
    }
}

} // namespace platform

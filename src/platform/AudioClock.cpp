#include "platform/AudioClock.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {
// What a bound may wander by without a piece more or less behind it.
constexpr HostTime kJitter = 1'000'000;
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
    raised_.push_back({bound, duration(frames)});
    const std::size_t last = raised_.size() - 1;
    if (last >= 2) {
        // A reader catching up finds piece after piece at once: each bound
        // is a piece lower than the one before. A source that plays again
        // keeps them level, give or take a piece where two come together.
        const HostTime fall = raised_[last - 2].bound.anchor - bound.anchor;
        if (fall > kJitter &&
            fall * 4 > 3 * (raised_[last - 2].length + raised_[last - 1].length)) {
            level_ = last + 1;
        }
    }
    if (raised_.size() >= level_ + kQuietPieces &&
        bound.arrived - raised_[level_].bound.arrived >= settle_) {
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

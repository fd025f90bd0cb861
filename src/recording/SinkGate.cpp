#include "recording/SinkGate.h"

#include <algorithm>

namespace recording {

namespace {

// Sound held for a movie still opening: as much as the writer keeps of what
// comes before the first picture.
constexpr platform::HostTime soundHeldAtMost = 10'000'000'000;

platform::HostTime soundHeldLength(const platform::AudioChunk& chunk) {
    return platform::HostTime(chunk.samples.size() / platform::kSoundChannels) * 1'000'000'000 /
           platform::kSoundRate;
}

} // namespace

SinkGate::SinkGate(int heldFrames) : heldFrames_(std::max(heldFrames, 1)) {}

void SinkGate::hold(int heldFrames) {
    std::lock_guard lock(mutex_);
    if (state_ == State::dropping) {
        state_ = State::holding;
        heldFrames_ = std::max(heldFrames, 1);
    }
}

void SinkGate::open(RecordingSink* sink) {
    std::lock_guard lock(mutex_);
    if (state_ == State::closed || state_ == State::open || sink == nullptr) {
        return;
    }
    sink_ = sink;
    state_ = State::open;
    // Under the lock: nothing that comes meanwhile overtakes what was held.
    for (auto& [chunk, track] : sound_) {
        sink_->appendAudio(chunk, track);
    }
    sound_.clear();
    for (const platform::VideoFrame& frame : frames_) {
        post(frame);
    }
    frames_.clear();
}

void SinkGate::close() {
    std::lock_guard lock(mutex_);
    state_ = State::closed;
    sink_ = nullptr;
    frames_.clear();
    sound_.clear();
}

void SinkGate::post(const platform::VideoFrame& frame) {
    RecordingSink* sink = sink_;
    posted_->fetch_add(1);
    // Into the writer's queue, ahead of the finish and cancel posted there
    // after them; the queue ends with its sink, after its tasks.
    sink->queue().async([sink, frame, posted = posted_] {
        sink->appendVideo(frame);
        posted->fetch_sub(1);
    });
}

bool SinkGate::appendVideo(const platform::VideoFrame& frame) {
    std::lock_guard lock(mutex_);
    switch (state_) {
    case State::open:
        post(frame);
        return true;
    case State::holding:
        // The ticks are thinned by fullness() before this is reached, down to
        // one in eight; one that comes all the same takes the place of the
        // newest: the first stays, as the movie starts with it.
        if (int(frames_.size()) >= heldFrames_ && frames_.size() > 1) {
            frames_.back() = frame;
            return false;
        }
        frames_.push_back(frame);
        return true;
    case State::dropping:
    case State::closed:
        break;
    }
    return false;
}

void SinkGate::appendAudio(const platform::AudioChunk& chunk, AudioTrack track) {
    std::lock_guard lock(mutex_);
    switch (state_) {
    case State::open:
        sink_->appendAudio(chunk, track);
        break;
    case State::holding:
        sound_.emplace_back(chunk, track);
        soundHeld_ += soundHeldLength(chunk);
        while (soundHeld_ > soundHeldAtMost && !sound_.empty()) {
            soundHeld_ -= soundHeldLength(sound_.front().first);
            sound_.pop_front();
        }
        break;
    case State::dropping:
    case State::closed:
        break;
    }
}

double SinkGate::fullness() const {
    std::lock_guard lock(mutex_);
    if (state_ == State::holding) {
        return double(frames_.size()) / heldFrames_;
    }
    if (state_ != State::open) {
        return 0;
    }
    const platform::VideoBacklog backlog = sink_->videoBacklog();
    if (backlog.capacity <= 0) {
        return 0;
    }
    // Frames on their way to the writer's queue count as waiting for the
    // encoder too.
    return double(backlog.waiting + posted_->load()) / backlog.capacity;
}

} // namespace recording

/*
 * Mixes the pieces of several streams onto the frames of one clock stream. Each clock piece waits
 * in waiting_ at its frame position, while stream samples are laid into per-stream buffers at
 * positions worked out from their host time against the latest clock piece. A waiting piece is
 * mixed once every stream has ended or reached its end, or once the clock has run hold_ frames
 * past it. Mixed chunks collect until take(). After useWhole(), streams are dropped and clock
 * samples pass through unmixed.
 */
#include "platform/StreamMixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

StreamMixer::StreamMixer(int rate, int channels, std::int64_t holdFrames, std::int64_t slackFrames)
    : rate_(rate), channels_(channels), hold_(holdFrames), slack_(slackFrames) {}

std::int64_t StreamMixer::positionOf(HostTime time) const {
    // Host time in nanoseconds to frames, e.g. at rate 48000, 10 ms after clockTime_ gives
    // clockPosition_ + 480.
    return clockPosition_ + std::llround(double(time - clockTime_) * rate_ / 1e9);
}

void StreamMixer::clock(HostTime time, std::span<const float> whole) {
    const auto frames = std::int64_t(whole.size()) / channels_;
    if (frames <= 0) {
        return;
    }
    clockTime_ = time;
    // The newest clock piece anchors positionOf; skipClock moves clockEnd_ but not this anchor
    // until the next clock piece.
    clockPosition_ = clockEnd_;
    clocked_ = true;
    waiting_.push_back({time, clockEnd_, frames, std::vector<float>(whole.begin(), whole.end())});
    clockEnd_ += frames;
    // Pieces that came before any clock are replayed through add in arrival order, now that
    // positions can be worked out.
    for (Early& piece : std::exchange(early_, {})) {
        add(piece.stream, piece.time, piece.samples);
    }
    flush();
}

void StreamMixer::skipClock(std::int64_t frames) {
    clockEnd_ += std::max<std::int64_t>(frames, 0);
}

void StreamMixer::open(StreamId id) {
    if (!whole_) {
        streams_.try_emplace(id);
    }
}

void StreamMixer::add(StreamId id, HostTime time, std::span<const float> samples) {
    // Input shorter than one frame is ignored.
    if (whole_ || samples.size() < std::size_t(channels_)) {
        return;
    }
    if (!clocked_) {
        early_.push_back({id, time, std::vector<float>(samples.begin(), samples.end())});
        // A clock that never comes keeps the early pieces of its last seconds.
        while (early_.size() > 1 &&
               time - early_.front().time > aheadLimitSeconds * 1'000'000'000) {
            early_.pop_front();
        }
        return;
    }
    Stream& stream = streams_[id];
    place(stream, time);
    append(stream, samples);
    flush();
}

void StreamMixer::place(Stream& stream, HostTime time) {
    const std::int64_t at = positionOf(time);
    // Within slack_ frames of where the last piece ended, timestamp jitter is ignored and samples
    // continue back to back.
    if (stream.placed && std::abs(at - stream.next) <= slack_) {
        // Sample after sample, as the output made them.
        return;
    }
    // The buffer starts over for a first piece, an empty buffer, a time before its start, or a
    // jump ahead beyond aheadLimit().
    if (!stream.placed || stream.samples.empty() || at < stream.start ||
        at - stream.next > aheadLimit()) {
        stream.samples.clear();
        stream.start = stream.next = at;
    } else if (at < stream.next) {
        // It comes earlier than laid so far: what it brings now wins.
        stream.samples.resize(std::size_t(at - stream.start) * channels_);
        stream.next = at;
    } else {
        // It stopped for a while: silence in between.
        stream.samples.resize(stream.samples.size() + std::size_t(at - stream.next) * channels_);
        stream.next = at;
    }
    stream.placed = true;
}

void StreamMixer::append(Stream& stream, std::span<const float> samples) {
    const auto frames = std::int64_t(samples.size()) / channels_;
    stream.samples.insert(stream.samples.end(), samples.begin(),
                          samples.begin() + frames * channels_);
    stream.next += frames;
    // Frames of the track already gone out take nothing more; a clock that
    // stalls keeps only the latest seconds.
    dropBefore(stream, std::max(sent_, stream.next - aheadLimit()));
}

void StreamMixer::skip(StreamId id, std::int64_t frames) {
    const auto found = streams_.find(id);
    // Silence is only padded onto a stream already placed.
    if (found == streams_.end() || !found->second.placed || frames <= 0) {
        return;
    }
    Stream& stream = found->second;
    stream.samples.resize(stream.samples.size() + std::size_t(frames) * channels_);
    stream.next += frames;
    dropBefore(stream, std::max(sent_, stream.next - aheadLimit()));
}

void StreamMixer::end(StreamId id) {
    if (!clocked_) {
        // Nothing of the track to put it on.
        std::erase_if(early_, [id](const Early& piece) { return piece.stream == id; });
        streams_.erase(id);
        return;
    }
    // streams_[id] creates the stream if unknown, so an end for a stream never opened still lets
    // ready() pass it.
    streams_[id].ended = true;
    flush();
}

void StreamMixer::useWhole() {
    whole_ = true;
    streams_.clear();
    early_.clear();
    flush();
}

bool StreamMixer::ready(const Piece& piece) const {
    const std::int64_t end = piece.position + piece.frames;
    // With position 0, frames 480, clockEnd_ 2880 and hold_ 2400, 2880 − 480 = 2400 ≥ hold_, so
    // the piece mixes whatever the streams lack.
    if (whole_ || clockEnd_ - end >= hold_) {
        return true;
    }
    return std::all_of(streams_.begin(), streams_.end(), [end](const auto& entry) {
        const Stream& stream = entry.second;
        return stream.ended || (stream.placed && stream.next >= end);
    });
}

void StreamMixer::flush() {
    while (!waiting_.empty() && ready(waiting_.front())) {
        for (const auto& [id, stream] : streams_) {
            // A stream still unplaced when a piece is mixed is recorded once until takeUnheard(),
            // since nothing of it went into that piece.
            if (!stream.placed && !stream.ended && !whole_ &&
                std::find(unheard_.begin(), unheard_.end(), id) == unheard_.end()) {
                unheard_.push_back(id);
            }
        }
        ready_.push_back(mix(waiting_.front()));
        waiting_.pop_front();
    }
    // An ended stream is removed only after all its frames have gone out.
    std::erase_if(streams_, [this](const auto& entry) {
        return entry.second.ended && entry.second.next <= sent_;
    });
}

AudioChunk StreamMixer::mix(const Piece& piece) {
    AudioChunk chunk;
    chunk.time = piece.time;
    const std::int64_t end = piece.position + piece.frames;
    if (whole_) {
        chunk.samples = piece.whole;
    } else {
        // Streams are summed frame by frame into silence, covering only the overlap of each buffer
        // with the piece, then clamped to [-1, 1].
        chunk.samples.assign(std::size_t(piece.frames) * channels_, 0.0f);
        for (auto& [id, stream] : streams_) {
            dropBefore(stream, piece.position);
            const std::int64_t from = std::max(stream.start, piece.position);
            const std::int64_t to = std::min(stream.next, end);
            for (std::int64_t frame = from; frame < to; ++frame) {
                const auto source = std::size_t(frame - stream.start) * channels_;
                const auto target = std::size_t(frame - piece.position) * channels_;
                for (int channel = 0; channel < channels_; ++channel) {
                    chunk.samples[target + channel] += stream.samples[source + channel];
                }
            }
        }
        for (float& sample : chunk.samples) {
            sample = std::clamp(sample, -1.0f, 1.0f);
        }
    }
    // sent_ only grows; every buffer then drops frames already mixed.
    sent_ = std::max(sent_, end);
    for (auto& [id, stream] : streams_) {
        dropBefore(stream, sent_);
    }
    return chunk;
}

void StreamMixer::dropBefore(Stream& stream, std::int64_t position) const {
    // Never drops past next: start 100, next 300, position 250 drops 150 frames and leaves start
    // at 250.
    const std::int64_t frames = std::min(position, stream.next) - stream.start;
    if (frames <= 0) {
        return;
    }
    stream.samples.erase(stream.samples.begin(),
                         stream.samples.begin() + std::ptrdiff_t(frames * channels_));
    stream.start += frames;
}

std::vector<AudioChunk> StreamMixer::take() {
    return std::exchange(ready_, {});
}

std::vector<StreamMixer::StreamId> StreamMixer::takeUnheard() {
    return std::exchange(unheard_, {});
}

} // namespace platform

#pragma once

#include "platform/AudioClock.h"
#include "platform/MediaSamples.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

namespace platform {

// The pieces and holes of one record stream, in order, each piece stamped on
// the host clock by an AudioClock. A piece whose time the clock cannot tell
// yet (was the reader late, or was the source quiet?) waits, with those after
// it, until it can: a few pieces, a tenth of a second or so.
class StampedSound {
public:
    // `piece(time, samples)` and `hole(frames)`, in the order they came.
    using Piece = std::function<void(HostTime time, std::span<const float> samples)>;
    using Hole = std::function<void(std::int64_t frames)>;

    StampedSound(int sampleRate, int channels) : clock_(sampleRate), channels_(channels) {}

    // Interleaved samples read at `arrived`, when `waiting` frames (these
    // first among them) were there to be read.
    void add(HostTime arrived, std::span<const float> samples, std::int64_t waiting,
             const Piece& piece, const Hole& hole);
    // Frames the server lost.
    void lose(std::int64_t frames, const Piece& piece, const Hole& hole);
    // The stream ends: what waits goes on.
    void flush(const Piece& piece, const Hole& hole);

private:
    struct Waiting {
        std::int64_t position = 0;
        std::vector<float> samples;
        std::int64_t lost = 0; // a hole of these frames, when no samples
    };
    void release(const Piece& piece, const Hole& hole);

    AudioClock clock_;
    int channels_;
    std::deque<Waiting> waiting_;
};

} // namespace platform

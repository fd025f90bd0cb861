#pragma once

#include "platform/MediaSamples.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

// Where the host-clock times of a stream of samples come from: the count of
// samples since an anchor (the time of sample 0), so that consecutive pieces
// join without gaps or jitter. The anchor comes from arrivals alone, never
// from the latency the server reports: that is far off while a stream starts
// (hundreds of milliseconds, shrinking piece by piece) and wanders while the
// machine is busy. The last sample waiting to be read at an arrival was
// captured at that arrival or before, so each arrival bounds the anchor from
// above, however late the reader got to it; the anchor is the tightest bound
// of the last `window` (so it follows a slow drift of the sound card's clock
// either way, a few microseconds at a time).
//
// Bounds more than `quiet` above the anchor mean one of two things. A reader
// (or a server) that was held up finds the sound of that while piece after
// piece, faster than it plays: the bounds come back down as it catches up,
// and the sound is whole and on the count. A source that made nothing for a
// while (an idle output makes no samples at all, and the count knows nothing
// of the pause) delivers again at its own pace: the bounds stay up, and the
// anchor starts afresh there. While the bounds are up the pieces' times are
// open, until the bounds came back, or pieces came at their own pace for
// `settle`.
class AudioClock {
public:
    explicit AudioClock(int sampleRate, HostTime quiet = 200'000'000,
                        HostTime window = 5'000'000'000, HostTime settle = 150'000'000)
        : rate_(sampleRate), quiet_(quiet), window_(window), settle_(settle) {}

    // Takes the next `frames` frames, read at `arrived` when `waiting` frames
    // (these first among them) were there to be read: gives the position of
    // the first of them on the count.
    std::int64_t take(HostTime arrived, std::int64_t frames, std::int64_t waiting);
    // Frames the server lost: the next piece starts this much later.
    void skip(std::int64_t frames) { counted_ += frames; }
    // Whether the time of every position taken so far is known.
    bool settled() const { return raised_.empty(); }
    // Whether such a piece shows a quiet spell after the pieces whose times
    // are open: those were a short sound of their own, and take() settles
    // them before it takes this one.
    bool quietAgain(HostTime arrived, std::int64_t frames, std::int64_t waiting) const;
    // Makes the times known now (the stream ends, or quietAgain()): the
    // pieces that came after a quiet spell count from there.
    void settle();
    // The time of a position on the count; final for positions taken while
    // settled() holds.
    HostTime timeOf(std::int64_t position) const;

    // Pieces that must come at their own pace before a quiet spell is taken.
    static constexpr int kQuietPieces = 3;

private:
    struct Bound {
        HostTime arrived;
        HostTime anchor;
    };
    HostTime duration(std::int64_t frames) const { return frames * 1'000'000'000 / rate_; }
    Bound boundOf(HostTime arrived, std::int64_t frames, std::int64_t waiting) const;
    void add(Bound bound);
    void startAfresh();

    int rate_;
    HostTime quiet_;
    HostTime window_;
    HostTime settle_;
    std::int64_t counted_ = 0;
    // The bounds of the window that may still become the tightest, oldest
    // first; the first is the anchor.
    std::deque<Bound> bounds_;
    // The bounds, in order, that stand more than `quiet` above the anchor,
    // with the positions of their pieces; those from `level_` on came at the
    // source's own pace.
    struct Raised {
        Bound bound;
        std::int64_t position;
    };
    std::deque<Raised> raised_;
    std::size_t level_ = 0;
};

} // namespace platform

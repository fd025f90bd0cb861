#pragma once

#include "platform/MediaSamples.h"

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

namespace platform {

// One sound track made of several streams that are recorded apart: the sum
// of their samples, clipped, on the frames of the track's own clock. The
// clock is a source that flows without a break (an output's monitor); its
// pieces say when each frame of the track is and how many there are, so the
// track never has a gap where no stream plays. A stream is placed by the
// host time of its first piece and then laid sample after sample, as it
// comes from the same output; it moves only when its stamps stray from that
// by more than a slack (it stopped delivering for a while). A piece of the
// track goes out once every stream has delivered up to its end, or once it
// has waited `hold` frames of the clock for one that fell behind; what a
// stream brings for frames already gone out is dropped.
class StreamMixer {
public:
    using StreamId = std::uint32_t;

    // Interleaved float samples of `channels` channels at `rate` frames a
    // second, for the clock's pieces and the streams' alike.
    StreamMixer(int rate, int channels, std::int64_t holdFrames, std::int64_t slackFrames);

    // The track's next frames: as many as `whole` holds, the first of them at
    // `time`. `whole` is the clock's own sound, which the track takes instead
    // of the mix once mixing is given up.
    void clock(HostTime time, std::span<const float> whole);
    // The clock lost `frames` frames: the track skips them.
    void skipClock(std::int64_t frames);
    // A stream whose sound is on its way: the track waits for its first
    // samples (as long as it waits for one that fell behind).
    void open(StreamId stream);
    // A stream's next samples, the first of them at `time`.
    void add(StreamId stream, HostTime time, std::span<const float> samples);
    // The stream lost `frames` frames: its next samples come that much later.
    void skip(StreamId stream, std::int64_t frames);
    // The stream ended: it is not waited for any more; what it brought
    // still goes into the track.
    void end(StreamId stream);
    // From now on the track is the clock's own sound: a stream could not be
    // recorded alone.
    void useWhole();

    // The pieces of the track ready to go, in order, each stamped with the
    // time of its clock piece.
    std::vector<AudioChunk> take();
    // The streams opened that had brought nothing yet when a piece of the
    // track went out without them, since the last call.
    std::vector<StreamId> takeUnheard();

    // How far a stream's samples may run ahead of the clock (while the clock
    // stalls) before the oldest are let go of.
    static constexpr std::int64_t aheadLimitSeconds = 4;

private:
    struct Piece {
        HostTime time;
        std::int64_t position; // of its first frame, in frames of the track
        std::int64_t frames;
        std::vector<float> whole;
    };
    // Its samples wait for the track at the frames [start, next).
    struct Stream {
        bool placed = false;
        bool ended = false;
        std::int64_t start = 0;
        std::int64_t next = 0;
        std::deque<float> samples;
    };

    // Where a sample taken at `time` lands, by the latest clock piece.
    std::int64_t positionOf(HostTime time) const;
    void place(Stream& stream, HostTime time);
    void append(Stream& stream, std::span<const float> samples);
    bool ready(const Piece& piece) const;
    void flush();
    AudioChunk mix(const Piece& piece);
    void dropBefore(Stream& stream, std::int64_t position) const;
    std::int64_t aheadLimit() const { return aheadLimitSeconds * rate_; }

    const int rate_;
    const int channels_;
    const std::int64_t hold_;
    const std::int64_t slack_;
    bool whole_ = false;
    // The latest clock piece's time and position, once one came.
    bool clocked_ = false;
    HostTime clockTime_ = 0;
    std::int64_t clockPosition_ = 0;
    // Where the clock's next frame goes, and where the track went out to.
    std::int64_t clockEnd_ = 0;
    std::int64_t sent_ = 0;
    std::deque<Piece> waiting_;
    std::map<StreamId, Stream> streams_;
    // Stream pieces that came before the clock's first, placed when it comes.
    struct Early {
        StreamId stream;
        HostTime time;
        std::vector<float> samples;
    };
    std::deque<Early> early_;
    std::vector<AudioChunk> ready_;
    std::vector<StreamId> unheard_;
};

} // namespace platform

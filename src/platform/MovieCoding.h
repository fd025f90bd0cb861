#pragma once

// What every movie we read or write is coded with, on FFmpeg's side; the
// sound's rate and channels are in MediaSamples.h.

extern "C" {
#include <libavutil/rational.h>
}

namespace platform::movie {

// AAC at 160 kbit/s for each sound track.
inline constexpr int soundBitRate = 160000;
// The video clock: fine enough for any frame rate and the timestamps of a
// paused and resumed recording, and what MPEG-4 players expect.
inline constexpr AVRational videoTimeBase{1, 90000};
// Times closer than this, in seconds, are the same instant: a frame stamped a
// rounding error before the start is the frame at the start.
inline constexpr double sameTime = 1e-4;
// Packets in a row that may fail to decode before a stream counts as damaged,
// so a long damaged file is not read to its end for one frame.
inline constexpr int maxBadPackets = 32;

} // namespace platform::movie

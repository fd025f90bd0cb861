#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace platform {

// Nanoseconds on CLOCK_MONOTONIC: the one clock that every frame and every
// piece of sound of a recording is stamped on, so that they line up.
using HostTime = std::int64_t;

HostTime hostTimeNow();

// One whole picture of what is being recorded, already at the size written.
struct VideoFrame {
    QImage image; // RGB32
    HostTime time = 0;
};

// The sound of every recording and movie: 48 kHz stereo.
inline constexpr int kSoundRate = 48000;
inline constexpr int kSoundChannels = 2;

// Sound as kSoundRate interleaved stereo floats; `time` is that of the first
// sample.
struct AudioChunk {
    std::vector<float> samples;
    HostTime time = 0;
};

} // namespace platform

#pragma once

// Shared by this folder's PulseAudio record streams.

#include "platform/AudioSource.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <span>

namespace platform::pulse {

// Reads everything waiting on a record stream of interleaved floats of
// `channels` channels: each piece goes to `piece(time, samples)` stamped by
// `clock`, each hole (samples the server lost) to `hole(frames)`. Called from
// the stream's read callback.
template <typename Piece, typename Hole>
void readStamped(pa_stream* stream, AudioClock& clock, int channels, Piece piece, Hole hole) {
    const std::size_t frameBytes = sizeof(float) * std::size_t(channels);
    // Everything waiting now was captured by now.
    const HostTime arrived = hostTimeNow();
    const size_t readable = pa_stream_readable_size(stream);
    std::int64_t waiting = readable == size_t(-1) ? 0 : std::int64_t(readable / frameBytes);
    while (pa_stream_readable_size(stream) > 0) {
        const void* bytes = nullptr;
        size_t length = 0;
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) {
            return;
        }
        const auto frames = std::int64_t(length / frameBytes);
        if (bytes == nullptr) {
            clock.skip(frames);
            hole(frames);
        } else if (frames > 0) {
            const HostTime time = clock.stamp(arrived, frames, waiting);
            piece(time, std::span<const float>(static_cast<const float*>(bytes),
                                               std::size_t(frames) * std::size_t(channels)));
        }
        waiting = std::max<std::int64_t>(waiting - frames, 0);
        pa_stream_drop(stream);
    }
}

} // namespace platform::pulse

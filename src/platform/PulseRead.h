#pragma once

// Shared by this folder's PulseAudio record streams.

#include "platform/StampedSound.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <span>

namespace platform::pulse {

// Reads everything waiting on a record stream of interleaved floats of
// `channels` channels into `sound`, which hands on each piece stamped and
// each hole (samples the server lost), in order. Called from the stream's
// read callback.
inline void readStamped(pa_stream* stream, StampedSound& sound, int channels,
                        const StampedSound::Piece& piece, const StampedSound::Hole& hole) {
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
            sound.lose(frames, piece, hole);
        } else if (frames > 0) {
            sound.add(arrived,
                      std::span<const float>(static_cast<const float*>(bytes),
                                             std::size_t(frames) * std::size_t(channels)),
                      waiting, piece, hole);
        }
        waiting = std::max<std::int64_t>(waiting - frames, 0);
        pa_stream_drop(stream);
    }
}

} // namespace platform::pulse

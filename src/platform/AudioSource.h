#pragma once

#include "platform/MediaSamples.h"

#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace platform {

// Sound from the sound server (PulseAudio, or PipeWire's PulseAudio server)
// as 48 kHz stereo floats, stamped on the host clock like the frames of the
// screen, so both line up in a recording.
class AudioSource {
public:
    enum class Device {
        systemOutput, // what the default output plays (its monitor)
        microphone,   // the default input, unless that is only an output's monitor
    };
    // On the sound server's thread, in order.
    using Deliver = std::function<void(AudioChunk chunk)>;
    // On the sound server's thread, once, when the server or the stream went
    // away; nothing is delivered after it.
    using Failure = std::function<void(const QString& message)>;

    // Connects and starts delivering. The message says why it could not: no
    // sound server, or no such device.
    static std::variant<std::unique_ptr<AudioSource>, QString> open(Device device, Deliver deliver,
                                                                    Failure failure);
    // Disconnects; no callback runs after it returns.
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The source's name on the server.
    QString deviceName() const;

private:
    AudioSource();
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform

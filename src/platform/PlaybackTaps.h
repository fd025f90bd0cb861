#pragma once

#include "platform/StampedSound.h"
#include "platform/StreamMixer.h"

#include <QString>

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Records each stream that another program plays on one output alone (the
// output's monitor, limited to that stream), from when it appears until it
// ends or leaves the output, into a mixer. The streams of this process (the
// capture sound, the video editor's playback) are left out. Lives on the
// sound server's thread: made, used and closed with the loop locked.
class PlaybackTaps {
public:
    // `sink` is the output's index, `monitor` its monitor source; `mixed`
    // runs after the mixer took sound, to send on what is ready.
    PlaybackTaps(pa_context* context, std::uint32_t sink, QString monitor, StreamMixer& mixer,
                 std::function<void()> mixed);
    // Closes (the loop locked).
    ~PlaybackTaps();
    PlaybackTaps(const PlaybackTaps&) = delete;
    PlaybackTaps& operator=(const PlaybackTaps&) = delete;

    // Starts following the output's streams.
    void start();
    // After the mixer sent pieces on: a stream that plays while its
    // recording brings nothing (PipeWire's server may link it to nothing)
    // would be lost, so the track takes the output whole from then on.
    void heedUnheard();

private:
    struct Tap;
    static void subscribed(pa_context* context, pa_subscription_event_type_t type,
                           std::uint32_t index, void* data);
    static void inputFound(pa_context* context, const pa_sink_input_info* info, int eol,
                           void* data);
    void ask(std::uint32_t input);
    void consider(const pa_sink_input_info& info);
    void open(std::uint32_t input, bool corked);
    void tapChanged(Tap& tap);
    void tapReadable(Tap& tap);
    void disconnect(Tap& tap);
    // Where the tap's stamped sound goes.
    StampedSound::Piece landed(Tap& tap);
    StampedSound::Hole lost(Tap& tap);
    void giveUp(const char* why);

    pa_context* context_;
    std::uint32_t sink_;
    QByteArray monitor_;
    StreamMixer& mixer_;
    std::function<void()> mixed_;
    bool givenUp_ = false;
    StreamMixer::StreamId nextId_ = 1;
    // By the index of the sink input each records.
    std::map<std::uint32_t, std::unique_ptr<Tap>> taps_;
    // Taps of each sink input still there that ended before they started:
    // one whose tap keeps failing is not tried for ever.
    std::map<std::uint32_t, int> tries_;
};

} // namespace platform

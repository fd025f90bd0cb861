#pragma once

#include "recording/RecordingSink.h"

#include "platform/MediaSamples.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace recording {

// Where a recording's pictures and sound go while its movie may still be
// opening: from the recording's first moment on they are held (a few
// pictures, seconds of sound) and handed to the sink, in order, as soon as it
// exists; from then on they go straight through. Before it holds, and after
// it is closed, everything is let go of. Any thread.
class SinkGate {
public:
    // At most `heldFrames` pictures are held (at least one).
    explicit SinkGate(int heldFrames = 1);
    SinkGate(const SinkGate&) = delete;
    SinkGate& operator=(const SinkGate&) = delete;

    // The recording has begun: what comes from now on is kept for the sink.
    void hold(int heldFrames);
    // Hands what was held to `sink` and lets the rest through; nothing when
    // closed. The sink outlives the gate's use of it (close() first).
    void open(RecordingSink* sink);
    // Lets go of what was held; nothing goes through from now on.
    void close();

    // From the pictures' thread: into the sink's queue, or held. False when
    // the picture costs the movie one: let go of (before the hold, after the
    // close), or held in the place of the newest held one while the movie
    // still opens and the pictures held are all it may hold.
    bool appendVideo(const platform::VideoFrame& frame);
    // From the sound server's threads.
    void appendAudio(const platform::AudioChunk& chunk, AudioTrack track);
    // How full what the pictures go to is, from 0 to 1: the held pictures
    // until the sink is there, then the encoder's queue and what is on its
    // way to it.
    double fullness() const;

private:
    enum class State { dropping, holding, open, closed };
    void post(const platform::VideoFrame& frame);

    mutable std::mutex mutex_;
    State state_ = State::dropping;
    RecordingSink* sink_ = nullptr;
    int heldFrames_ = 1;
    std::deque<platform::VideoFrame> frames_;
    std::deque<std::pair<platform::AudioChunk, AudioTrack>> sound_;
    platform::HostTime soundHeld_ = 0;
    // Pictures posted onto the sink's queue and not yet appended.
    std::shared_ptr<std::atomic<int>> posted_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace recording

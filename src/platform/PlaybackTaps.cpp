/*
 * Records each sink input that another process plays on one output by opening a record stream on
 * the output's monitor, limited to that input, and feeding its stamped samples to the mixer under
 * a stream id of its own. start() subscribes to sink-input events and lists the inputs already
 * there; each event or listed input passes through ask and inputFound to consider, which opens a
 * Tap for a new input on this sink. tapChanged opens the mixer stream once the tap is ready; when
 * the tap fails or ends, it flushes, ends and drops the tap and asks about the input again. A
 * refusal, a playing stream that brings nothing, or a stream that cannot be made leads to giveUp,
 * which switches the mixer to the whole output and stops new taps.
 */
#include "platform/PlaybackTaps.h"

#include "platform/MediaSamples.h"
#include "platform/PulseRead.h"
#include "platform/RecordingTrace.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// An input whose taps failed before becoming ready this many times is not tried again until its
// removal clears its count.
constexpr int kMostTries = 3;

// Whether a sink input is played by this process: the server stamps every
// stream with its client's process id and host.
bool playedByUs(const pa_proplist* properties) {
    const char* pid = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    // The process id property is decimal text, so it is compared with getpid() written the same
    // way.
    if (pid == nullptr || QByteArray(pid) != QByteArray::number(qint64(::getpid()))) {
        return false;
    }
    const char* host = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_HOST);
    char ours[256] = {};
    // Once the pid matches, a missing host or an unreadable host name counts as ours; otherwise
    // the host must equal this machine's name.
    return host == nullptr || pa_get_host_name(ours, sizeof ours) == nullptr ||
           std::strcmp(host, ours) == 0;
}

} // namespace

// One per recorded sink input, owned by taps_; the stream callbacks hold its address, which the
// unique_ptr keeps fixed while the map changes.
struct PlaybackTaps::Tap {
    PlaybackTaps* owner = nullptr;
    StreamMixer::StreamId id = 0;
    std::uint32_t input = PA_INVALID_INDEX;
    pa_stream* stream = nullptr;
    StampedSound sound{kSoundRate, kSoundChannels};
    bool ready = false;
    // Whether the program paused it: then it may bring nothing.
    bool corked = false;
};

PlaybackTaps::PlaybackTaps(pa_context* context, std::uint32_t sink, QString monitor,
                           StreamMixer& mixer, std::function<void()> mixed)
    : context_(context)
    , sink_(sink)
    , monitor_(monitor.toUtf8())
    , mixer_(mixer)
    , mixed_(std::move(mixed)) {}

PlaybackTaps::~PlaybackTaps() {
    // Cleared first so no event reaches this object while its taps are being closed.
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    for (auto& [input, tap] : taps_) {
        disconnect(*tap);
    }
}

void PlaybackTaps::start() {
    pa_context_set_subscribe_callback(context_, &PlaybackTaps::subscribed, this);
    // Subscribed before the listing so an input that appears in between is still seen; an input
    // reported twice only updates its corked flag.
    if (pa_operation* operation =
            pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
    if (pa_operation* operation =
            pa_context_get_sink_input_info_list(context_, &PlaybackTaps::inputFound, this)) {
        pa_operation_unref(operation);
    }
}

void PlaybackTaps::subscribed(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                              void* data) {
    auto* self = static_cast<PlaybackTaps*>(data);
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Only sink-input events matter; the facility and event kind are separate bit fields of type.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        return;
    }
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        // Removal only forgets the failure count; the tap itself ends through its stream's state
        // callback.
        self->tries_.erase(index);
    } else {
        // New, or changed: it may have moved onto this output.
        self->ask(index);
    }
}

void PlaybackTaps::ask(std::uint32_t input) {
    if (givenUp_) {
        return;
    }
    if (pa_operation* operation =
            pa_context_get_sink_input_info(context_, input, &PlaybackTaps::inputFound, this)) {
        pa_operation_unref(operation);
    }
}

void PlaybackTaps::inputFound(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    // A nonzero eol marks the end of the list, and info is then null.
    if (eol == 0 && info != nullptr) {
        static_cast<PlaybackTaps*>(data)->consider(*info);
    }
}

void PlaybackTaps::consider(const pa_sink_input_info& info) {
    if (const auto tapped = taps_.find(info.index); tapped != taps_.end()) {
        tapped->second->corked = info.corked != 0;
        return;
    }
    // tries_[...] adds a zero count for an input not yet seen.
    if (givenUp_ || info.sink != sink_ || playedByUs(info.proplist) ||
        tries_[info.index] >= kMostTries) {
        return;
    }
    open(info.index, info.corked != 0);
}

void PlaybackTaps::open(std::uint32_t input, bool corked) {
    auto tap = std::make_unique<Tap>();
    tap->owner = this;
    tap->corked = corked;
    // Ids start at 1 and only grow, so an id is never reused by this object.
    tap->id = nextId_++;
    tap->input = input;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSoundRate, kSoundChannels};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    tap->stream = pa_stream_new(context_, "Recording one stream", &spec, &map);
    if (tap->stream == nullptr) {
        giveUp(pa_strerror(pa_context_errno(context_)));
        return;
    }
    // Limits the monitor recording to this one sink input.
    pa_stream_set_monitor_stream(tap->stream, input);
    pa_stream_set_state_callback(
        tap->stream,
        [](pa_stream*, void* data) {
            auto* t = static_cast<Tap*>(data);
            t->owner->tapChanged(*t);
        },
        tap.get());
    pa_stream_set_read_callback(
        tap->stream,
        [](pa_stream*, size_t, void* data) {
            auto* t = static_cast<Tap*>(data);
            t->owner->tapReadable(*t);
        },
        tap.get());
    // A stream is placed by when its first piece came, which is one piece
    // after the monitor had the same sound: 10 ms pieces keep it within a
    // frame of the pictures, and ask the output for no shorter latency than
    // that (smaller ones would risk its playing running dry).
    pa_buffer_attr attributes;
    attributes.maxlength = std::uint32_t(-1);
    // 10 ms of float stereo at kSoundRate; the -1 fields leave the server's defaults.
    attributes.fragsize = std::uint32_t(pa_usec_to_bytes(10'000, &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(tap->stream, monitor_.constData(), &attributes, flags) < 0) {
        // The tap is not in taps_ yet, so giveUp would not close its stream.
        disconnect(*tap);
        giveUp(pa_strerror(pa_context_errno(context_)));
        return;
    }
    taps_.emplace(input, std::move(tap));
}

void PlaybackTaps::tapChanged(Tap& tap) {
    const pa_stream_state_t state = pa_stream_get_state(tap.stream);
    if (state == PA_STREAM_READY) {
        tap.ready = true;
        mixer_.open(tap.id);
        return;
    }
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) {
        return;
    }
    // A stream that ends, or leaves the output, takes its recording with it.
    // One that the server refuses to record alone while it plays on: the
    // track becomes the whole output, ours included, rather than lose it.
    const int error = pa_context_errno(context_);
    // NOENTITY or KILLED mean the input went away, which is not counted as a refusal.
    const bool refused = !tap.ready && state == PA_STREAM_FAILED && error != PA_ERR_NOENTITY &&
                         error != PA_ERR_KILLED;
    // Copied because erasing the tap destroys it while input is still needed for ask.
    const std::uint32_t input = tap.input;
    if (!tap.ready) {
        ++tries_[input];
    }
    // Remaining samples go to the mixer before its stream is ended.
    tap.sound.flush(landed(tap), lost(tap));
    mixer_.end(tap.id);
    disconnect(tap);
    taps_.erase(input);
    if (refused) {
        giveUp(pa_strerror(error));
    } else {
        // It may have left and come back at once.
        ask(input);
    }
    // Runs after the tap is gone so the mixer can send on what the ended stream leaves ready.
    mixed_();
}

void PlaybackTaps::heedUnheard() {
    for (StreamMixer::StreamId id : mixer_.takeUnheard()) {
        const auto tap = std::find_if(taps_.begin(), taps_.end(),
                                      [id](const auto& entry) { return entry.second->id == id; });
        // A corked stream may rightly bring nothing.
        if (tap != taps_.end() && !tap->second->corked) {
            giveUp("a stream that plays brings nothing");
            // giveUp empties taps_, so nothing is left to check.
            return;
        }
    }
}

void PlaybackTaps::giveUp(const char* why) {
    qCWarning(recordingTrace,
              "The sound server cannot record one stream alone (%s): the computer's sound is "
              "recorded whole",
              why);
    // Set first so that later events and listings open no new taps.
    givenUp_ = true;
    mixer_.useWhole();
    for (auto& [input, tap] : taps_) {
        disconnect(*tap);
    }
    taps_.clear();
}

void PlaybackTaps::tapReadable(Tap& tap) {
    // readStamped hands pieces to landed and gaps to lost.
    pulse::readStamped(tap.stream, tap.sound, kSoundChannels, landed(tap), lost(tap));
    mixed_();
}

StampedSound::Piece PlaybackTaps::landed(Tap& tap) {
    // Captures the id by value, not the Tap, so the callback never refers to a freed tap.
    return [this, id = tap.id](HostTime time, std::span<const float> samples) {
        mixer_.add(id, time, samples);
    };
}

StampedSound::Hole PlaybackTaps::lost(Tap& tap) {
    return [this, id = tap.id](std::int64_t frames) { mixer_.skip(id, frames); };
}

void PlaybackTaps::disconnect(Tap& tap) {
    if (tap.stream == nullptr) {
        return;
    }
    // Cleared before disconnecting so the stream's own change to terminated does not reach
    // tapChanged.
    pa_stream_set_read_callback(tap.stream, nullptr, nullptr);
    pa_stream_set_state_callback(tap.stream, nullptr, nullptr);
    pa_stream_disconnect(tap.stream);
    pa_stream_unref(tap.stream);
    // Nulled so a second call, from giveUp or the destructor, does nothing.
    tap.stream = nullptr;
}

} // namespace platform

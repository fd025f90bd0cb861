/*
 * Records sound from the PulseAudio-compatible server on its own threaded main loop and hands
 * stamped chunks to the caller's Deliver callback. open() starts the loop and, holding its lock,
 * has connectAndStart() connect the context, ask for the server's defaults, resolve the device's
 * name and connect a record stream, each wait bounded by a timer. The static callbacks run on the
 * loop's thread, write into the shared State and signal the loop so that waitFor() wakes to check
 * again. For the system output the monitor's pieces only drive the StreamMixer's clock,
 * PlaybackTaps feed it the other programs' streams, and sendMixed() forwards what the mixer has
 * ready.
 */
#include "platform/AudioSource.h"

#include "platform/MediaSamples.h"
#include "platform/PlaybackTaps.h"
#include "platform/PulseConnecting.h"
#include "platform/PulseRead.h"
#include "platform/PulseTeardown.h"
#include "platform/StreamMixer.h"

#include <pulse/pulseaudio.h>

#include <QObject>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace platform {

namespace {
constexpr pa_usec_t kConnectTimeout = 5 * PA_USEC_PER_SEC;
// How long the computer's sound waits for a stream of another program that
// fell behind the output's monitor; and how far a stream's stamps may stray
// from its own count before it is placed anew: more than PipeWire's pieces
// of 1024 or 2048 samples, by which they jump while a stream starts.
constexpr std::int64_t kMixHold = kSoundRate / 5;
// With 48 kHz sound, kMixHold is 9600 samples (0.2 s) and kMixSlack 2400 samples (50 ms), above a
// jump of 2048.
constexpr std::int64_t kMixSlack = kSoundRate / 20;
} // namespace

// Shared by the opening thread and the loop's callbacks, which receive a raw pointer to it; both
// touch it under the loop's lock.
struct AudioSource::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Deliver deliver;
    Failure failure;
    StampedSound sound{kSoundRate, kSoundChannels};
    QString device;
    // The computer's sound without our own: the monitor only keeps time, the
    // streams of other programs are recorded apart and mixed on it.
    std::unique_ptr<StreamMixer> mixer;
    std::unique_ptr<PlaybackTaps> taps;
    bool timedOut = false;
    // Set during teardown; send() and fail() then stay silent.
    bool closing = false;
    bool failed = false;
    // Answers of the server's introspection, read under the loop's lock.
    bool answered = false;
    QString defaultSink;
    QString defaultSource;
    QString monitorOfSink;
    std::uint32_t sinkIndex = PA_INVALID_INDEX;
    bool sourceIsMonitor = false;
    bool found = false;

    // Reports at most once, and never while closing, so Failure runs once or not at all.
    void fail(const QString& message) {
        if (closing || failed) {
            return;
        }
        failed = true;
        if (failure) {
            failure(message);
        }
    }

    static void contextChanged(pa_context* context, void* data) {
        auto* s = static_cast<State*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        // Only a break after the stream exists is reported; while connecting, waitFor() sees the
        // bad state and connectAndStart() returns its own message. The signal is sent in every
        // case so a waiting thread checks again.
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            if (s->stream != nullptr) {
                s->fail(QObject::tr("The sound server stopped during the recording."));
            }
        }
        pa_threaded_mainloop_signal(s->loop, 0);
    }

    static void streamChanged(pa_stream* stream, void* data) {
        auto* s = static_cast<State*>(data);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // deliver is set only once open() succeeded, so a stream that fails while being connected
        // shows up as connectAndStart()'s error, not as a Failure.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && s->deliver) {
            s->fail(
                QObject::tr("The sound stream of “%1” ended during the recording.").arg(s->device));
        }
        pa_threaded_mainloop_signal(s->loop, 0);
    }

    static void readable(pa_stream* stream, size_t, void* data) {
        auto* s = static_cast<State*>(data);
        pulse::readStamped(
            stream, s->sound, kSoundChannels,
            [s](HostTime time, std::span<const float> samples) {
                // With a mixer the monitor's pieces only set its clock, and frames the server lost
                // move the clock too; without one each piece is copied into a chunk and delivered
                // as it is.
                if (s->mixer) {
                    s->mixer->clock(time, samples);
                } else {
                    s->send({std::vector<float>(samples.begin(), samples.end()), time});
                }
            },
            [s](std::int64_t frames) {
                if (s->mixer) {
                    s->mixer->skipClock(frames);
                }
            });
        // Runs after every read, so that mixed sound the new clock makes ready goes out at once.
        s->sendMixed();
    }

    void send(AudioChunk chunk) {
        if (deliver && !closing) {
            deliver(std::move(chunk));
        }
    }

    void sendMixed() {
        if (taps) {
            taps->heedUnheard();
        }
        if (mixer) {
            for (AudioChunk& chunk : mixer->take()) {
                send(std::move(chunk));
            }
        }
    }

    static void timeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* s = static_cast<State*>(data);
        s->timedOut = true;
        pa_threaded_mainloop_signal(s->loop, 0);
    }

    static void serverInfo(pa_context*, const pa_server_info* info, void* data) {
        auto* s = static_cast<State*>(data);
        // A missing name becomes an empty string, which connectAndStart() takes as no such device.
        if (info != nullptr) {
            s->defaultSink =
                QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
            s->defaultSource =
                QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        }
        s->answered = true;
        pa_threaded_mainloop_signal(s->loop, 0);
    }

    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* s = static_cast<State*>(data);
        // The server calls this once per entry and then once with eol set; only that last call
        // marks the answer, so runOperation() waits for the whole list, and found tells whether
        // any entry came.
        if (eol == 0 && info != nullptr) {
            s->found = true;
            s->monitorOfSink = QString::fromUtf8(info->monitor_source_name);
            s->sinkIndex = info->index;
        } else {
            s->answered = true;
        }
        pa_threaded_mainloop_signal(s->loop, 0);
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* s = static_cast<State*>(data);
        if (eol == 0 && info != nullptr) {
            s->found = true;
            // A source that is the monitor of a sink is not taken for a microphone.
            s->sourceIsMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        } else {
            s->answered = true;
        }
        pa_threaded_mainloop_signal(s->loop, 0);
    }

    // Waits (holding the lock) until `done` holds, the deadline passes or the
    // context breaks.
    template <typename Done> bool waitFor(Done done) {
        while (!done()) {
            // Gives up on the deadline or a broken context instead of waiting forever;
            // pa_threaded_mainloop_wait releases the lock while it sleeps and takes it again
            // before returning.
            if (timedOut || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
        return true;
    }

    // A null operation means the request was not sent. answered is cleared first so an earlier
    // answer cannot end this wait, and the operation is unreferenced even when the wait fails.
    bool runOperation(pa_operation* operation) {
        if (operation == nullptr) {
            return false;
        }
        answered = false;
        const bool ok = waitFor([this] { return answered; });
        pa_operation_unref(operation);
        return ok;
    }

    // Runs with the loop's lock held; returns an empty string on success, otherwise the message
    // for open() to hand back.
    QString connectAndStart(Device which) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        context = pa_context_new(api, "Vexlin Capture");
        if (context == nullptr) {
            return QObject::tr("The sound server could not be reached.");
        }
        pa_context_set_state_callback(context, &State::contextChanged, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return QObject::tr("No sound server is running (PulseAudio or PipeWire).");
        }
        pa_context_rttime_new(context, pa_rtclock_now() + kConnectTimeout, &State::timeout, this);
        if (!waitFor([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; })) {
            return QObject::tr("No sound server is running (PulseAudio or PipeWire).");
        }
        if (!runOperation(pa_context_get_server_info(context, &State::serverInfo, this))) {
            return QObject::tr("The sound server did not answer.");
        }
        QString name;
        if (which == Device::systemOutput) {
            found = false;
            // The system output is recorded through the default sink's monitor source; no default
            // sink, no answer, no such sink or a sink without a monitor all give the same message.
            if (defaultSink.isEmpty() ||
                !runOperation(pa_context_get_sink_info_by_name(
                    context, defaultSink.toUtf8().constData(), &State::sinkInfo, this)) ||
                !found || monitorOfSink.isEmpty()) {
                return QObject::tr("The sound server has no output whose sound could be recorded.");
            }
            name = monitorOfSink;
        } else {
            found = false;
            if (defaultSource.isEmpty() ||
                !runOperation(pa_context_get_source_info_by_name(
                    context, defaultSource.toUtf8().constData(), &State::sourceInfo, this)) ||
                !found || sourceIsMonitor) {
                return QObject::tr("No microphone was found.");
            }
            name = defaultSource;
        }
        device = name;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kSoundRate, kSoundChannels};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        stream = pa_stream_new(context, "Recording", &spec, &map);
        if (stream == nullptr) {
            return QObject::tr("The sound server refused a recording stream.");
        }
        pa_stream_set_state_callback(stream, &State::streamChanged, this);
        pa_stream_set_read_callback(stream, &State::readable, this);
        // Small pieces, so that sound reaches the movie about as soon as the
        // pictures do.
        pa_buffer_attr attributes;
        attributes.maxlength = std::uint32_t(-1);
        // 20 ms of 48 kHz stereo floats: 960 frames × 8 bytes = 7680 bytes. The fields set to -1
        // are left to the server.
        attributes.fragsize = std::uint32_t(pa_usec_to_bytes(20'000, &spec));
        attributes.tlength = attributes.prebuf = attributes.minreq = std::uint32_t(-1);
        // ADJUST_LATENCY lets the fragment size set the latency; DONT_MOVE keeps the stream on
        // this device rather than letting the server move it elsewhere.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream, name.toUtf8().constData(), &attributes, flags) < 0) {
            return QObject::tr("The sound server refused to record “%1”.").arg(name);
        }
        // Cleared so that the first deadline, already spent on connecting, cannot end the stream's
        // wait; a fresh 5 s timer follows.
        timedOut = false;
        pa_context_rttime_new(context, pa_rtclock_now() + kConnectTimeout, &State::timeout, this);
        // Waits until the stream leaves CREATING, then accepts only READY; FAILED or TERMINATED
        // give the refusal message.
        if (!waitFor([this] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }) ||
            pa_stream_get_state(stream) != PA_STREAM_READY) {
            return QObject::tr("The sound server refused to record “%1”.").arg(name);
        }
        if (which == Device::systemOutput) {
            // Only the system output gets a mixer and taps, built once the monitor stream is
            // ready; the taps are handed the sink's index and the monitor's name.
            mixer = std::make_unique<StreamMixer>(kSoundRate, kSoundChannels, kMixHold, kMixSlack);
            taps = std::make_unique<PlaybackTaps>(context, sinkIndex, name, *mixer,
                                                  [this] { sendMixed(); });
            taps->start();
        }
        return {};
    }

    void close() {
        // The step handed to tearDown sets closing and drops the taps, so neither chunks nor
        // failures leave after it.
        pulse::tearDown(loop, context, stream, [this] {
            closing = true;
            taps.reset();
        });
    }
};

AudioSource::AudioSource() : d(std::make_unique<State>()) {}

// Closes before d is freed, as the loop's callbacks hold a raw pointer to the State.
AudioSource::~AudioSource() {
    d->close();
}

QString AudioSource::deviceName() const {
    return d->device;
}

std::variant<std::unique_ptr<AudioSource>, QString>
AudioSource::open(Device device, Deliver deliver, Failure failure) {
    std::unique_ptr<AudioSource> source(new AudioSource());
    State& s = *source->d;
    // Every early return below destroys the source, whose destructor runs close() on whatever was
    // made so far.
    s.loop = pa_threaded_mainloop_new();
    if (!pulse::mayConnect()) {
        return QObject::tr("The program is quitting.");
    }
    if (s.loop == nullptr || pa_threaded_mainloop_start(s.loop) < 0) {
        return QObject::tr("The sound server could not be reached.");
    }
    pa_threaded_mainloop_lock(s.loop);
    const QString error = s.connectAndStart(device);
    if (error.isEmpty()) {
        // The callbacks are installed only on success and under the lock, so a source that open()
        // never returns delivers and reports nothing.
        s.deliver = std::move(deliver);
        s.failure = std::move(failure);
    }
    pa_threaded_mainloop_unlock(s.loop);
    if (!error.isEmpty()) {
        return error;
    }
    return source;
}

} // namespace platform

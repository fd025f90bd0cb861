#include "recording/ScreenRecorder.h"

#include "recording/RecordingFiles.h"
#include "recording/SinkGate.h"

#include "desktop/ScreenGeometry.h"
#include "desktop/WindowList.h"
#include "platform/AudioSource.h"
#include "platform/ClientWindows.h"
#include "platform/FrameSource.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <future>

#include <unistd.h>

namespace recording {

// What the capture threads reach: the gate to the sink, and the recorder to
// tell of a failure while it exists.
struct ScreenRecorder::Route {
    SinkGate gate;
    // How far each sound track has been heard (the end of its last chunk on
    // the host clock), so that a stop can wait for the sound of its moment.
    std::atomic<platform::HostTime> heard[2] = {INT64_MIN, INT64_MIN};
    // Sound after this moment (the stop) is not the recording's.
    std::atomic<platform::HostTime> soundEnd{INT64_MAX};
    // A sound source or the screen went away (also before a recorder took
    // the route).
    std::atomic<bool> lost{false};
    bool soundLost = false;             // main thread only
    ScreenRecorder* recorder = nullptr; // main thread only
    bool failed = false;                // main thread only

    static void reportFailure(const std::weak_ptr<Route>& weak, const QString& message) {
        if (const std::shared_ptr<Route> route = weak.lock()) {
            route->lost.store(true);
        }
        QMetaObject::invokeMethod(qApp, [weak, message] {
            const std::shared_ptr<Route> route = weak.lock();
            if (!route || route->recorder == nullptr || route->failed) {
                return;
            }
            route->failed = true;
            if (route->recorder->onFailure) {
                route->recorder->onFailure(message);
            }
        });
    }

    // A sound source went away while recording: the pictures go on, the
    // sound tracks are silent from here, and the note says so.
    static void reportSoundLost(const std::weak_ptr<Route>& weak, const QString& message) {
        if (const std::shared_ptr<Route> route = weak.lock()) {
            route->lost.store(true);
        }
        QMetaObject::invokeMethod(qApp, [weak, message] {
            const std::shared_ptr<Route> route = weak.lock();
            if (!route || route->recorder == nullptr || route->failed || route->soundLost ||
                route->recorder->ended_) {
                return;
            }
            route->soundLost = true;
            ScreenRecorder& recorder = *route->recorder;
            QString reason = message;
            if (!reason.isEmpty()) {
                reason[0] = reason[0].toLower();
            }
            //: Note on the recording control bar when the sound stops during a recording; the
            //: reason (the sound server stopped…) follows
            recorder.soundNote_ = QCoreApplication::translate("recording::ScreenRecorder",
                                                              "Sound is no longer recorded: %1")
                                      .arg(reason);
            if (recorder.onSoundNote) {
                recorder.onSoundNote(recorder.soundNote_);
            }
        });
    }
};

namespace {

// How long a stop waits at most for the sound of its moment, and how often
// it looks whether it has come.
constexpr int soundTailWaitMs = 400;
constexpr int soundTailStepMs = 5;
constexpr platform::HostTime kSoundRate = 48000;

std::variant<std::unique_ptr<platform::AudioSource>, QString>
openAudio(platform::AudioSource::Device device, AudioTrack track,
          const std::shared_ptr<ScreenRecorder::Route>& route,
          std::function<void(const QString&)> failure) {
    const int heard = track == AudioTrack::system ? 0 : 1;
    return platform::AudioSource::open(
        device,
        // Through the gate, which lets it go until a recording begins. Straight
        // in from the sound server's thread: the sink's own thread may be busy
        // with a picture, and sound must not wait behind it.
        [route, heard, track](platform::AudioChunk chunk) {
            const platform::HostTime end = route->soundEnd.load();
            const platform::HostTime heardTo =
                chunk.time +
                platform::HostTime(chunk.samples.size() / 2) * 1'000'000'000 / kSoundRate;
            if (heardTo > end) {
                // Only what was heard up to the stop.
                const auto keep =
                    std::max<platform::HostTime>(end - chunk.time, 0) * kSoundRate / 1'000'000'000;
                chunk.samples.resize(std::size_t(keep) * 2);
            }
            if (!chunk.samples.empty()) {
                route->gate.appendAudio(chunk, track);
            }
            route->heard[heard].store(heardTo);
        },
        std::move(failure));
}

// The threads a recording is got ready on: opening sound devices and a
// movie's encoder can take seconds on a busy machine, and the main thread
// never waits for them. When the program quits, what they open for a
// recording that will not come gives up and is waited for
// (platform::WorkerPools).
QThreadPool& preparationThreads() {
    // A movie being opened waits for its sound devices on one of them.
    static QThreadPool& threads =
        platform::WorkerPools::make(QStringLiteral("Vexlin.recording-preparation"), 16);
    return threads;
}

// Closes what a recording got ready and no recording takes, on a preparation
// thread. Once the program quits, on the caller's: the pools are no longer
// waited for then, and a movie's writer still closing would run on into the
// libraries' clean-up.
void letGo(std::function<void()> closing) {
    if (platform::WorkerPools::isStopping()) {
        closing();
        return;
    }
    preparationThreads().start(std::move(closing));
}

// Cancels a movie that no recording takes, away from the main thread: its
// writer waits for its encoder to stop.
void discard(std::unique_ptr<RecordingSink> sink) {
    if (sink) {
        letGo([sink = std::shared_ptr<RecordingSink>(std::move(sink))] { sink->cancel(); });
    }
}

void runOnMainThread(std::function<void()> task) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
    }
}

// The note of the control bar for sound that was asked for and cannot be
// recorded, or nothing.
QString missingSoundNote(const std::optional<QString>& system,
                         const std::optional<QString>& microphone) {
    // The reason follows a colon, as a clause.
    const auto clause = [](QString reason) {
        if (!reason.isEmpty()) {
            reason[0] = reason[0].toLower();
        }
        return reason;
    };
    if (system && microphone && *system == *microphone) {
        //: Note on the recording control bar; the reason (no sound server…) follows
        return QCoreApplication::translate("recording::ScreenRecorder",
                                           "Recording without sound: %1")
            .arg(clause(*system));
    }
    QStringList notes;
    if (system) {
        //: Note on the recording control bar; the reason follows
        notes << QCoreApplication::translate("recording::ScreenRecorder",
                                             "Recording without the computer’s sound: %1")
                     .arg(clause(*system));
    }
    if (microphone) {
        //: Note on the recording control bar; the reason follows
        notes << QCoreApplication::translate("recording::ScreenRecorder",
                                             "Recording without the microphone: %1")
                     .arg(clause(*microphone));
    }
    return notes.join(QLatin1Char('\n'));
}

} // namespace

// Sound sources being opened on a preparation thread, and where their sound
// goes once a recorder takes them.
class ScreenRecorder::PreparedSound {
public:
    // Whether it has what a recording with these choices asks for, still
    // flowing.
    bool serves(bool systemAudio, bool microphone) const {
        return systemAudio == systemAsked && microphone == microphoneAsked && !route->lost.load();
    }

    bool systemAsked = false;
    bool microphoneAsked = false;
    std::shared_ptr<Route> route = std::make_shared<Route>();
    // Ready once the devices below are settled; nothing below is read before.
    std::shared_future<void> opened;
    std::unique_ptr<platform::AudioSource> system;
    std::unique_ptr<platform::AudioSource> microphone;
    // Which of them opened, for a movie being opened beside the recorder
    // that takes them.
    bool systemOpen = false;
    bool microphoneOpen = false;
    std::optional<QString> systemMissing;
    std::optional<QString> microphoneMissing;
};

// A movie being opened on a preparation thread for a recording yet to start,
// and what it is opened for.
class ScreenRecorder::PreparedMovie {
public:
    ~PreparedMovie() { discard(std::move(sink)); }

    // Once opened.
    bool serves(QSize size, const RecordingOptions& options, const std::vector<AudioTrack>& tracks,
                const QString& directory) const {
        return sink && size == this->size && options.fps == fps &&
               options.bitsPerPixel == bitsPerPixel && tracks == this->tracks &&
               QDir(directory) == QDir(this->directory);
    }

    // Whether it is the movie prepareMovie() would open now for this size,
    // these options, that directory and that sound, and has not failed to
    // open: then it is kept rather than opened again.
    bool isOpeningFor(QSize size, const RecordingOptions& options, const QString& directory,
                      const std::shared_ptr<PreparedSound>& serving) const {
        const bool failed =
            opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !sink;
        return !failed && size == this->size && options.fps == fps &&
               options.bitsPerPixel == bitsPerPixel && options.systemAudio == systemAsked &&
               options.microphone == microphoneAsked &&
               // By name: asked on the main thread, which reads no disk.
               QDir::cleanPath(directory) == QDir::cleanPath(this->directory) &&
               withSound == (serving != nullptr) && sound.lock() == serving;
    }

    QSize size;
    int fps = 0;
    double bitsPerPixel = 0;
    QString directory;
    bool systemAsked = false;
    bool microphoneAsked = false;
    // The sound being opened that its tracks follow, when there was one: new
    // devices may open other tracks. Not kept open by the movie.
    std::weak_ptr<PreparedSound> sound;
    bool withSound = false;
    // Ready once the members below are set; nothing below is read before.
    std::shared_future<void> opened;
    std::vector<AudioTrack> tracks;
    QString path;
    std::unique_ptr<RecordingSink> sink;
};

// What a recorder's start got ready on a preparation thread, for the main
// thread.
struct ScreenRecorder::Started {
    std::unique_ptr<RecordingSink> sink;
    std::optional<WriterError> error;
    QString path;
    std::unique_ptr<platform::AudioSource> system;
    std::unique_ptr<platform::AudioSource> microphone;
    QString soundNote;
};

bool ScreenRecorder::serves(const PreparedSound& sound, bool systemAudio, bool microphone) {
    return sound.serves(systemAudio, microphone);
}

std::shared_ptr<ScreenRecorder::PreparedSound> ScreenRecorder::prepareSound(bool systemAudio,
                                                                            bool microphone) {
    auto sound = std::make_shared<PreparedSound>();
    sound->systemAsked = systemAudio;
    sound->microphoneAsked = microphone;
    auto opening = std::make_shared<std::promise<void>>();
    sound->opened = opening->get_future().share();
    // Connecting to the sound server waits for its answers: a second or more
    // for a server that is starting or busy.
    preparationThreads().start([sound, opening] {
        const std::weak_ptr<Route> weak = sound->route;
        auto failure = [weak](const QString& message) { Route::reportSoundLost(weak, message); };
        // Once the program quits, no device is opened for a recording that
        // will not come (AudioSource::open() refuses to connect).
        if (sound->systemAsked) {
            auto opened = openAudio(platform::AudioSource::Device::systemOutput, AudioTrack::system,
                                    sound->route, failure);
            if (auto* message = std::get_if<QString>(&opened)) {
                sound->systemMissing = *message;
            } else {
                sound->system = std::move(std::get<0>(opened));
            }
        }
        if (sound->microphoneAsked) {
            auto opened = openAudio(platform::AudioSource::Device::microphone,
                                    AudioTrack::microphone, sound->route, failure);
            if (auto* message = std::get_if<QString>(&opened)) {
                sound->microphoneMissing = *message;
            } else {
                sound->microphone = std::move(std::get<0>(opened));
            }
        }
        sound->systemOpen = sound->system != nullptr;
        sound->microphoneOpen = sound->microphone != nullptr;
        opening->set_value();
    });
    return sound;
}

namespace {

// The sound tracks of a movie, as far as their devices could be had.
std::vector<AudioTrack> movieTracks(bool systemAudio, bool microphone) {
    std::vector<AudioTrack> tracks;
    if (systemAudio) {
        tracks.push_back(AudioTrack::system);
    }
    if (microphone) {
        tracks.push_back(AudioTrack::microphone);
    }
    return tracks;
}

// `sound` when it is being opened for what these options ask.
std::shared_ptr<ScreenRecorder::PreparedSound>
servingSound(const std::shared_ptr<ScreenRecorder::PreparedSound>& sound,
             const RecordingOptions& options) {
    return sound && ScreenRecorder::serves(*sound, options.systemAudio, options.microphone)
               ? sound
               : nullptr;
}

QString movieDirectory(const QString& folder) {
    return folder.isEmpty() ? recordingsFolder() : folder;
}

// A new movie's path in `directory`, which is made when missing. Not on the
// main thread.
QString moviePath(const QString& directory) {
    QDir().mkpath(directory);
    return QDir(directory).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                    QStringLiteral(".mp4"));
}

// How many pictures a recording holds while its movie is still opening: a
// quarter of a second at most, and no more than some 128 MB of them.
int heldFrames(QSize size, int fps) {
    const std::int64_t bytes =
        std::max<std::int64_t>(std::int64_t(size.width()) * size.height() * 4, 1);
    const int fitting = int(std::min<std::int64_t>(128'000'000 / bytes, 1000));
    return std::clamp(fitting, 2, std::max(2, fps / 4));
}

// `region` (in the display's points) in root pixels.
QRect rootPixels(const desktop::CaptureDisplay& display, const QRectF& region) {
    return desktop::ScreenGeometry::localPixels(region, display.scale)
        .translated(desktop::ScreenGeometry::pixelRect(display).topLeft());
}

// What the screen is read with for a recording of `region` on `display` into
// a movie of `size`.
platform::FrameSource::Settings frameSettings(const desktop::CaptureDisplay& display,
                                              const QRectF& region, const RecordingOptions& options,
                                              QSize size) {
    platform::FrameSource::Settings settings;
    settings.region = rootPixels(display, region);
    settings.outputSize = size;
    settings.fps = options.fps;
    settings.showCursor = options.showCursor;
    const RecordingFilter& filter = options.filter;
    if (filter.window) {
        settings.windows = filter.shown();
    } else {
        settings.windows =
            filter.leftOut(std::int32_t(::getpid()), desktop::WindowList::ownCapturableWindowIDs());
    }
    return settings;
}

} // namespace

// The thread that reads the screen and its source, opened ahead of a
// recording.
class ScreenRecorder::PreparedScreen {
public:
    ~PreparedScreen() {
        if (!queue) {
            return;
        }
        // Closing the source waits for its opening, and the thread for its
        // tasks: away from the main thread, which never waits.
        letGo([frames = std::shared_ptr<platform::FrameSource>(std::move(frames)),
               queue = std::shared_ptr<desktop::SerialQueue>(std::move(queue))]() mutable {
            frames.reset();
            queue.reset();
        });
    }

    std::uint32_t displayID = 0;
    std::unique_ptr<desktop::SerialQueue> queue;
    std::unique_ptr<platform::FrameSource> frames;
};

bool ScreenRecorder::isReady(const PreparedScreen& screen) {
    return screen.frames && screen.frames->isOpen();
}

std::shared_ptr<ScreenRecorder::PreparedScreen>
ScreenRecorder::prepareScreen(const desktop::CaptureDisplay& display, const QRectF& region,
                              const RecordingOptions& options, const SinkFactory& sinks) {
    auto screen = std::make_shared<PreparedScreen>();
    screen->displayID = display.displayID;
    const QSize size =
        sinks.fittingSize(options.scale * region.width(), options.scale * region.height());
    screen->queue = std::make_unique<desktop::SerialQueue>(QStringLiteral("Vexlin.screen-frames"));
    screen->frames = platform::FrameSource::open(screen->queue->context(),
                                                 frameSettings(display, region, options, size));
    return screen;
}

bool ScreenRecorder::serves(const PreparedMovie& movie, const QRectF& region,
                            const RecordingOptions& options, const SinkFactory& sinks,
                            const QString& folder, const std::shared_ptr<PreparedSound>& sound) {
    return movie.isOpeningFor(
        sinks.fittingSize(options.scale * region.width(), options.scale * region.height()), options,
        movieDirectory(folder), servingSound(sound, options));
}

std::shared_ptr<ScreenRecorder::PreparedMovie>
ScreenRecorder::prepareMovie(const QRectF& region, const RecordingOptions& options,
                             const SinkFactory& sinks, const QString& folder,
                             const std::shared_ptr<PreparedSound>& sound) {
    auto movie = std::make_shared<PreparedMovie>();
    movie->size =
        sinks.fittingSize(options.scale * region.width(), options.scale * region.height());
    movie->fps = options.fps;
    movie->bitsPerPixel = options.bitsPerPixel;
    movie->directory = movieDirectory(folder);
    movie->systemAsked = options.systemAudio;
    movie->microphoneAsked = options.microphone;
    // The tracks the recorder will have: those of the devices being opened
    // for it.
    const std::shared_ptr<PreparedSound> serving = servingSound(sound, options);
    movie->sound = serving;
    movie->withSound = serving != nullptr;
    auto opening = std::make_shared<std::promise<void>>();
    movie->opened = opening->get_future().share();
    // Opening the file and the encoder takes a while (at 4K a good part of a
    // second on a busy machine), and the encoder's warm-up goes on on its own
    // threads.
    preparationThreads().start([movie, serving, opening, sinks, options] {
        if (serving) {
            serving->opened.wait();
        }
        // Once the program quits, no movie is opened: it would be a file
        // left behind. One that opened meanwhile goes at once.
        if (!platform::WorkerPools::isStopping()) {
            movie->tracks = movieTracks(serving ? serving->systemOpen : options.systemAudio,
                                        serving ? serving->microphoneOpen : options.microphone);
            movie->path = moviePath(movie->directory);
            auto made = sinks.make(movie->path, movie->size, movie->fps, movie->bitsPerPixel,
                                   movie->tracks);
            if (auto* sink = std::get_if<std::unique_ptr<RecordingSink>>(&made)) {
                if (platform::WorkerPools::isStopping()) {
                    discard(std::move(*sink));
                } else {
                    movie->sink = std::move(*sink);
                    movie->sink->warmUp();
                }
            }
        }
        opening->set_value();
    });
    return movie;
}

ScreenRecorder::ScreenRecorder()
    : route_(std::make_shared<Route>()), soundTail_(soundTailWaitMs, soundTailStepMs) {
    route_->recorder = this;
}

ScreenRecorder::~ScreenRecorder() {
    if (const SoundTailWait::Finish finish = soundTail_.take()) {
        // Let go of while the sound of the stop was still awaited (the
        // program quits): the movie ends with the sound that came.
        finish();
    } else if (!ended_) {
        stop();
    }
    route_->recorder = nullptr;
    // The sink goes with the recorder: a finish under way ends on its queue
    // first, so that no thread of the recording outlives it.
}

std::variant<std::unique_ptr<ScreenRecorder>, RecorderError> ScreenRecorder::make(
    std::uint32_t displayID, const QRectF& region, const RecordingOptions& options,
    const SinkFactory& sinks, const QString& folder, const std::shared_ptr<PreparedSound>& prepared,
    const std::shared_ptr<PreparedMovie>& movie, const std::shared_ptr<PreparedScreen>& screen) {
    // The recording's first picture is of this moment, however long what
    // follows takes to get ready.
    const platform::HostTime origin = platform::hostTimeNow();
    std::unique_ptr<ScreenRecorder> recorder(new ScreenRecorder());
    ScreenRecorder& r = *recorder;
    r.options_ = options;
    bool found = false;
    for (const desktop::CaptureDisplay& display : desktop::ScreenGeometry::captureDisplays()) {
        if (display.displayID == displayID) {
            r.display_ = display;
            found = true;
            break;
        }
    }
    if (!found) {
        r.ended_ = true;
        return RecorderError::capture(desktop::CaptureError::noDisplays);
    }
    const RecordingFilter& filter = r.options_.filter;
    if (filter.window && !platform::clientWindow(*filter.window)) {
        r.ended_ = true;
        return RecorderError::capture(desktop::CaptureError::windowNotFound);
    }
    r.size_ = sinks.fittingSize(options.scale * region.width(), options.scale * region.height());

    // Sound opened ahead when it was asked for the same devices, else opened
    // now; either way on a preparation thread. A device that cannot be had is
    // left out of the movie and said on the control bar, as a missing camera
    // is: the pictures matter more than the sound.
    std::shared_ptr<PreparedSound> sound = prepared;
    if (!sound || !sound->serves(r.options_.systemAudio, r.options_.microphone)) {
        sound = prepareSound(r.options_.systemAudio, r.options_.microphone);
    }
    r.route_->recorder = nullptr;
    r.route_ = sound->route;
    r.route_->recorder = &r;
    const std::weak_ptr<Route> weak = r.route_;
    auto failure = [weak](const QString& message) { Route::reportFailure(weak, message); };
    // From here on pictures and sound are kept for the movie, which may still
    // be opening.
    r.route_->gate.hold(heldFrames(r.size_, r.options_.fps));

    // The screen is read from the recording's first moment on, on its own
    // thread: the one opened ahead, connected and with its first pictures
    // read, else a new one, which opens its connection first.
    const platform::FrameSource::Settings settings =
        frameSettings(r.display_, region, r.options_, r.size_);
    if (screen && screen->frames && screen->displayID == displayID) {
        r.frameQueue_ = std::move(screen->queue);
        r.frames_ = std::move(screen->frames);
    } else {
        r.frameQueue_ =
            std::make_unique<desktop::SerialQueue>(QStringLiteral("Vexlin.screen-frames"));
        r.frames_ = platform::FrameSource::open(r.frameQueue_->context(), settings);
    }
    const std::shared_ptr<Route> route = r.route_;
    const std::optional<QString> error = r.frames_->begin(
        origin, settings,
        [route](const platform::VideoFrame& frame) { return route->gate.appendVideo(frame); },
        failure,
        // The encoder falling behind, or the movie still opening, thins the
        // ticks evenly; the frames keep the instants of their ticks, so the
        // movie lasts the time recorded.
        [route] { return route->gate.fullness(); });
    if (error) {
        r.stop();
        return RecorderError::screen(*error);
    }

    // The movie opened ahead when it is the one these options, this region
    // and that sound make, else a new one; on a preparation thread, which
    // then lets what was held through.
    preparationThreads().start([route, sound, movie, sinks, size = r.size_, options = r.options_,
                                directory = movieDirectory(folder)] {
        sound->opened.wait();
        // Once the program quits, the recording is not started: what was
        // opened for it goes with its last holder.
        if (platform::WorkerPools::isStopping()) {
            return;
        }
        auto started = std::make_shared<Started>();
        started->system = std::move(sound->system);
        started->microphone = std::move(sound->microphone);
        started->soundNote = missingSoundNote(sound->systemMissing, sound->microphoneMissing);
        const std::vector<AudioTrack> tracks =
            movieTracks(started->system != nullptr, started->microphone != nullptr);
        std::unique_ptr<RecordingSink> sink;
        if (movie) {
            movie->opened.wait();
            if (movie->serves(size, options, tracks, directory)) {
                started->path = movie->path;
                sink = std::move(movie->sink);
            } else if (movie->sink) {
                // Opened for another recording than this one: its file goes.
                discard(std::exchange(movie->sink, nullptr));
            }
        }
        if (!sink) {
            started->path = moviePath(directory);
            auto made = sinks.make(started->path, size, options.fps, options.bitsPerPixel, tracks);
            if (auto* error = std::get_if<WriterError>(&made)) {
                started->error = *error;
            } else {
                sink = std::move(std::get<0>(made));
            }
        }
        if (platform::WorkerPools::isStopping()) {
            discard(std::move(sink));
            return;
        }
        if (sink) {
            const std::weak_ptr<Route> weakRoute = route;
            // A disk that fills up ends the recording at once; what was
            // written stays.
            sink->setOnFailure([weakRoute](const WriterError& error) {
                Route::reportFailure(weakRoute, error.description());
            });
            route->gate.open(sink.get());
            started->sink = std::move(sink);
        }
        runOnMainThread([weakRoute = std::weak_ptr<Route>(route), started] {
            const std::shared_ptr<Route> route = weakRoute.lock();
            if (!route || route->recorder == nullptr || route->recorder->ended_) {
                // Stopped before it was ready: its file goes.
                discard(std::move(started->sink));
                return;
            }
            route->recorder->takeStarted(std::move(*started));
        });
    });
    return recorder;
}

void ScreenRecorder::takeStarted(Started started) {
    started_ = true;
    systemAudio_ = std::move(started.system);
    microphone_ = std::move(started.microphone);
    options_.systemAudio = systemAudio_ != nullptr;
    options_.microphone = microphone_ != nullptr;
    path_ = started.path;
    if (!route_->soundLost) {
        soundNote_ = started.soundNote;
        if (!soundNote_.isEmpty() && onSoundNote) {
            onSoundNote(soundNote_);
        }
    }
    if (started.error) {
        startError_ = started.error;
        if (!route_->failed) {
            route_->failed = true;
            if (onFailure) {
                onFailure(started.error->description());
            }
        }
    } else {
        sink_ = std::move(started.sink);
        if (paused_) {
            sink_->pause();
        }
    }
    if (pendingFinish_) {
        auto [end, done] = std::move(*pendingFinish_);
        pendingFinish_.reset();
        finishStarted(end, std::move(done));
    }
}

void ScreenRecorder::endCapture() {
    // Sound first: its callbacks post onto the sink's queue, which the frame
    // source's stop then drains up to here.
    systemAudio_.reset();
    microphone_.reset();
    if (frames_) {
        frames_->stop();
    }
    route_->gate.close();
    ended_ = true;
}

void ScreenRecorder::stop() {
    // A finish waiting for the stop's sound is discarded with the rest.
    soundTail_.take();
    endCapture();
    if (sink_) {
        sink_->cancel();
    }
}

void ScreenRecorder::finish(std::function<void(std::variant<QString, WriterError>)> done) {
    const platform::HostTime end = platform::hostTimeNow();
    // The last picture lasts up to a frame past the stop, and so may the
    // sound; the movie's end cuts what is more. Set before the pictures are
    // stopped: that waits for a grab under way, and the sound that comes
    // meanwhile belongs after the stop.
    route_->soundEnd.store(end + 1'000'000'000 / std::max(options_.fps, 1));
    if (frames_) {
        frames_->stop();
    }
    if (!started_) {
        // The movie is still opening: the pictures held until then go into
        // it, and the finish follows once it is open.
        pendingFinish_.emplace(end, std::move(done));
        return;
    }
    finishStarted(end, std::move(done));
}

void ScreenRecorder::finishStarted(platform::HostTime end, Done done) {
    if (!sink_) {
        endCapture();
        done(startError_.value_or(WriterError::failed(QCoreApplication::translate(
            "recording::ScreenRecorder", "The recording was not started."))));
        return;
    }
    // The sound of the stop's moment is still on its way (the sound server
    // hands it over a few tens of milliseconds later): the sound sources stay
    // until it has come, or a little while at most, so the sound track ends
    // where the pictures do.
    if (systemAudio_ || microphone_) {
        soundTail_.begin(
            [this] {
                const platform::HostTime until = route_->soundEnd.load();
                return (!systemAudio_ || route_->heard[0].load() >= until) &&
                       (!microphone_ || route_->heard[1].load() >= until);
            },
            [this, end, done = std::move(done)]() mutable { finishWriting(end, std::move(done)); });
        return;
    }
    finishWriting(end, std::move(done));
}

void ScreenRecorder::finishWriting(platform::HostTime end, Done done) {
    endCapture();
    // Nothing here holds the sink: a recorder let go of before the answer
    // (the program quits) takes it along, and its queue, once the finish
    // has run there.
    const QString path = path_;
    sink_->finish(end, [path, done = std::move(done)](std::optional<WriterError> error) {
        if (error) {
            done(*error);
        } else {
            done(path);
        }
    });
}

void ScreenRecorder::pause() {
    if (ended_) {
        return;
    }
    // A movie still opening is paused as soon as it is open.
    paused_ = true;
    if (sink_) {
        sink_->pause();
    }
}

void ScreenRecorder::resume() {
    if (ended_) {
        return;
    }
    paused_ = false;
    if (sink_) {
        sink_->resume();
    }
}

void ScreenRecorder::updateFilter(const RecordingFilter& filter) {
    if (!frames_ || ended_) {
        return;
    }
    if (filter.window) {
        if (platform::clientWindow(*filter.window)) {
            frames_->setWindows(filter.shown());
        }
        return;
    }
    frames_->setWindows(
        filter.leftOut(std::int32_t(::getpid()), desktop::WindowList::ownCapturableWindowIDs()));
}

void ScreenRecorder::update(const QRectF& region) {
    if (frames_ && !ended_) {
        frames_->setRegion(rootPixels(display_, region));
    }
}

bool ScreenRecorder::canHideWindows() const {
    return frames_ && frames_->canCompose();
}

int ScreenRecorder::maximumFramesPerSecond() {
    int fastest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        fastest = std::max(fastest, int(std::lround(screen->refreshRate())));
    }
    return fastest > 0 ? fastest : 60;
}

} // namespace recording

/*
 * Captures a recording's frames on a worker thread. FrameSource is the caller's handle, and its
 * Ticker lives on the thread of the given object, grabbing on the ticks of a time grid. open()
 * posts the Ticker's creation there, and begin() posts the start after it; the thread's queue runs
 * them in order, so the start finds either the Ticker or the opening error. Each tick grabs or
 * composes a picture, draws the pointer, fits it to the output size and hands it on with its
 * tick's time, then times the next tick. The setters post changes, and stop() waits until the
 * Ticker is deleted on its thread.
 */
#include "platform/FrameSource.h"

#include "platform/HalfSize.h"
#include "platform/RecordingTrace.h"
#include "platform/RegionGrabber.h"
#include "platform/TickGrid.h"
#include "platform/WindowComposer.h"

#include <QPainter>
#include <QTimer>

#include <utility>

namespace platform {

class FrameSource::Ticker : public QObject {
public:
    // The grid starts at construction; begin() replaces it with the caller's origin.
    explicit Ticker(const Settings& settings)
        : settings_(settings), grid_(hostTimeNow(), settings.fps) {
        // Single shot: each tick arms the next itself, so a slow tick never leaves timeouts piled
        // up.
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }

    ~Ticker() override {
        if (started_) {
            // Counts the ticks from 0 up to the last one due by now, to compare with those
            // handled.
            const std::int64_t due = grid_.tickAtOrBefore(hostTimeNow()) + 1;
            qCInfo(recordingTrace,
                   "frames: %lld ticks due, %lld grabbed, %lld left out while the encoder was "
                   "behind, %lld run past by a late grab, %lld grabs failed; a tick began "
                   "%.2f ms late on average (longest %.2f ms); a picture took %.2f ms on "
                   "average (longest %.2f ms)",
                   qlonglong(due), qlonglong(counts_.delivered), qlonglong(counts_.thinned),
                   qlonglong(counts_.runPast), qlonglong(counts_.failed), counts_.wake.meanMs(),
                   counts_.wake.longestMs(), counts_.picture.meanMs(), counts_.picture.longestMs());
        }
    }

    // On the source's thread.
    QString open() {
        // Runs on the source's thread from open's posted call, so both connections are made on the
        // thread that uses them.
        grabber_ = RegionGrabber::open();
        composer_ = WindowComposer::open();
        if (grabber_ == nullptr || composer_ == nullptr) {
            return QObject::tr("No X server could be reached to record the screen.");
        }
        return {};
    }
    bool canCompose() const { return composer_->canCompose(); }

    // Two pictures read and let go before the first tick: the segments the
    // frames take turns in are made and mapped on both sides here, where at
    // 4K each first read took some 100 ms and ran past three ticks. They stay
    // for the ticks that follow.
    void warmUp() {
        // The first picture is still held while the second is read, so both segments get made
        // instead of one twice.
        const QImage first = picture();
        const QImage second = picture();
    }

    void begin(HostTime origin, Deliver deliver, Failure failure, Fullness fullness) {
        deliver_ = std::move(deliver);
        failure_ = std::move(failure);
        fullness_ = std::move(fullness);
        // The grid restarts at the caller's origin, so frame times count from it.
        grid_ = TickGrid(origin, settings_.fps);
        started_ = true;
        // The first tick at once, not behind a timer: a stop queued after
        // this (a short recording on a busy machine) still finds a picture.
        pending_ = 0;
        tick();
    }
    void setSettings(const Settings& settings) { settings_ = settings; }
    void setRegion(const QRect& region) { settings_.region = region; }
    void setWindows(const std::variant<WindowsLeftOut, WindowsShown>& windows) {
        settings_.windows = windows;
    }

private:
    void schedule(std::int64_t tick) {
        pending_ = tick;
        // Nanoseconds to whole milliseconds, rounded up: 1,200,000 ns waits 2 ms, and a passed
        // time waits 0.
        const HostTime wait = grid_.timeOf(tick) - hostTimeNow();
        // Timers count whole milliseconds; rounding up never fires early.
        timer_.start(wait <= 0 ? 0 : int((wait + 999'999) / 1'000'000));
    }

    void tick() {
        // A lost connection reports the failure and arms no further tick, so the ticking ends
        // here.
        if (grabber_->isBroken() || composer_->isBroken()) {
            if (failure_) {
                failure_(QObject::tr("The connection to the X server was lost."));
            }
            return;
        }
        const std::int64_t tick = pending_;
        const HostTime began = hostTimeNow();
        // Records how late this tick woke after its grid time.
        counts_.wake.add(began - grid_.timeOf(tick));
        // A tick left out costs no grab: the time goes to what is behind.
        if (!fullness_ || thinning_.take(tick, fullness_())) {
            QImage image = picture();
            counts_.picture.add(hostTimeNow() - began);
            if (!image.isNull()) {
                // The frame carries its tick's grid time, not the grab time. A false return means
                // the receiver declined it, and it counts as thinned.
                if (deliver_(VideoFrame{std::move(image), grid_.timeOf(tick)})) {
                    ++counts_.delivered;
                } else {
                    ++counts_.thinned;
                }
            } else {
                // A null picture counts as failed, and ticking goes on.
                ++counts_.failed;
            }
        } else {
            ++counts_.thinned;
        }
        // Ticks that passed during a late grab are skipped: from tick 5, if the next is 8, runPast
        // grows by 2.
        const std::int64_t next = grid_.nextTick(tick, hostTimeNow());
        counts_.runPast += next - tick - 1;
        schedule(next);
    }

    QImage picture() {
        const QRect region = settings_.region;
        const auto* shown = std::get_if<WindowsShown>(&settings_.windows);
        QImage image;
        // Shown windows are composed alone when the composer can. Otherwise the screen is grabbed
        // and the left-out windows are painted over.
        if (shown != nullptr && composer_->canCompose()) {
            image = composer_->composeShown(region, *shown, windowBackground());
        } else {
            image = grabber_->grab(region);
            const auto* leftOut = std::get_if<WindowsLeftOut>(&settings_.windows);
            if (!image.isNull() && leftOut != nullptr) {
                composer_->leaveOut(image, region, *leftOut);
            }
        }
        if (image.isNull()) {
            return image;
        }
        if (settings_.showCursor) {
            if (auto pointer = composer_->pointer()) {
                // Moves the pointer from screen to picture coordinates: with the region at
                // (100,50) and the pointer at (130,60), it is drawn at (30,10).
                const QRect at(pointer->topLeft - region.topLeft(), pointer->image.size());
                if (at.intersects(image.rect())) {
                    QPainter painter(&image);
                    painter.drawImage(at.topLeft(), pointer->image);
                }
            }
        }
        // Composed windows keep their aspect ratio; screen grabs are stretched to the output size.
        return fitted(std::move(image), shown != nullptr);
    }

    QImage fitted(QImage image, bool keepAspect) const {
        const QSize size = settings_.outputSize;
        // At the output size, only the format may need converting.
        if (image.size() == size) {
            return image.format() == QImage::Format_RGB32
                       ? image
                       : image.convertToFormat(QImage::Format_RGB32);
        }
        if (!keepAspect) {
            // A display of scale 2 recorded at one pixel per point: each
            // pixel the average of its 2×2 block, fast enough for every tick.
            if (image.size() == 2 * size && image.format() == QImage::Format_RGB32) {
                // A null result from halfSize falls through to the smooth scale below.
                if (QImage half = halfSize(image); !half.isNull()) {
                    return half;
                }
            }
            return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        }
        // Letterboxes the picture on the window background: 1000×500 into 1920×1080 scales to
        // 1920×960, placed at (0,60).
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(windowBackground());
        const QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.drawImage((size.width() - scaled.width()) / 2,
                          (size.height() - scaled.height()) / 2, scaled);
        return canvas;
    }

    Settings settings_;
    Deliver deliver_;
    Failure failure_;
    Fullness fullness_;
    TickGrid grid_;
    TickThinning thinning_;
    std::int64_t pending_ = 0;
    // Tells the destructor whether there are counts to trace.
    bool started_ = false;
    // What became of the ticks, for the trace.
    struct Counts {
        std::int64_t delivered = 0;
        std::int64_t thinned = 0;
        std::int64_t runPast = 0;
        std::int64_t failed = 0;
        StepTimes wake;
        StepTimes picture;
    } counts_;
    QTimer timer_;
    std::unique_ptr<RegionGrabber> grabber_;
    std::unique_ptr<WindowComposer> composer_;
};

namespace {

// Why nothing can be recorded with these settings, if so.
std::optional<QString> refusal(const FrameSource::Settings& settings) {
    // An empty output size, an empty region or no frame rate gives nothing to record.
    if (settings.outputSize.isEmpty() || settings.region.isEmpty() || settings.fps <= 0) {
        return QObject::tr("Nothing to record: the area is empty.");
    }
    return std::nullopt;
}

} // namespace

// Returns the handle at once; the Ticker is made later on the thread. With refused settings
// nothing is posted, and begin() then returns the refusal.
std::unique_ptr<FrameSource> FrameSource::open(QObject* thread, const Settings& settings) {
    std::unique_ptr<FrameSource> source(new FrameSource());
    source->thread_ = thread;
    source->settings_ = settings;
    if (refusal(settings)) {
        return source;
    }
    FrameSource* opening = source.get();
    // The raw pointer holds because destruction goes through stop(), whose blocking call is queued
    // behind this one and so runs after it.
    QMetaObject::invokeMethod(thread, [opening, settings] {
        auto* ticker = new Ticker(settings);
        opening->error_ = ticker->open();
        if (!opening->error_.isEmpty()) {
            delete ticker;
            // open_ is set on both outcomes, so anything waiting on it sees the opening end.
            opening->open_.store(true);
            return;
        }
        opening->canCompose_.store(ticker->canCompose());
        ticker->warmUp();
        // ticker_ is set only after the warm-up, so a posted start never ticks on cold segments.
        opening->ticker_ = ticker;
        opening->open_.store(true);
    });
    return source;
}

std::optional<QString> FrameSource::begin(HostTime origin, Deliver deliver, Failure failure,
                                          Fullness fullness) {
    return begin(origin, settings_, std::move(deliver), std::move(failure), std::move(fullness));
}

std::optional<QString> FrameSource::begin(HostTime origin, const Settings& settings,
                                          Deliver deliver, Failure failure, Fullness fullness) {
    if (thread_ == nullptr) {
        return QObject::tr("No X server could be reached to record the screen.");
    }
    // Nothing was opened for an empty area.
    if (std::optional<QString> refused = refusal(settings_)) {
        return refused;
    }
    if (std::optional<QString> refused = refusal(settings)) {
        return refused;
    }
    // Recorded on the caller's thread; the Ticker gets its own copy through the posted call.
    settings_ = settings;
    // Posted after the opening: it runs once that is done, and the caller
    // goes on meanwhile.
    QMetaObject::invokeMethod(thread_, [this, origin, settings, deliver = std::move(deliver),
                                        failure = std::move(failure),
                                        fullness = std::move(fullness)]() mutable {
        // A null ticker_ means the opening failed. Its error arrives through failure, later, not
        // as this call's result.
        if (ticker_ == nullptr) {
            if (failure) {
                failure(error_);
            }
            return;
        }
        ticker_->setSettings(settings);
        ticker_->begin(origin, std::move(deliver), std::move(failure), std::move(fullness));
    });
    return std::nullopt;
}

std::variant<std::unique_ptr<FrameSource>, QString>
FrameSource::start(QObject* thread, const Settings& settings, Deliver deliver, Failure failure,
                   Fullness fullness) {
    // On an error, the handle is destroyed on return, and its stop() waits for the posted opening
    // to finish.
    std::unique_ptr<FrameSource> source = open(thread, settings);
    if (std::optional<QString> error = source->begin(hostTimeNow(), std::move(deliver),
                                                     std::move(failure), std::move(fullness))) {
        return *error;
    }
    return source;
}

FrameSource::~FrameSource() {
    stop();
}

void FrameSource::stop() {
    if (thread_ == nullptr) {
        return;
    }
    // Clearing thread_ first makes a second stop(), and any later setter, do nothing.
    QObject* thread = std::exchange(thread_, nullptr);
    // Calls posted earlier run before the delete, and none can be posted after it. This must not
    // be called on the source's thread, because a blocking queued call to its own thread never
    // returns.
    QMetaObject::invokeMethod(
        thread, [this] { delete std::exchange(ticker_, nullptr); }, Qt::BlockingQueuedConnection);
}

void FrameSource::setRegion(const QRect& region) {
    if (thread_ != nullptr) {
        // The opening may have failed, leaving no Ticker to update.
        QMetaObject::invokeMethod(thread_, [this, region] {
            if (ticker_ != nullptr) {
                ticker_->setRegion(region);
            }
        });
    }
}

void FrameSource::setWindows(const std::variant<WindowsLeftOut, WindowsShown>& windows) {
    if (thread_ != nullptr) {
        // Copied into the call, so the caller's variant may change at once.
        QMetaObject::invokeMethod(thread_, [this, windows] {
            if (ticker_ != nullptr) {
                ticker_->setWindows(windows);
            }
        });
    }
}

} // namespace platform

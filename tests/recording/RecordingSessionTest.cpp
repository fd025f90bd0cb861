/*
 * Drives RecordingSession through fakes and checks what it does from setup to delivery. services()
 * wires each factory and callback of the session to a fake that notes its calls in a fixture
 * field, reads a settable clock, and obeys knobs such as recorderError, fittedSize, gifError and
 * the hooks. make() builds and presents a session whose completion counts and keeps the recording
 * it delivers. Each test then calls start, stop, togglePause, restart or discard, runs the Qt
 * event loop with qWaitFor or qWait so that posted steps happen, and compares the notes. A program
 * end is acted out by letting go of the session, or by copying or linking the working folder at a
 * chosen moment, and then running recoverUnfinishedRecordings on what is left.
 */
#include "recording/RecordingSession.h"

#include "app/Preferences.h"
#include "platform/PermissionProbe.h"
#include "recording/GifExport.h"
#include "recording/RecordingRecovery.h"
#include "recording/WindowFollower.h"
#include "support/EventLoop.h"
#include "support/FakeEscapeKey.h"
#include "support/MovieClips.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace recording {
namespace {

using app::Recording;
using Kind = SessionPhase::Kind;

// Grants exactly the permissions put in `granted` and counts every status read, so a test can see
// how often the session asks.
class FakeProbe : public platform::PermissionProbe {
public:
    platform::PermissionStatus status(platform::Permission permission) override {
        ++reads;
        // Only the granted flag is set; the second member is left empty.
        return {granted.contains(permission), {}};
    }
    bool canOpenSettings(platform::Permission) override { return false; }
    void openSettings(platform::Permission) override {}
    // Starts empty, so every permission reads as not granted unless a test adds it.
    QSet<platform::Permission> granted;
    int reads = 0;
};

// Everything the session asked of its windows, in order.
class FakeWindows : public SessionWindows {
public:
    // The log is owned by the fixture (windowLog), so it outlives each FakeWindows the session
    // makes and destroys.
    explicit FakeWindows(QStringList* log) : log_(log) {}
    // Keeps the last setup so that a test can inspect what the session handed its windows.
    void present(const SessionWindowsSetup& s) override {
        setup = s;
        log_->append(QStringLiteral("present"));
    }
    void showCountdown() override { log_->append(QStringLiteral("countdown-shown")); }
    void hideCountdown() override { log_->append(QStringLiteral("countdown-hidden")); }
    void recordingStarted() override { log_->append(QStringLiteral("recording-style")); }
    void regionMoved(const QRect& r) override {
        // Notes only the new origin, e.g. "moved 1000,100", which is what the follow tests look
        // for.
        log_->append(QStringLiteral("moved %1,%2").arg(r.x()).arg(r.y()));
    }
    void cameraChanged(bool show) override {
        log_->append(show ? QStringLiteral("camera-on") : QStringLiteral("camera-off"));
    }
    void stopOverlays() override { log_->append(QStringLiteral("overlays-stopped")); }
    // Feeds the session the window ids it should leave out of the recording; a test sets
    // ownWindows after make() and looks for it in the next filter update.
    QSet<std::uint32_t> recordedWindows() const override { return ownWindows; }
    void close() override { log_->append(QStringLiteral("closed")); }

    SessionWindowsSetup setup;
    QSet<std::uint32_t> ownWindows;

private:
    QStringList* log_;
};

// Shared by every FakeRecorder of one test, so calls of recorder #1 and #2 land in one ordered
// list.
struct RecorderLog {
    QStringList calls;
    std::vector<RecordingFilter> filters;
    // Counts recorders made; each new one takes the count as its id, so the first is "#1".
    int made = 0;
};

// A stream that writes a small real movie when finished.
class FakeRecorder : public SessionRecorder {
public:
    // The id names both the log prefix and the movie file (take<id>.mp4), so two recorders of one
    // session never write over each other.
    FakeRecorder(int id, RecorderLog* log, QString folder, QSize size)
        : id_(id), log_(log), folder_(std::move(folder)), size_(size) {}
    void stop() override { note(QStringLiteral("stop")); }
    // Answers asynchronously, as a real writer does: the answer is posted to the event loop rather
    // than given inside the call.
    void finish(std::function<void(std::variant<QString, WriterError>)> done) override {
        note(QStringLiteral("finish"));
        // Same name as path(), so a test can learn where the movie will be before the finish
        // writes it.
        const QString path = QDir(folder_).filePath(QStringLiteral("take%1.mp4").arg(id_));
        testsupport::MovieClip clip;
        clip.seconds = 1;
        clip.size = QSize(64, 40);
        // finishFails skips writing, so the posted answer becomes a WriterError rather than a
        // path.
        const bool made = finishFails ? false : testsupport::makeMovieClip(path, clip);
        if (holdsAnswer)
            return; // as a writer still at it when the program quits
        // afterAnswer is copied when finish runs, so a hook set later does not reach an answer
        // already posted; it runs right after `done`, i.e. once the session has the answer.
        QTimer::singleShot(0, [done, made, path, afterAnswer = afterAnswer] {
            if (made)
                done(path);
            else
                done(WriterError::failed(QStringLiteral("The disk is full.")));
            if (afterAnswer)
                afterAnswer();
        });
    }
    QString path() const override {
        return QDir(folder_).filePath(QStringLiteral("take%1.mp4").arg(id_));
    }
    void pause() override { note(QStringLiteral("pause")); }
    void resume() override { note(QStringLiteral("resume")); }
    // Keeps each filter handed over, in order, so tests can check what each update carried and not
    // only that one came.
    void updateFilter(const RecordingFilter& filter) override {
        note(QStringLiteral("filter"));
        log_->filters.push_back(filter);
    }
    // Logs the origin only, e.g. "#1 region 300,100"; the tests filter recorders.calls on
    // "region".
    void update(const QRectF& r) override {
        note(QStringLiteral("region %1,%2").arg(r.x()).arg(r.y()));
    }
    // Reports the size given at making, which services() derives from the region and scale unless
    // fittedSize overrides it.
    QSize size() const override { return size_; }
    bool finishFails = false;
    // The finish writes its movie but never answers.
    bool holdsAnswer = false;
    // Runs once the session has had the finish's answer.
    std::function<void()> afterAnswer;

private:
    // Prefixes each entry with "#<id> " so the calls of successive recorders can be told apart in
    // one list.
    void note(const QString& what) { log_->calls.append(QStringLiteral("#%1 ").arg(id_) + what); }
    int id_;
    RecorderLog* log_;
    QString folder_;
    QSize size_;
};

// Holds every fake and every note for one test; gtest builds a new fixture for each test, so
// nothing carries over between tests, while loops within one test clear what they reuse.
class RecordingSessionTest : public ::testing::Test {
protected:
    // Preferences live in a file inside the temporary folder, so each test starts from default
    // settings and leaves none behind.
    RecordingSessionTest() : preferences(dir.file(QStringLiteral("settings.conf"))) {
        // The recordings folder must exist before a recorder writes into it or recovery scans it.
        QDir().mkpath(folder());
        display.displayID = 7;
        // With scale 2 a 640x400 region becomes a 1280x800 movie when Retina recording is on.
        display.scale = 2;
        // The frame is in points; the follow tests clip window rectangles to it, e.g. a window at
        // x 1000 and 400 wide keeps 280 points.
        display.frame = QRectF(0, 0, 1280, 800);
    }

    QString folder() const { return dir.file(QStringLiteral("Recordings")); }

    RecordingSession::Services services() {
        RecordingSession::Services s;
        s.preferences = &preferences;
        s.probe = &probe;
        s.escapeKey = &escape;
        // Remembers the windows the session makes so that a test can reach them after make().
        s.makeWindows = [this] {
            auto made = std::make_unique<FakeWindows>(&windowLog);
            windows = made.get();
            return made;
        };
        // Each call is logged in startedWith before the error check, so a start that fails still
        // shows the options it was tried with.
        s.makeRecorder = [this](const desktop::CaptureDisplay&, const QRect& region,
                                const RecordingOptions& options,
                                const QString& into) -> RecordingSession::RecorderResult {
            startedWith.push_back(options);
            // A set recorderError makes every start fail and no recorder is counted.
            if (recorderError)
                return *recorderError;
            ++recorders.made;
            // Unless fittedSize is set, the size is the region times the scale, rounded: 640x400
            // at scale 2 gives 1280x800.
            const QSize size = fittedSize.value_or(QSize(qRound(region.width() * options.scale),
                                                         qRound(region.height() * options.scale)));
            // The movie goes into the folder the session names (`into`), which is how the recovery
            // tests find it there.
            auto made = std::make_unique<FakeRecorder>(recorders.made, &recorders, into, size);
            // Points at the recorder the session now owns; it goes stale once the session lets go
            // of it, so tests only use it while the recorder lives.
            lastRecorder = made.get();
            return made;
        };
        s.makeFollower = [this](std::uint32_t id) {
            // The follower always reports a 400x300 window at the origin, whatever id it follows.
            auto made = std::make_unique<WindowFollower>(
                id, [](std::uint32_t) { return std::optional<QRectF>(QRectF(0, 0, 400, 300)); });
            follower = made.get();
            return made;
        };
        s.recordingsFolder = folder();
        // Wraps the real GIF export so that tests can look on before it, make it fail, or act
        // right after it.
        s.exportGif = [this](const QString& movie, const QString& gif, int fps, double maxWidth,
                             const std::atomic<bool>* cancelled) -> std::optional<WriterError> {
            // Runs before any error, so a hook sees the movie even when the export is made to
            // fail.
            if (whileGifIsMade)
                whileGifIsMade(movie);
            // A set gifError fails every export without touching the movie, and whenGifIsMade then
            // does not run.
            if (gifError)
                return WriterError::failed(*gifError);
            std::optional<WriterError> error =
                exportGif(movie, gif, fps, maxWidth, std::nullopt, cancelled);
            // Runs on the thread that made the GIF, so anything it touches on the main thread must
            // be queued.
            if (whenGifIsMade)
                whenGifIsMade();
            return error;
        };
        s.maximumFramesPerSecond = [](const desktop::CaptureDisplay&) { return 60; };
        s.alert = [this](const QString& message, const QString& detail) {
            alerts.append(message + QStringLiteral(": ") + detail);
        };
        s.toast = [this](const QString& title) { toasts.append(title); };
        // Elapsed time is read from `clock`, so a test moves time by adding to it rather than by
        // waiting.
        s.now = [this] { return clock; };
        // An empty options means the session lets go of the movie it opened ahead; that is noted
        // as "let go".
        s.prepareMovie = [this](const QRect& region, const std::optional<RecordingOptions>& options,
                                const QString& into) {
            movies.append(options ? movie(region.size(), *options, into)
                                  : QStringLiteral("let go"));
        };
        // Notes the display id, region size and frame rate, e.g. "display 7: 640x400 at 30 fps",
        // or "let go" when the session releases the screen.
        s.prepareScreen = [this](const desktop::CaptureDisplay& on, const QRect& region,
                                 const std::optional<RecordingOptions>& options) {
            screens.append(options ? QStringLiteral("display %1: %2x%3 at %4 fps")
                                         .arg(on.displayID)
                                         .arg(region.width())
                                         .arg(region.height())
                                         .arg(options->fps)
                                   : QStringLiteral("let go"));
        };
        // Notes which sound devices the session asks to open, e.g. "system microphone" or "- -"
        // when none.
        s.prepareSound = [this](bool systemAudio, bool microphone) {
            prepared.append(QStringLiteral("%1 %2").arg(systemAudio ? "system" : "-",
                                                        microphone ? "microphone" : "-"));
        };
        return s;
    }

    // A movie asked to be opened ahead, as the fake services note it.
    static QString movie(QSize region, const RecordingOptions& options, const QString& into) {
        // Puts each option the movie depends on into one string, so two requests compare equal
        // only when region, scale, frame rate, bits, sound and folder all match.
        return QStringLiteral("%1x%2 ×%3 at %4 fps, %5 bits a pixel, sound %6 %7, into %8")
            .arg(region.width())
            .arg(region.height())
            .arg(options.scale)
            .arg(options.fps)
            .arg(options.bitsPerPixel)
            .arg(options.systemAudio ? "system" : "-", options.microphone ? "microphone" : "-",
                 into);
    }
    // Defaults mirror the session's options under default settings: scale 2 (Retina on) and 0.1
    // bits a pixel, without microphone, into the recordings folder.
    QString movie(QSize region, int fps, double scale = 2, double bitsPerPixel = 0.1,
                  bool microphone = false) const {
        RecordingOptions options;
        options.fps = fps;
        options.scale = scale;
        options.bitsPerPixel = bitsPerPixel;
        options.microphone = microphone;
        return movie(region, options, folder());
    }

    // The default region is 640x400 at 100,100 on the display, the size the "opened ahead"
    // expectations use.
    std::unique_ptr<RecordingSession> make(std::optional<std::uint32_t> window = std::nullopt,
                                           QRect region = QRect(100, 100, 640, 400)) {
        auto session = std::make_unique<RecordingSession>(
            display, region, window,
            [this](const std::optional<Recording>& recording) {
                // Counts completions, so a test can check the session ends exactly once, and keeps
                // the recording, empty when nothing was delivered.
                ++completions;
                delivered = recording;
                // Runs inside the completion, which lets a test act at the moment of delivery.
                if (whileDelivered)
                    whileDelivered();
            },
            services());
        // Presenting is what shows the bar and asks for the movie, screen and sound to be opened
        // ahead, so these notes exist as soon as make() returns.
        session->present();
        return session;
    }

    // Runs posted steps until the recorder is there.
    void waitForRecorder(RecordingSession& session, int ms = 2000) {
        // A failed ASSERT here returns only from this helper, which is why the recovery check
        // wraps its call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.hasRecorder(); }, ms));
    }
    void waitForEnd(RecordingSession& session) {
        // Saving a real movie and making a GIF can take a while, hence the long timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return session.hasEnded(); }, 15000));
    }

    testsupport::TempDir dir;
    app::Preferences preferences;
    FakeProbe probe;
    testsupport::FakeEscapeKey escape;
    desktop::CaptureDisplay display;
    QStringList windowLog;
    FakeWindows* windows = nullptr;
    RecorderLog recorders;
    QStringList movies;
    // The screens asked to be opened ahead, in turn.
    QStringList screens;
    FakeRecorder* lastRecorder = nullptr;
    WindowFollower* follower = nullptr;
    std::vector<RecordingOptions> startedWith;
    std::optional<QString> recorderError;
    std::optional<QSize> fittedSize;
    // Why every GIF export fails, when set.
    std::optional<QString> gifError;
    // Called with the movie a GIF is made of, before it is made.
    std::function<void(const QString&)> whileGifIsMade;
    // Runs on the GIF's thread once it is made.
    std::function<void()> whenGifIsMade;
    // Runs as the completion delivers (and copies into the save folder).
    std::function<void()> whileDelivered;
    QStringList alerts;
    QStringList toasts;
    // The sound devices asked to be opened ahead, in turn.
    QStringList prepared;
    // Starts at a nonzero time, so an elapsed time measured from zero rather than from the start
    // would show.
    double clock = 100;
    int completions = 0;
    std::optional<Recording> delivered;
};

// Each case sets the three preferences and a fresh model, then checks what makeOptions derives for
// a display of scale 2 and the given maximum rate.
TEST_F(RecordingSessionTest, OptionRules) {
    struct Case {
        const char* what;
        Recording::Format format;
        qint64 gifFPS;
        qint64 recordingFPS;
        int displayMaximum;
        bool retina;
        int fps;
        bool audio;
        double scale;
    };
    // A GIF captures at no less than 15 fps (10 gives 15, 20 stays 20) and never with sound; video
    // takes its setting, and a setting of 0 takes the display's maximum or 60 when the display
    // reports 0 Hz; scale is 2 with Retina on, else 1.
    const Case cases[] = {
        {"gif below 15 captures at 15", Recording::Format::gif, 10, 30, 60, true, 15, false, 2},
        {"gif above 15 captures at its rate", Recording::Format::gif, 20, 30, 60, false, 20, false,
         1},
        {"video at the setting", Recording::Format::video, 10, 30, 120, true, 30, true, 2},
        {"video 0 takes the display's maximum", Recording::Format::video, 10, 0, 120, false, 120,
         true, 1},
        {"a display reporting 0 Hz records at 60", Recording::Format::video, 10, 0, 0, true, 60,
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        preferences.setGifFPS(c.gifFPS);
        preferences.setRecordingFPS(c.recordingFPS);
        preferences.setRecordingRetina(c.retina);
        RecordingSessionModel model(preferences, probe);
        model.setFormat(c.format);
        model.setSystemAudio(true);
        model.setMicrophone(true);
        const RecordingOptions options =
            RecordingSession::makeOptions(model, preferences, 2.0, c.displayMaximum);
        EXPECT_EQ(options.fps, c.fps);
        EXPECT_EQ(options.systemAudio, c.audio);
        // The microphone is offered on every system, for video only.
        EXPECT_EQ(options.microphone, c.audio);
        EXPECT_DOUBLE_EQ(options.scale, c.scale);
    }
    preferences.setRecordingQuality(app::RecordingQuality::standard);
    RecordingSessionModel model(preferences, probe);
    // Standard quality gives 0.05 bits a pixel, half of the 0.1 the defaults use.
    EXPECT_DOUBLE_EQ(RecordingSession::makeOptions(model, preferences, 1, 60).bitsPerPixel, 0.05);
}

// recordedScale keeps the start's scale unless the movie came out narrower than the region times
// that scale: 3840 pixels for 2000 points gives 3840 / 2000 = 1.92.
TEST_F(RecordingSessionTest, RecordedScaleIsTheStartsOrTheFittedOne) {
    struct Case {
        double start;
        double regionWidth;
        int movieWidth;
        double scale;
    };
    const Case cases[] = {
        {2, 640, 1280, 2},
        {1, 640, 640, 1},
        {2, 2000, 3840, 1.92},
        {2, 641, 1282, 2},
        // An odd width rounded down to an even one is not a shrink.
        {1, 641, 640, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.regionWidth << " " << c.movieWidth);
        // For 641 points at scale 1 the movie is 640 wide, yet the scale stays 1 because the two
        // differ only by the rounding to an even width.
        EXPECT_DOUBLE_EQ(RecordingSession::recordedScale(c.start, c.regionWidth, c.movieWidth),
                         c.scale);
    }
}

// A countdown of 2 goes setup, 2, 1, recording; a second start and a stop during the countdown are
// ignored, so the phase list stays at two entries until the countdown ends.
TEST_F(RecordingSessionTest, CountdownThenRecordingAndTheRecordActionDuringItChangesNothing) {
    preferences.setRecordingCountdown(2);
    auto session = make();
    std::vector<SessionPhase> phases{session->model().phase()};
    QObject::connect(&session->model(), &RecordingSessionModel::phaseChanged,
                     [&](const SessionPhase& p) { phases.push_back(p); });
    // Escape is taken while the bar is up so it can discard the session, and must be given back
    // once recording starts.
    ASSERT_TRUE(escape.isHeld());
    session->start();
    session->start(); // the record action during the countdown
    session->stop();
    EXPECT_EQ(phases.size(), 2u);
    // The countdown runs on timers, so the wait has to outlast two steps of it.
    waitForRecorder(*session, 4000);
    EXPECT_EQ(phases,
              (std::vector<SessionPhase>{SessionPhase::setup(), SessionPhase::countdown(2),
                                         SessionPhase::countdown(1), SessionPhase::recording()}));
    EXPECT_EQ(recorders.made, 1);
    EXPECT_FALSE(escape.isHeld()) << "Escape no longer discards once recording";
    EXPECT_EQ(windowLog,
              (QStringList{"present", "countdown-shown", "countdown-hidden", "recording-style"}));
    session->discard();
    EXPECT_EQ(completions, 1);
}

// Time is moved with `clock`: 2 seconds recorded, 5 paused, 1.5 recorded, which should give 2 +
// 1.5 = 3.5, shown as "0:03".
TEST_F(RecordingSessionTest, PausesAreLeftOutOfTheElapsedTime) {
    auto session = make();
    QStringList progress;
    session->onProgress = [&](const std::optional<QString>& text) {
        progress.append(text.value_or(QStringLiteral("-")));
    };
    session->start();
    waitForRecorder(*session);
    clock += 2;
    session->togglePause();
    EXPECT_TRUE(session->model().isPaused());
    clock += 5;
    // Real time passes so the session's ticker fires; the fake clock stands still, so only the
    // pause rule decides elapsed.
    QTest::qWait(300); // the ticker runs, the time stands
    EXPECT_DOUBLE_EQ(session->model().elapsed(), 2);
    session->togglePause();
    clock += 1.5;
    QTest::qWait(300);
    EXPECT_DOUBLE_EQ(session->model().elapsed(), 3.5);
    EXPECT_TRUE(progress.contains("0:03"));
    EXPECT_EQ(recorders.calls, (QStringList{"#1 pause", "#1 resume"}));
    session->discard();
    // Discarding clears the progress text, which the handler turns into "-".
    EXPECT_EQ(progress.last(), "-");
}

// The countdown setting is raised after the first start to show that a restart ignores it; the
// pause before it must not carry over to the new recorder.
TEST_F(RecordingSessionTest, RestartWhilePausedStartsANewRecorderUnpausedWithoutCountdown) {
    preferences.setRecordingCountdown(0);
    auto session = make();
    session->start();
    waitForRecorder(*session);
    preferences.setRecordingCountdown(3);
    clock += 4;
    session->togglePause();
    session->restart();
    EXPECT_FALSE(session->model().isPaused());
    EXPECT_TRUE(session->model().phase().is(Kind::recording));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorders.made == 2; }, 2000));
    // The first recorder is paused and then stopped, never finished, so nothing of it is
    // delivered.
    EXPECT_EQ(recorders.calls, (QStringList{"#1 pause", "#1 stop"}));
    EXPECT_DOUBLE_EQ(session->model().elapsed(), 0);
    session->discard();
    EXPECT_EQ(recorders.calls.last(), "#2 stop");
}

// Retina is turned off mid-recording; the delivered scale must still be the start's 2, or 960 /
// 640 = 1.5 when fitting shrank the 1280-wide movie to 960.
TEST_F(RecordingSessionTest, TheRecordKeepsTheStartsScaleWhenTheSettingFlips) {
    struct Case {
        const char* what;
        std::optional<QSize> fitted;
        double scale;
    };
    const Case cases[] = {{"as started", std::nullopt, 2},
                          {"fitting shrank", QSize(960, 600), 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        preferences.setRecordingRetina(true);
        fittedSize = c.fitted;
        delivered.reset();
        auto session = make();
        session->start();
        waitForRecorder(*session);
        preferences.setRecordingRetina(false);
        session->stop();
        // Right after stop the session is in its finishing phase with the "Saving…" status, before
        // the asynchronous finish answers.
        EXPECT_EQ(session->model().phase(), SessionPhase::finishing("Saving…"));
        waitForEnd(*session);
        ASSERT_TRUE(delivered);
        EXPECT_DOUBLE_EQ(delivered->scale, c.scale);
        EXPECT_EQ(delivered->format, Recording::Format::video);
        // The fake finish writes a one-second clip, so the duration comes from the file and not
        // from the clock.
        EXPECT_NEAR(delivered->duration, 1.0, 0.25);
        EXPECT_FALSE(delivered->thumbnail.isNull());
        EXPECT_TRUE(QFile::exists(delivered->url.toLocalFile()));
        EXPECT_TRUE(windowLog.endsWith("closed"));
        EXPECT_TRUE(windowLog.contains("overlays-stopped"));
    }
}

// GIF at 10 fps records the movie at 15 fps, and the delivered GIF replaces the movie in the
// folder.
TEST_F(RecordingSessionTest, AGifReplacesTheMovieAndClaimsScaleOne) {
    preferences.setGifFPS(10);
    preferences.setGifMaxWidth(320);
    auto session = make();
    session->model().setFormat(Recording::Format::gif);
    QStringList statuses;
    QObject::connect(&session->model(), &RecordingSessionModel::phaseChanged,
                     [&](const SessionPhase& p) { statuses.append(p.status); });
    session->start();
    waitForRecorder(*session);
    EXPECT_EQ(startedWith.back().fps, 15);
    session->stop();
    waitForEnd(*session);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(statuses.mid(1), (QStringList{"Saving…", "Creating GIF…"}));
    EXPECT_EQ(delivered->format, Recording::Format::gif);
    EXPECT_DOUBLE_EQ(delivered->scale, 1);
    EXPECT_NEAR(delivered->duration, 1.0, 0.15);
    EXPECT_EQ(QDir(folder()).entryList({"*.mp4"}), QStringList());
    EXPECT_EQ(QDir(folder()).entryList({"*.gif"}).size(), 1);
    // The clip is 64 pixels wide and the GIF limit is 320, so the thumbnail keeps the recorded
    // width.
    EXPECT_EQ(delivered->thumbnail.width(), 64) << "fitted within the recorded width";
}

// At the moment the GIF is made, the hook copies the working folder into `later` as the program's
// end would leave it and runs recovery there; that recovery must find the movie.
TEST_F(RecordingSessionTest, AProgramEndedWhileTheGifIsMadeLeavesTheMovieToTheNextStart) {
    auto session = make();
    session->model().setFormat(Recording::Format::gif);
    // The working folder as the program's end would leave it, seen by the
    // next start.
    testsupport::TempDir later;
    std::vector<RecoveredMovie> recovered;
    QByteArray movieBytes;
    whileGifIsMade = [&](const QString& movie) {
        movieBytes = testsupport::readAll(movie);
        // A program that quits lets go of its locks (a kill leaves them).
        for (const QString& name : QDir(folder()).entryList(QDir::Files | QDir::Hidden)) {
            if (!name.endsWith(QLatin1String(".lock")))
                QFile::copy(QDir(folder()).filePath(name), later.file(name));
        }
        recovered =
            recoverUnfinishedRecordings(later.path(), QDateTime::currentDateTime().addSecs(1));
    };
    session->start();
    waitForRecorder(*session);
    session->stop();
    waitForEnd(*session);
    ASSERT_FALSE(movieBytes.isEmpty());
    ASSERT_EQ(recovered.size(), 1u) << "the recording would be lost";
    EXPECT_EQ(QFileInfo(recovered[0].path).suffix(), QStringLiteral("mp4"));
    EXPECT_FALSE(QFileInfo(recovered[0].path).fileName().startsWith('.'));
    // Held, until delivered, by the start that recovered it.
    EXPECT_EQ(QDir(later.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{'.' + QFileInfo(recovered[0].path).fileName() + ".lock",
                           QFileInfo(recovered[0].waiting).fileName()}));
    // Bringing out must give back the very bytes the session had recorded when the copy was taken.
    EXPECT_EQ(bringOut(recovered[0]), recovered[0].path);
    EXPECT_EQ(testsupport::readAll(recovered[0].path), movieBytes);
    // Marking it delivered gives up the lock and the waiting file, leaving the movie alone.
    recording::delivered(recovered[0]);
    EXPECT_EQ(QDir(later.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(recovered[0].path).fileName()});
    // Once the GIF is delivered, it alone stays.
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->format, Recording::Format::gif);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(delivered->url.toLocalFile()).fileName()});
}

// The program quits once the GIF is made, while it is read for its delivery:
// the next start delivers the GIF, which is what was asked for, and the
// movie it was made of is gone.
TEST_F(RecordingSessionTest, AProgramEndedOnceTheGifIsMadeLeavesTheGifToTheNextStart) {
    auto session = make();
    session->model().setFormat(Recording::Format::gif);
    // The hook runs on the GIF's thread, so letting go of the session is queued to the
    // application's thread rather than done here.
    whenGifIsMade = [&session] {
        QMetaObject::invokeMethod(
            qApp, [&session] { session.reset(); }, Qt::QueuedConnection);
    };
    session->start();
    waitForRecorder(*session);
    session->stop();
    // The session is gone before it delivers, as at a quit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session == nullptr; }, 15000));
    // Lets any posted step of the session that was let go run, so a late delivery would show.
    testsupport::pump(50);
    EXPECT_FALSE(delivered);
    std::vector<RecoveredMovie> recovered =
        recoverUnfinishedRecordings(folder(), QDateTime::currentDateTime().addSecs(1));
    ASSERT_EQ(recovered.size(), 1u) << "the recording would be lost";
    EXPECT_EQ(recovered[0].format, Recording::Format::gif);
    EXPECT_EQ(QFileInfo(recovered[0].path).suffix(), QStringLiteral("gif"));
    EXPECT_EQ(bringOut(recovered[0]), recovered[0].path);
    // Recovery delivers the GIF, a real one about a second long, rather than the movie it was made
    // of.
    EXPECT_GT(gifDuration(recovered[0].path), 0.5);
    recording::delivered(recovered[0]);
    // Only the GIF stays: neither the movie nor a hidden lock or waiting file is left.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(recovered[0].path).fileName()})
        << "the movie, or something hidden, is left";
}

// The program quits (the session is let go of) after the stop, before the
// movie was delivered: the movie is left hidden where the next start finds
// it and delivers it, and nothing of it shows in the working folder.
TEST_F(RecordingSessionTest, AMovieNotDeliveredWhenTheSessionGoesIsLeftToTheNextStart) {
    // Two moments to let go of the session: while the finish still holds its answer, or inside the
    // answer once it came.
    const struct {
        const char* moment;
        bool whileFinished; // else once the finish has answered
    } cases[] = {
        {"while the movie is finished", true},
        {"while the finished movie is read for its delivery", false},
    };
    // Each case on its own: one that fails does not keep the next from running.
    const auto check = [this](const auto& c) {
        // Empties the shared folder so the recovery count sees only this case's movie.
        for (const QString& name : QDir(folder()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(folder()).filePath(name));
        delivered.reset();
        auto session = make();
        session->start();
        ASSERT_NO_FATAL_FAILURE(waitForRecorder(*session));
        // With whileFinished the finish writes the movie and never answers, so afterAnswer never
        // runs and the session is let go of below.
        lastRecorder->holdsAnswer = c.whileFinished;
        // For the other case the session is let go of right after it receives the finish's answer,
        // before delivery.
        lastRecorder->afterAnswer = [&session] { session.reset(); };
        const QString movie = lastRecorder->path();
        session->stop();
        if (c.whileFinished)
            session.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return session == nullptr; }, 10000));
        testsupport::pump(50);
        EXPECT_FALSE(delivered);
        // Only visible files are listed: a movie that is left must be hidden, so it shows nowhere
        // until recovered.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList()) << "left in sight";
        const std::vector<RecoveredMovie> recovered =
            recoverUnfinishedRecordings(folder(), QDateTime::currentDateTime().addSecs(1));
        ASSERT_EQ(recovered.size(), 1u) << "the recording would be lost";
        // The recovered path is the recorder's own take path, so the movie is found where it was
        // written.
        EXPECT_EQ(recovered[0].path, movie);
        EXPECT_EQ(bringOut(recovered[0]), movie);
        EXPECT_TRUE(QFileInfo(movie).size() > 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        check(c);
    }
}

// The program killed at any moment from the finish's answer until its
// delivery is done (the completion copies it into the save folder) leaves
// what was recorded, movie or GIF, where the next start finds and delivers
// it once.
TEST_F(RecordingSessionTest,
       AProgramKilledBeforeTheDeliveryIsDoneLeavesTheRecordingToTheNextStart) {
    // Three moments of a kill: as the finish answers, during a movie's delivery, during a GIF's
    // delivery.
    const struct {
        const char* moment;
        Recording::Format format;
        bool whileDelivering; // else as the finish answers
    } cases[] = {
        {"as the finish answers", Recording::Format::video, false},
        {"while the movie is delivered", Recording::Format::video, true},
        {"while the GIF is delivered", Recording::Format::gif, true},
    };
    // Each case on its own: one that fails leaves the others checked.
    const auto check = [&](const auto& c) {
        SCOPED_TRACE(c.moment);
        // Clears the shared folder so recovery in `later` sees only this case's files.
        for (const QString& name : QDir(folder()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(folder()).filePath(name));
        delivered.reset();
        // The working folder as a kill at that moment leaves it, each name a
        // link to the file it is.
        testsupport::TempDir later;
        // Hard links give `later` the files as they are named at this moment while sharing their
        // contents; later renames and removals in the real folder leave them in place, as a kill
        // would.
        const auto killed = [&] {
            for (const QString& name : QDir(folder()).entryList(QDir::Files | QDir::Hidden))
                ASSERT_EQ(::link(QFile::encodeName(QDir(folder()).filePath(name)).constData(),
                                 QFile::encodeName(later.file(name)).constData()),
                          0);
        };
        auto session = make();
        session->model().setFormat(c.format);
        session->start();
        waitForRecorder(*session);
        // Either inside the completion or right after the finish's answer, the chosen moment runs
        // the snapshot.
        if (c.whileDelivering)
            whileDelivered = killed;
        else
            lastRecorder->afterAnswer = killed;
        session->stop();
        waitForEnd(*session);
        // Cleared so the next make() of this loop does not snapshot again.
        whileDelivered = nullptr;
        ASSERT_TRUE(delivered);
        const QString kept = QFileInfo(delivered->url.toLocalFile()).fileName();
        // The real session ends with only the delivered file in its folder, hidden or not.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{kept})
            << "the delivered recording alone stays";

        std::vector<RecoveredMovie> recovered =
            recoverUnfinishedRecordings(later.path(), QDateTime::currentDateTime().addSecs(1));
        // Exactly one: none would lose the recording, two would deliver it twice.
        ASSERT_EQ(recovered.size(), 1u) << "the recording would be lost, or delivered twice";
        RecoveredMovie& found = recovered[0];
        EXPECT_EQ(found.format, c.format);
        EXPECT_EQ(QFileInfo(found.path).suffix(), c.format == Recording::Format::gif
                                                      ? QStringLiteral("gif")
                                                      : QStringLiteral("mp4"));
        // During delivery the file already carries the name it was delivered under, and recovery
        // must keep that name.
        if (c.whileDelivering) {
            EXPECT_EQ(QFileInfo(found.path).fileName(), kept);
        }
        EXPECT_EQ(bringOut(found), found.path);
        EXPECT_GT(QFileInfo(found.path).size(), 0);
        recording::delivered(found);
        // After delivery in the snapshot, only the recovered file stays there.
        EXPECT_EQ(QDir(later.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(found.path).fileName()});
    };
    for (const auto& c : cases)
        check(c);
}

// The export is made to fail; the session must then deliver the movie instead, as a video, and
// tell where it is.
TEST_F(RecordingSessionTest, AGifThatCannotBeMadeLeavesTheMovieDeliveredAndSaysWhere) {
    gifError = QStringLiteral("The GIF could not be created: No space left on device.");
    auto session = make();
    session->model().setFormat(Recording::Format::gif);
    session->start();
    waitForRecorder(*session);
    session->stop();
    waitForEnd(*session);
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(delivered) << "the recording is lost";
    EXPECT_EQ(delivered->format, Recording::Format::video);
    const QString movie = delivered->url.toLocalFile();
    EXPECT_TRUE(QFileInfo(movie).isFile()) << movie.toStdString();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(movie).fileName()});
    EXPECT_NEAR(delivered->duration, 1.0, 0.15);
    // The alert joins the fixed wording with the export's own reason and the movie's full path.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("The GIF could not be made: The GIF could not be "
                                                 "created: No space left on device. The "
                                                 "recording is kept as a movie: “%1”.")
                                      .arg(movie)});
}

// Four kinds of failure, each ending the session once with at most one alert.
TEST_F(RecordingSessionTest, FailuresEndOnceWithTheAlert) {
    {
        SCOPED_TRACE("the recorder cannot start");
        // The recorder factory fails, so the session ends from start() without a recorder and must
        // give Escape back.
        recorderError = QStringLiteral("The display is gone.");
        auto session = make();
        session->start();
        waitForEnd(*session);
        EXPECT_EQ(alerts, QStringList{"The recording stopped: The display is gone."});
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(delivered);
        EXPECT_FALSE(escape.isHeld());
    }
    // Resets the shared counters before the next group.
    recorderError.reset();
    alerts.clear();
    completions = 0;
    // A recording that stops by itself (the disk full, the X server gone)
    // keeps what it recorded: the movie is delivered, as a movie even where a
    // GIF was asked for, and the alert says why and where the movie is. Only
    // when no movie can be made of it does nothing come.
    const struct {
        const char* name;
        Recording::Format format;
        bool finishFails;
    } stopsByItself[] = {
        {"a movie", Recording::Format::video, false},
        {"a GIF", Recording::Format::gif, false},
        {"nothing to keep", Recording::Format::video, true},
    };
    // A failure reported by the recorder makes the session finish it anyway; the movie is kept as
    // video even for a GIF, unless the finish cannot write one.
    for (const auto& c : stopsByItself) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        completions = 0;
        delivered.reset();
        auto session = make();
        session->model().setFormat(c.format);
        session->start();
        waitForRecorder(*session);
        FakeRecorder* recorder = lastRecorder;
        // Set before the report, so the finish triggered by it fails.
        recorder->finishFails = c.finishFails;
        // onFailure is the handler the session installed on the recorder; the copy is called
        // twice.
        const auto report = recorder->onFailure;
        report(QStringLiteral("No space left in “/cache”."));
        // A second report must add neither an alert nor a completion.
        report(QStringLiteral("again"));
        waitForEnd(*session);
        EXPECT_EQ(completions, 1);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts[0].startsWith("The recording stopped: No space left in “/cache”."))
            << alerts[0].toStdString();
        // The recorder must have been asked to finish, which is how what it recorded gets kept.
        EXPECT_TRUE(recorders.calls.contains(QStringLiteral("#%1 finish").arg(recorders.made)));
        if (c.finishFails) {
            EXPECT_FALSE(delivered);
            continue;
        }
        ASSERT_TRUE(delivered);
        EXPECT_EQ(delivered->format, Recording::Format::video);
        EXPECT_TRUE(delivered->url.toLocalFile().endsWith(".mp4"));
        // The alert ends by naming the delivered movie's path, so the user can find it.
        EXPECT_TRUE(alerts[0].endsWith(QStringLiteral("What was recorded until then is kept: “%1”.")
                                           .arg(delivered->url.toLocalFile())))
            << alerts[0].toStdString();
    }
    alerts.clear();
    completions = 0;
    {
        SCOPED_TRACE("a failure reported while the movie is finished changes nothing");
        delivered.reset();
        auto session = make();
        session->start();
        waitForRecorder(*session);
        // The handler is taken before the stop, so it can still be called while the movie is being
        // finished.
        const auto report = lastRecorder->onFailure;
        session->stop();
        // During finishing a report changes nothing: no alert, and the movie is delivered.
        report(QStringLiteral("The X server went away."));
        waitForEnd(*session);
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(delivered);
        EXPECT_EQ(alerts, QStringList());
    }
    alerts.clear();
    completions = 0;
    {
        SCOPED_TRACE("the movie cannot be finished");
        auto session = make();
        session->start();
        waitForRecorder(*session);
        // Set before stop so the finish fails and answers with "The disk is full.".
        lastRecorder->finishFails = true;
        session->stop();
        waitForEnd(*session);
        EXPECT_EQ(alerts, QStringList{"The recording stopped: The disk is full."});
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(delivered);
    }
}

// Escape during setup ends at once, delivering nothing, giving Escape back and closing the windows
// without a countdown or overlays.
TEST_F(RecordingSessionTest, EscapeInSetupDiscardsAndLetsEscapeGo) {
    auto session = make();
    ASSERT_TRUE(escape.isHeld());
    escape.press();
    EXPECT_TRUE(session->hasEnded());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(escape.isHeld());
    EXPECT_EQ(windowLog, (QStringList{"present", "closed"}));
    // Nothing acts after the end.
    session->start();
    session->discard();
    EXPECT_EQ(completions, 1);
    // A short wait lets any posted start run, so a recorder made late would show.
    QTest::qWait(20);
    EXPECT_EQ(recorders.made, 0);
}

TEST_F(RecordingSessionTest, FilterUpdatesArriveInOrderWithTheFilterOfTheirMoment) {
    auto session = make();
    // Set after make() and read when the update runs, so it must appear in the second filter.
    windows->ownWindows = {42};
    session->start();
    waitForRecorder(*session);
    // The recorder's start may already have logged a filter; only what follows counts.
    recorders.filters.clear();
    // Two changes in a row yield two updates, both run after both changes were made.
    session->model().setApp(QStringLiteral("firefox"), true);
    session->model().setHideNotifications(true);
    QTest::qWait(20);
    ASSERT_EQ(recorders.filters.size(), 2u);
    EXPECT_EQ(recorders.filters[0].hiddenApps, QStringList{"firefox"});
    // The first update already carries the later hideNotifications, since each update reads the
    // filter when it runs rather than when it was asked for.
    EXPECT_TRUE(recorders.filters[0].hideNotifications)
        << "the first update runs with the filter of its moment";
    EXPECT_EQ(recorders.filters[1].recordedWindows, QSet<std::uint32_t>{42});
    session->discard();
}

// A filter change right before a restart: its queued update must reach neither the old recorder
// nor the new, and the new one gets the filter in its start options instead.
TEST_F(RecordingSessionTest, AnUpdateQueuedBeforeARestartNeverReachesTheNewRecorder) {
    auto session = make();
    session->start();
    waitForRecorder(*session);
    session->model().setApp(QStringLiteral("gimp"), true);
    session->restart();
    // The restart makes the second recorder through the event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorders.made == 2; }, 2000));
    QTest::qWait(20);
    EXPECT_FALSE(recorders.calls.contains("#1 filter"));
    EXPECT_FALSE(recorders.calls.contains("#2 filter"));
    // The new recorder started with the filter of its own start.
    EXPECT_EQ(startedWith.back().filter.hiddenApps, QStringList{"gimp"});
    session->discard();
}

// What a closed recorded window does depends on the phase: it ends without delivery before
// recording, stops and delivers while recording, and goes unnoticed while saving.
TEST_F(RecordingSessionTest, TheRecordedWindowClosing) {
    {
        SCOPED_TRACE("during the countdown");
        preferences.setRecordingCountdown(3);
        auto session = make(std::uint32_t(77));
        EXPECT_TRUE(session->model().recordsWindowOnly());
        session->start();
        // Closed during the countdown: the session ends at once with a toast and nothing recorded.
        session->recordedWindowClosed();
        EXPECT_EQ(toasts, QStringList{"The window was closed."});
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(delivered);
        // Longer than one countdown step, so a timer that outlived the session would have made a
        // recorder by now.
        QTest::qWait(1200);
        EXPECT_EQ(recorders.made, 0) << "the countdown timer went with the session";
    }
    toasts.clear();
    completions = 0;
    {
        SCOPED_TRACE("while recording");
        preferences.setRecordingCountdown(0);
        auto session = make(std::uint32_t(77));
        session->start();
        waitForRecorder(*session);
        session->recordedWindowClosed();
        // While recording the toast says the recording stopped, and what was recorded is still
        // delivered.
        EXPECT_EQ(toasts, QStringList{"The window was closed, so the recording stopped."});
        waitForEnd(*session);
        EXPECT_TRUE(delivered);
    }
    toasts.clear();
    completions = 0;
    delivered.reset();
    {
        SCOPED_TRACE("in setup");
        auto session = make(std::uint32_t(77));
        session->recordedWindowClosed();
        EXPECT_EQ(toasts, QStringList{"The window was closed."});
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(delivered);
    }
    toasts.clear();
    completions = 0;
    {
        SCOPED_TRACE("while saving");
        auto session = make(std::uint32_t(77));
        session->start();
        waitForRecorder(*session);
        session->stop();
        // During saving the close makes no toast and the saved movie is still delivered.
        session->recordedWindowClosed();
        EXPECT_TRUE(toasts.isEmpty());
        waitForEnd(*session);
        EXPECT_TRUE(delivered) << "the movie being saved is kept";
    }
}

// The same five phases as the window test, now for the recorded display disappearing.
TEST_F(RecordingSessionTest, TheRecordedDisplayGoingAway) {
    // The display is a screen of Qt's; its going away is Qt's screenRemoved.
    display.screen = QGuiApplication::primaryScreen();
    ASSERT_NE(display.screen, nullptr);
    // Emits Qt's screenRemoved by hand and processes events so the session's handler has run
    // before the checks.
    const auto removed = [](QScreen* screen) {
        Q_EMIT qGuiApp->screenRemoved(screen);
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        int countdown;
        bool start;
        bool pause;
        bool stopFirst;
        QStringList toasts;
        bool delivered;
    };
    // Each case lists the countdown, which of start, pause and stop happen first, the toasts
    // expected and whether a recording is delivered.
    const Case cases[] = {
        {"in setup", 0, false, false, false, {"The display was disconnected."}, false},
        {"during the countdown", 3, true, false, false, {"The display was disconnected."}, false},
        {"while recording",
         0,
         true,
         false,
         false,
         {"The display was disconnected, so the recording stopped."},
         true},
        {"while paused",
         0,
         true,
         true,
         false,
         {"The display was disconnected, so the recording stopped."},
         true},
        {"while saving", 0, true, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        completions = 0;
        delivered.reset();
        preferences.setRecordingCountdown(c.countdown);
        // Recorders count up across cases, so the countdown check compares with the count before
        // this case.
        const int made = recorders.made;
        auto session = make();
        if (c.start) {
            session->start();
            // With a countdown no recorder exists yet; waiting for one would run into the
            // countdown.
            if (c.countdown == 0)
                waitForRecorder(*session);
        }
        if (c.pause)
            session->togglePause();
        if (c.stopFirst)
            session->stop();
        // Another screen going away changes nothing.
        removed(nullptr);
        if (!c.stopFirst) {
            // A session already stopped may end on its own, so the check is skipped there.
            EXPECT_FALSE(session->hasEnded());
        }
        EXPECT_TRUE(toasts.isEmpty());
        removed(display.screen);
        EXPECT_EQ(toasts, c.toasts);
        waitForEnd(*session);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(delivered.has_value(), c.delivered);
        // Only countdown cases could have a pending timer; the wait shows it went with the
        // session.
        if (c.countdown > 0) {
            QTest::qWait(1200);
            EXPECT_EQ(recorders.made, made) << "the countdown timer went with the session";
        }
    }
}

// The display is 1280 points wide: a window at x 1000 keeps 1280 - 1000 = 280 points, and one at
// 1270 would keep 10, too little, so the region stays where it was.
TEST_F(RecordingSessionTest, AFollowedWindowMovesTheRegionWithinTheDisplay) {
    auto session = make(std::uint32_t(5), QRect(0, 0, 400, 300));
    session->start();
    waitForRecorder(*session);
    session->layoutForRegion(QRectF(1000, 100, 400, 300)); // partly off the right edge
    EXPECT_EQ(session->region(), QRect(1000, 100, 280, 300));
    session->layoutForRegion(QRectF(1270, 100, 400, 300)); // 10 points left: ignored
    EXPECT_EQ(session->region(), QRect(1000, 100, 280, 300));
    // Lets the posted region update reach the recorder and the windows.
    QTest::qWait(20);
    EXPECT_TRUE(recorders.calls.contains("#1 region 1000,100"));
    EXPECT_TRUE(windowLog.contains("moved 1000,100"));
    session->discard();
}

// At scale 2 beside a 4K display, a followed window over the seam, its frame
// in the 4K display's points: its part on the recorded display becomes the
// region.
TEST_F(RecordingSessionTest, AFollowedWindowOverTheSeamIsFollowedOnTheRecordedDisplay) {
    // 960x540 points at scale 2 is 1920x1080 pixels, so the 4K display to its right starts at
    // pixel 1920.
    display.frame = QRectF(0, 0, 960, 540);
    const desktop::CaptureDisplay fourK{nullptr, 8, 2.0, QRectF(1920, 0, 1920, 1080)};
    const QList<desktop::CaptureDisplay> all{display, fourK};
    // Built by hand because this test needs a displays service listing both displays.
    auto session = std::make_unique<RecordingSession>(
        display, QRect(600, 100, 360, 300), std::uint32_t(5),
        [](const std::optional<Recording>&) {},
        [&] {
            RecordingSession::Services s = services();
            s.displays = [all] { return all; };
            return s;
        }());
    session->present();
    // Pixels 1500…2500: 420 on the recorded display, from 750 of its points.
    session->layoutForRegion(QRectF(1710, 100, 500, 300));
    // The part on the recorded display is 1920 - 1500 = 420 pixels, i.e. 210 points starting at
    // 750, and it ends at the display's 960-point edge.
    EXPECT_EQ(session->region(), QRect(750, 100, 210, 300));
    session->discard();
}

TEST_F(RecordingSessionTest, AFollowedWindowsPartOnItsDisplayBecomesTheRegion) {
    // The display lies at x 1920, so window rectangles are global and regions are given relative
    // to the display.
    display.frame = QRectF(1920, 0, 1280, 1024);
    const QRect current(100, 100, 400, 300);
    struct Case {
        const char* name;
        QRectF window;
        QRect region;
    };
    // A part 16 points wide is taken and one of 15 is not, the same for a window on another
    // display: both leave the region unchanged.
    const Case cases[] = {
        {"moved", {1920 + 200, 150, 400, 300}, {200, 150, 400, 300}},
        {"partly off the left", {1920 - 100, 150, 400, 300}, {0, 150, 300, 300}},
        {"15 points left on the right", {1920 + 1280 - 15, 150, 400, 300}, current},
        {"16 points left on the right", {1920 + 1280 - 16, 150, 400, 300}, {1264, 150, 16, 300}},
        {"on another display", {0, 0, 400, 300}, current},
    };
    for (const Case& c : cases) {
        // A fresh session per case, so each case starts from the same region.
        auto session = make(std::uint32_t(5), current);
        session->layoutForRegion(c.window);
        EXPECT_EQ(session->region(), c.region) << c.name;
        session->discard();
    }
}

// Moves that come before the stream follows are merged: a round trip sends nothing, and two moves
// send only the last.
TEST_F(RecordingSessionTest, TheStreamMovesOnlyToARegionItIsNotAt) {
    auto session = make(std::uint32_t(5), QRect(0, 0, 400, 300));
    session->start();
    waitForRecorder(*session);
    // Moved and moved back before the stream followed: nothing to do.
    session->layoutForRegion(QRectF(200, 100, 400, 300));
    // Back where the stream is, so the pending move has nothing left to do.
    session->layoutForRegion(QRectF(0, 0, 400, 300));
    QTest::qWait(20);
    EXPECT_TRUE(recorders.calls.filter("region").isEmpty());
    // Two quick moves: the stream goes to the last place, once.
    session->layoutForRegion(QRectF(200, 100, 400, 300));
    session->layoutForRegion(QRectF(300, 100, 400, 300));
    QTest::qWait(20);
    EXPECT_EQ(recorders.calls.filter("region"), QStringList{"#1 region 300,100"});
    session->discard();
}

// A sound note shows in the model but neither alerts nor leaves recording, and the movie is still
// delivered.
TEST_F(RecordingSessionTest, SoundThatGoesAwayWhileRecordingIsANoteNotAnEnd) {
    auto session = make();
    session->start();
    waitForRecorder(*session);
    ASSERT_TRUE(lastRecorder->onSoundNote);
    lastRecorder->onSoundNote(QStringLiteral("Sound is no longer recorded: the server stopped."));
    EXPECT_EQ(session->model().soundNote(),
              QStringLiteral("Sound is no longer recorded: the server stopped."));
    EXPECT_TRUE(session->model().phase().is(Kind::recording));
    EXPECT_TRUE(alerts.isEmpty());
    session->stop();
    waitForEnd(*session);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(alerts.isEmpty());
}

// Each change of a sound choice before recording asks for the devices anew; nothing is asked while
// recording, and the end asks for none.
TEST_F(RecordingSessionTest, SoundDevicesOpenAheadWhileTheRecordingIsSetUp) {
    // What the bar chooses while the recording is set up and counted down
    // opens the devices ahead; the recorder takes them, and the end lets any
    // still open go.
    preferences.setRecordSystemAudio(true);
    preferences.setRecordingCountdown(1);
    auto session = make();
    session->model().setMicrophone(true);
    session->model().setFormat(Recording::Format::gif);
    // GIF asks for no devices ("- -"); back to video asks for both again.
    session->model().setFormat(Recording::Format::video);
    session->start();
    ASSERT_TRUE(session->model().phase().is(Kind::countdown));
    // A change during the countdown still opens devices: "- microphone".
    session->model().setSystemAudio(false);
    waitForRecorder(*session, 4000);
    const QStringList beforeRecording = prepared;
    // Made while recording, so it must not ask again.
    session->model().setSystemAudio(true);
    EXPECT_EQ(beforeRecording, (QStringList{"system -", "system microphone", "- -",
                                            "system microphone", "- microphone"}));
    EXPECT_EQ(prepared, beforeRecording) << "asked again while recording";
    session->stop();
    waitForEnd(*session);
    // The end lets go of any devices still open by asking for none.
    EXPECT_EQ(prepared.last(), "- -");
}

// The movie is asked for once as the bar shows; the countdown and the recorder use that one, and
// the end lets it go.
TEST_F(RecordingSessionTest, TheMovieOpensAheadAsTheRecordingIsShown) {
    // The movie and its encoder open with the bar, so that Record finds them
    // ready with a countdown or without; the countdown takes the one opened
    // then. An end lets go of one no recorder took.
    enum class End { recorded, escaped };
    const struct {
        const char* what;
        int countdown;
        End end;
    } cases[] = {{"after a countdown", 2, End::recorded},
                 {"without a countdown", 0, End::recorded},
                 {"escaped in the setup", 0, End::escaped}};
    preferences.setRecordingFPS(30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        movies.clear();
        // Reset so each case's recorder numbering starts from one.
        recorders.made = 0;
        preferences.setRecordingCountdown(c.countdown);
        auto session = make();
        // 640x400 at 30 fps, with the default Retina scale 2 and 0.1 bits a pixel.
        const QStringList opened{movie(QSize(640, 400), 30)};
        EXPECT_EQ(movies, opened) << "not opened as the bar shows";
        if (c.end == End::escaped) {
            escape.press();
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(movies, (QStringList{opened.first(), "let go"}));
            completions = 0;
            continue;
        }
        session->start();
        EXPECT_EQ(movies, opened) << "the countdown opened another";
        waitForRecorder(*session, 4000);
        EXPECT_EQ(movies, opened);
        session->stop();
        waitForEnd(*session);
        EXPECT_EQ(movies, (QStringList{opened.first(), "let go"}));
        completions = 0;
    }
}

// Changes in quick succession open the movie again once, after they stop; start opens a pending
// change at once; recording ignores changes; and an end with a change pending only lets go.
TEST_F(RecordingSessionTest, WhatTheMovieDependsOnChangingOpensItAgainOnceTheChangesSettle) {
    // Options flipped one after another open one movie with them all, a
    // moment after the last; a change still settling when the countdown
    // starts opens it at once; nothing changes it while recording, and an
    // end lets a pending one go.
    preferences.setRecordingFPS(30);
    preferences.setRecordingCountdown(2);
    auto session = make();
    ASSERT_EQ(movies.size(), 1);
    // All of these land before the settle delay runs out, so one movie covers them all.
    preferences.setRecordingFPS(60);
    session->model().setMicrophone(true);
    preferences.setRecordingQuality(app::RecordingQuality::standard);
    session->model().setFormat(Recording::Format::gif);
    session->model().setFormat(Recording::Format::video);
    preferences.setRecordingRetina(false);
    EXPECT_EQ(movies.size(), 1) << "opened before the changes settled";
    ASSERT_TRUE(QTest::qWaitFor([&] { return movies.size() > 1; }, 3000));
    // 60 fps, Retina off (scale 1), standard quality (0.05 bits) and the microphone: every change
    // is in the one movie.
    EXPECT_EQ(movies.last(), movie(QSize(640, 400), 60, 1, 0.05, true));
    // Waits past the settle delay again to show no second movie follows.
    QTest::qWait(1000);
    EXPECT_EQ(movies.size(), 2) << movies.join('\n').toStdString();

    // A GIF's own frame rate, without sound.
    preferences.setGifFPS(20);
    // GIF at 20 fps records at 20 without sound; the change is still settling when start opens it.
    session->model().setFormat(Recording::Format::gif);
    session->start();
    ASSERT_EQ(movies.size(), 3) << "the countdown did not open the movie of the last change";
    EXPECT_EQ(movies.last(), movie(QSize(640, 400), 20, 1, 0.05, false));
    waitForRecorder(*session, 4000);
    // Changes while recording must open nothing; the fps setting is back at 30 for the escape case
    // below.
    preferences.setRecordingFPS(30);
    session->model().setFormat(Recording::Format::video);
    QTest::qWait(600);
    EXPECT_EQ(movies.size(), 3) << "opened again while recording";
    session->discard();
    EXPECT_EQ(movies.last(), "let go");

    // Escape with a change settling: nothing opens afterwards.
    movies.clear();
    auto escaped = make();
    // A change still settling when Escape is pressed must not open a movie after the end.
    preferences.setRecordingFPS(60);
    escape.press();
    ASSERT_TRUE(escaped->hasEnded());
    QTest::qWait(600);
    // The microphone chosen above is the setting now.
    EXPECT_EQ(movies, (QStringList{movie(QSize(640, 400), 30, 1, 0.05, true), "let go"}));
}

// A dragged followed window opens the movie once, sized to where it ends: 520x320.
TEST_F(RecordingSessionTest, AFollowedWindowThatMovesOpensTheMovieAgainForItsNewSize) {
    auto session = make(std::uint32_t(5), QRect(0, 0, 400, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !movies.isEmpty(); }, 1000));
    const QString first = movies.first();
    // Dragged: one movie, of where it ends.
    session->layoutForRegion(QRectF(100, 100, 500, 300));
    session->layoutForRegion(QRectF(120, 100, 520, 320));
    ASSERT_TRUE(QTest::qWaitFor([&] { return movies.size() > 1; }, 3000));
    // Waits past the settle delay so a movie for the in-between size would have shown.
    QTest::qWait(600);
    EXPECT_EQ(movies, (QStringList{first, movie(QSize(520, 320), 30)}));
    session->discard();
}

// Opened once at present with the 640x400 region at 30 fps, whatever the microphone choice, and
// let go at the end whether it was recorded or discarded.
TEST_F(RecordingSessionTest, TheScreenOpensAheadOnceWhileTheRecordingIsSetUp) {
    // With a countdown or without, the screen is opened as the recording is
    // shown, whatever is chosen afterwards, and an end lets go of one that
    // no recorder took.
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded);
        screens.clear();
        preferences.setRecordingCountdown(0);
        preferences.setRecordingFPS(30);
        auto session = make();
        // Sound choices do not change the screen's request, so no second entry may appear.
        session->model().setMicrophone(true);
        const QString opened = QStringLiteral("display 7: 640x400 at 30 fps");
        EXPECT_EQ(screens, QStringList{opened});
        if (recorded) {
            session->start();
            waitForRecorder(*session);
            session->stop();
        } else {
            session->discard();
        }
        waitForEnd(*session);
        EXPECT_EQ(screens, (QStringList{opened, "let go"}));
    }
}

// Stop comes before the recorder exists; the session must keep it and end once the recorder is
// made and finished.
TEST_F(RecordingSessionTest, AStopRightAfterTheStartEndsTheRecordingOnceItsRecorderIsMade) {
    // A SIGTERM right after Record: the recorder is not made yet (it is once
    // the phase has been drawn), and the stop must not be lost, or the
    // program waits for a recording nobody ends.
    preferences.setRecordingCountdown(0);
    auto session = make();
    session->start();
    // The phase is already recording although the recorder is made only after the phase is drawn.
    ASSERT_TRUE(session->model().phase().is(Kind::recording));
    ASSERT_FALSE(session->hasRecorder());
    session->stop();
    waitForEnd(*session);
    // Exactly one recorder: the kept stop finishes it rather than making another or none.
    EXPECT_EQ(recorders.made, 1);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->format, Recording::Format::video);
}

} // namespace
} // namespace recording

// The start of a screen recording as a user meets it: a recording session
// with the program's own services (the sound and the movie opened while it is
// set up, the real recorder and movie writer) on the test
// rig's X server, started with or without a countdown and stopped a few
// seconds later. While it starts, a timer on the main thread every 5 ms
// measures the longest time that thread did not answer. Right after the
// recording starts, a window of another process turns white for 300 ms: the
// pulse must be in the movie's first second. Printed: the main thread's
// longest stall from the session's setup to a second into the recording, the
// movie's length against the time between the start and the stop, and the
// frames of its first second (against the frame rate and the frames a
// second of the rest of the movie) with or without the pulse. Run it beside
// busy loops to see a busy machine (bench/recording_start.sh does both).
//
//   recording_start [COUNTDOWN] [SECONDS] [FPS]   (default 0 4 60)
//   recording_start --pulse                       the pulse window, driven by
//                                                 lines on its standard input
#include "app/Preferences.h"
#include "platform/PermissionProbe.h"
#include "recording/RecordingSession.h"

#include "desktop/ScreenGeometry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

class GrantedProbe final : public platform::PermissionProbe {
public:
    platform::PermissionStatus status(platform::Permission) override { return {true, {}}; }
    bool canOpenSettings(platform::Permission) override { return false; }
    void openSettings(platform::Permission) override {}
};

void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A black window over the whole screen that turns white for 300 ms at each
// line on standard input; "ready" on standard output once shown.
int pulseWindow() {
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.setAutoFillBackground(true);
    const auto paint = [&window](Qt::GlobalColor color) {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, color);
        window.setPalette(palette);
        window.repaint();
    };
    paint(Qt::black);
    window.showFullScreen();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
            QCoreApplication::quit();
            return;
        }
        paint(Qt::white);
        QTimer::singleShot(300, &window, [&] { paint(Qt::black); });
    });
    QTimer::singleShot(500, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

// The main thread's longest pause between two of its 5 ms ticks.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    double longestMs() const { return (longest_ - 5'000'000) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

struct FirstSecond {
    int frames = 0;
    bool pulse = false;
    // Frames a second over the rest of the movie, from its second second on.
    double restPerSecond = 0;
};

// The frames of a movie's first second, whether one of them is mostly white,
// and the frames a second of the rest of the movie (`length` long), to
// which the first second compares fairly: a busy machine thins the ticks all
// along.
FirstSecond firstSecond(const QString& movie, double length) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", movie, "-vf", "scale=4:4,format=gray", "-fps_mode",
                  "passthrough", "-f", "rawvideo", "-"});
    QProcess times;
    times.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of",
                 "csv=p=0", movie});
    ffmpeg.waitForFinished(60000);
    times.waitForFinished(60000);
    const QByteArray pixels = ffmpeg.readAllStandardOutput();
    const QList<QByteArray> stamps = times.readAllStandardOutput().split('\n');
    FirstSecond first;
    int rest = 0;
    const int frames = int(std::min<qsizetype>(pixels.size() / 16, stamps.size()));
    for (int frame = 0; frame < frames; ++frame) {
        if (stamps[frame].trimmed().toDouble() >= 1.0) {
            ++rest;
            continue;
        }
        ++first.frames;
        int sum = 0;
        for (int i = 0; i < 16; ++i) {
            sum += quint8(pixels[frame * 16 + i]);
        }
        first.pulse = first.pulse || sum / 16 > 200;
    }
    first.restPerSecond = length > 1 ? rest / (length - 1) : 0;
    return first;
}

double movieLength(const QString& movie) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration",
                                            "-of", "default=nw=1:nk=1", movie});
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--pulse") {
        return pulseWindow();
    }
    const int countdown = argc > 1 ? std::atoi(argv[1]) : 0;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 4;
    const int fps = argc > 3 ? std::atoi(argv[3]) : 60;
    QTemporaryDir folder;

    QProcess pulse;
    pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pulse")});
    if (!pulse.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the pulse window did not show\n");
        return 1;
    }

    app::Preferences preferences(QDir(folder.path()).filePath(QStringLiteral("settings.conf")));
    preferences.setRecordingCountdown(countdown);
    preferences.setRecordingFPS(fps);
    GrantedProbe probe;
    recording::RecordingSession::Services services =
        recording::RecordingSession::Services::system();
    services.preferences = &preferences;
    services.probe = &probe;
    services.escapeKey = nullptr;
    services.recordingsFolder = folder.path();
    services.alert = [](const QString& message, const QString& detail) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(message), qPrintable(detail));
        std::exit(1);
    };
    const QList<desktop::CaptureDisplay> displays = desktop::ScreenGeometry::captureDisplays();
    if (displays.isEmpty()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const desktop::CaptureDisplay display = displays.first();
    const QRect region(QPoint(0, 0), display.frame.size().toSize());
    std::optional<app::Recording> delivered;
    bool ended = false;
    QElapsedTimer clock;
    clock.start();
    double startedAt = -1;
    StallMeter stalls;
    recording::RecordingSession session(
        display, region, std::nullopt,
        [&](const std::optional<app::Recording>& recording) {
            delivered = recording;
            ended = true;
        },
        std::move(services));
    QObject::connect(&session.model(), &recording::RecordingSessionModel::phaseChanged,
                     [&](const recording::SessionPhase& phase) {
                         if (phase.is(recording::SessionPhase::Kind::recording) && startedAt < 0) {
                             startedAt = clock.nsecsElapsed() / 1e9;
                             pulse.write("go\n");
                         }
                     });
    session.model().setSystemAudio(qEnvironmentVariableIsSet("BENCH_SOUND"));
    session.present();
    // The user sets the recording up for a moment, then presses Record.
    runFor(500);
    session.start();
    while (startedAt < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    runFor(1000);
    const double stall = stalls.longestMs();
    runFor(seconds * 1000 - 1000);
    const double stoppedAt = clock.nsecsElapsed() / 1e9;
    session.stop();
    while (!ended) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    pulse.closeWriteChannel();
    pulse.waitForFinished(5000);
    if (!delivered) {
        std::fprintf(stderr, "nothing was delivered\n");
        return 1;
    }
    const QString movie = delivered->url.toLocalFile();
    const double length = movieLength(movie);
    const FirstSecond first = firstSecond(movie, length);
    std::printf("%dx%d at %d fps, countdown %d s: main thread's longest stall %.0f ms; movie "
                "%.3f s of %.3f s between start and stop (%+.3f s); first second %d of %d "
                "frames (the rest %.1f a second), pulse %s\n",
                region.width(), region.height(), fps, countdown, stall, length,
                stoppedAt - startedAt, length - (stoppedAt - startedAt), first.frames, fps,
                first.restPerSecond, first.pulse ? "in it" : "MISSING");
    return 0;
}

// A movie opened ahead of a recording when the program quits: the quit waits
// for one still opening, which then goes with its working file; one let go of
// after the quit is closed before the letting go returns; none is opened
// once the quit began. The stop is for good: each case quits in a child
// process of its own, and the cases after it run as they would alone.

#include "recording/ScreenRecorder.h"

#include "platform/MovieWriter.h"
#include "platform/WorkerPools.h"
#include "support/EventLoop.h"
#include "support/QuittingChild.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace recording {
namespace {

namespace WorkerPools = platform::WorkerPools;

const QRectF kRegion(0, 0, 64, 48);

// How far the making of the stand-in movies went.
struct Opening {
    // Its making holds on until the quit has begun.
    bool untilTheQuit = false;
    std::atomic<bool> begun{false};
    std::atomic<int> made{0};
    std::atomic<bool> warmedUp{false};
};

// Stands in for the movie writer: its hidden working file is there from its
// making until it is cancelled.
class WorkingFileSink final : public RecordingSink {
public:
    WorkingFileSink(const QString& path, std::shared_ptr<Opening> opening)
        : part_(platform::workingPathFor(path)), opening_(std::move(opening)) {
        testsupport::writeAll(part_, "movie");
    }
    desktop::SerialQueue& queue() override { return queue_; }
    void appendVideo(const platform::VideoFrame&) override {}
    void appendAudio(const platform::AudioChunk&, AudioTrack) override {}
    void warmUp() override { opening_->warmedUp = true; }
    void pause() override {}
    void resume() override {}
    void finish(std::optional<platform::HostTime>,
                std::function<void(std::optional<WriterError>)>) override {}
    void cancel() override { QFile::remove(part_); }

private:
    QString part_;
    std::shared_ptr<Opening> opening_;
    desktop::SerialQueue queue_{QStringLiteral("test.sink")};
};

SinkFactory standIns(const std::shared_ptr<Opening>& opening) {
    SinkFactory sinks;
    sinks.fittingSize = [](double width, double height) { return QSize(int(width), int(height)); };
    sinks.make = [opening](const QString& path, QSize, int, double, const std::vector<AudioTrack>&)
        -> std::variant<std::unique_ptr<RecordingSink>, WriterError> {
        opening->begun = true;
        while (opening->untilTheQuit && !WorkerPools::isStopping()) {
            QThread::msleep(1);
        }
        auto sink = std::make_unique<WorkingFileSink>(path, opening);
        ++opening->made;
        return sink;
    };
    return sinks;
}

QStringList filesIn(const testsupport::TempDir& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
}

RecordingOptions options() {
    RecordingOptions options;
    options.fps = 30;
    return options;
}

TEST(RecordingPreparationAtQuit, TheQuitWaitsForAMovieOpeningAndClosesOneLetGoOfAfterIt) {
    testsupport::expectInQuittingChild([] {
        ASSERT_FALSE(WorkerPools::isStopping());
        testsupport::TempDir folder;
        // One opened and warming up before the quit, still held by the session.
        auto before = std::make_shared<Opening>();
        std::shared_ptr<ScreenRecorder::PreparedMovie> opened =
            ScreenRecorder::prepareMovie(kRegion, options(), standIns(before), folder.path());
        ASSERT_TRUE(testsupport::waitFor(10000, [&] { return before->warmedUp.load(); }));
        // One whose making is under way when the quit begins.
        auto during = std::make_shared<Opening>();
        during->untilTheQuit = true;
        const SinkFactory duringSinks = standIns(during);
        const std::shared_ptr<ScreenRecorder::PreparedMovie> opening =
            ScreenRecorder::prepareMovie(kRegion, options(), duringSinks, folder.path());
        ASSERT_TRUE(testsupport::waitFor(10000, [&] { return during->begun.load(); }));

        WorkerPools::beginStopping();
        WorkerPools::stopAll();
        EXPECT_EQ(during->made.load(), 1) << "the quit did not wait for the movie being opened";
        EXPECT_FALSE(during->warmedUp.load());
        EXPECT_FALSE(ScreenRecorder::serves(*opening, kRegion, options(), duringSinks,
                                            folder.path(), nullptr));
        EXPECT_EQ(filesIn(folder).size(), 1)
            << filesIn(folder).join(QLatin1Char(' ')).toStdString();

        // Let go of after the quit, once nothing waits for the pools.
        opened.reset();
        EXPECT_TRUE(filesIn(folder).isEmpty())
            << filesIn(folder).join(QLatin1Char(' ')).toStdString();
    });
    EXPECT_FALSE(WorkerPools::isStopping()) << "the quit reached the suite's own process";
}

TEST(RecordingPreparationAtQuit, NoMovieIsOpenedOnceTheQuitBegan) {
    testsupport::expectInQuittingChild([] {
        WorkerPools::beginStopping();
        WorkerPools::stopAll();
        testsupport::TempDir folder;
        auto after = std::make_shared<Opening>();
        const SinkFactory sinks = standIns(after);
        const std::shared_ptr<ScreenRecorder::PreparedMovie> movie =
            ScreenRecorder::prepareMovie(kRegion, options(), sinks, folder.path());
        ASSERT_TRUE(testsupport::waitFor(10000, [&] {
            return after->begun.load() || !ScreenRecorder::serves(*movie, kRegion, options(), sinks,
                                                                  folder.path(), nullptr);
        }));
        EXPECT_FALSE(after->begun.load());
        EXPECT_TRUE(filesIn(folder).isEmpty());
    });
    EXPECT_FALSE(WorkerPools::isStopping()) << "the quit reached the suite's own process";
}

} // namespace
} // namespace recording

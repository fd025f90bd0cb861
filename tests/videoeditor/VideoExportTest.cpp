/*
 * End-to-end checks of runExport on a real movie: a 14 s numbered fixture is written once per
 * suite, each test exports it under some plan into its own temporary folder, and the result is
 * inspected with ffprobe run as a child process and with platform::MovieReader. Pictures are
 * identified with testsupport::frameNumber, and the expected numbers assume 30 pictures a second,
 * so picture 60 is the one shown at 2 s. Besides the content, the tests check what is left in the
 * folder: exactly one uniquely named file on success, and nothing on failure or cancellation.
 */
#include "videoeditor/VideoExport.h"

#include "platform/MovieReader.h"
#include "recording/GifExport.h"
#include "support/NumberedMovie.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using videoeditor::ExportPlan;
using videoeditor::TrimRange;

// The kinds of the movie's streams in order ("video", "audio"), by ffprobe.
QStringList streamKinds(const QString& path) {
    // If ffprobe cannot start or runs past 30 s, the output is empty or partial, and the
    // comparison fails rather than hanging the test.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30'000);
    return QString::fromUtf8(probe.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The channel count of each sound track in order, by ffprobe.
QStringList soundChannels(const QString& path) {
    // Only audio streams are selected, so each line is one sound track's channel count.
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=channels"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30'000);
    return QString::fromUtf8(probe.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// ffprobe's answer for `path`, one line per item, fields split at commas.
QList<QStringList> probe(const QString& path, const QStringList& arguments) {
    // Fixed options go first and the output format and path last, so callers pass only the
    // selection and entries; it waits up to 60 s, twice as long as the two helpers above.
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments +
                      QStringList{QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    process.waitForFinished(60'000);
    QList<QStringList> lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Each line is trimmed before splitting, so a trailing carriage return or space does not
        // stick to the last field; callers read fields by position with value(), which gives an
        // empty string for a missing field.
        lines.append(line.trimmed().split(QLatin1Char(',')));
    }
    return lines;
}

QStringList filesIn(const QString& folder) {
    // Hidden entries are listed too, so a leftover dotfile counts against the one-file and no-file
    // checks; a folder that does not exist lists as empty.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The 14 s fixture is made once for all the cases a run of the program has.
class VideoExport : public testing::Test {
protected:
    // The fixture is built once for the suite; if that fails its path is cleared, so SetUp's first
    // assertion fails every test at once.
    static void SetUpTestSuite() {
        fixtureDir = new testsupport::TempDir;
        fixture = new QString(fixtureDir->file(QStringLiteral("numbered.mp4")));
        if (!testsupport::makeNumberedMovie(*fixture, {})) {
            fixture->clear();
        }
    }
    static void TearDownTestSuite() {
        delete fixture;
        delete fixtureDir;
    }
    void SetUp() override {
        ASSERT_FALSE(fixture->isEmpty());
        source.url = QUrl::fromLocalFile(*fixture);
        source.duration = 14;
        source.scale = 2;
        source.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
        // Recordings is only a path here and is not created, which lets a test see whether an
        // export made it and lets another put a file in its place.
        folder = dir.file(QStringLiteral("Recordings"));
    }

    // Builds a video plan directly rather than through planExport, so the range is used as given
    // even when it covers the whole recording.
    ExportPlan videoPlan(std::optional<TrimRange> range, bool removeAudio) const {
        ExportPlan plan;
        plan.kind = ExportPlan::Kind::video;
        plan.range = range;
        plan.removeAudio = removeAudio;
        return plan;
    }

    static testsupport::TempDir* fixtureDir;
    static QString* fixture;
    testsupport::TempDir dir;
    app::Recording source;
    QString folder;
};

testsupport::TempDir* VideoExport::fixtureDir = nullptr;
QString* VideoExport::fixture = nullptr;

TEST_F(VideoExport, TrimsTheRangeWithEveryTrack) {
    const videoeditor::ExportResult result =
        videoeditor::runExport(videoPlan(TrimRange{2, 10}, false), source, folder);
    ASSERT_TRUE(std::holds_alternative<app::Recording>(result))
        << std::get<recording::WriterError>(result).description().toStdString();
    const app::Recording& made = std::get<app::Recording>(result);

    // One output file, named by a UUID plus .mp4; chopped(4) drops the extension before parsing.
    const QStringList files = filesIn(folder);
    ASSERT_EQ(1, files.size()) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files.first().endsWith(QLatin1String(".mp4")));
    EXPECT_FALSE(QUuid::fromString(files.first().chopped(4)).isNull());
    EXPECT_EQ(QDir(folder).filePath(files.first()), made.url.toLocalFile());
    // A new id but the same date and scale, a length within 0.05 s of the 10 s range, and the
    // picture plus both sound tracks.
    EXPECT_NE(source.id, made.id);
    EXPECT_EQ(source.date, made.date);
    EXPECT_EQ(source.scale, made.scale);
    EXPECT_EQ(app::Recording::Format::video, made.format);
    EXPECT_NEAR(10.0, made.duration, 0.05);
    EXPECT_EQ((QStringList{"video", "audio", "audio"}), streamKinds(made.url.toLocalFile()));
    // The fixture's tones are mono, as a microphone's track is: they stay so.
    ASSERT_EQ((QStringList{"1", "1"}), soundChannels(*fixture));
    EXPECT_EQ(soundChannels(*fixture), soundChannels(made.url.toLocalFile()));

    const std::unique_ptr<platform::MovieReader> reader =
        platform::MovieReader::open(made.url.toLocalFile());
    ASSERT_TRUE(reader);
    EXPECT_NEAR(10.0, reader->duration().value_or(0), 0.05);
    EXPECT_EQ(QSize(640, 360), reader->frameSize());
    // The range starts between key frames: the first frame is still the one
    // shown at 2 s, and the last the one before 12 s.
    EXPECT_EQ(60, testsupport::frameNumber(reader->frameAt(0)));
    EXPECT_EQ(61, testsupport::frameNumber(reader->frameAt(1.0 / 30 + 0.001)));
    EXPECT_EQ(359, testsupport::frameNumber(reader->frameAt(9.99)));
    // The poster is the frame at 0.1 s.
    EXPECT_EQ(63, testsupport::frameNumber(made.thumbnail));
}

// The encoder's B-frames send pictures out of the order they are shown; the
// range still starts and ends on its own pictures, each picture's time is
// its frame's from 0 on, and players read the range's length.
TEST_F(VideoExport, WithBFramesTheRangeKeepsItsPicturesTimesAndLength) {
    struct Case {
        double start;
        double duration;
        int first; // the number of the picture shown at the start
        int last;  // and of the last one before the end
    };
    // Case two worked: 1.25 × 30 = 37.5, so picture 37 is on screen at the start; (1.25 + 4.1) ×
    // 30 = 160.5, so 160 is the last; 124 pictures in all.
    const Case cases[] = {
        {2, 10, 60, 359},     // from between key frames to a picture's start
        {1.25, 4.1, 37, 160}, // both ends inside a picture's time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.duration);
        const videoeditor::ExportResult result = videoeditor::runExport(
            videoPlan(TrimRange{c.start, c.duration}, false), source, folder);
        ASSERT_TRUE(std::holds_alternative<app::Recording>(result))
            << std::get<recording::WriterError>(result).description().toStdString();
        const QString made = std::get<app::Recording>(result).url.toLocalFile();

        const QList<QStringList> frames = probe(
            made, {QStringLiteral("-select_streams"), QStringLiteral("v"),
                   QStringLiteral("-show_entries"), QStringLiteral("frame=pts_time,pict_type")});
        ASSERT_EQ(c.last - c.first + 1, frames.size());
        // With no B-frame in the output, the ordering checks below would pass without proving
        // anything, so the case fails instead.
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const QStringList& frame) {
            return frame.value(1) == "B";
        })) << "no B-frame: the test shows nothing";
        for (int i = 0; i < frames.size(); ++i) {
            // The first picture at 0, each later one at its time in the source.
            const double expected = i == 0 ? 0 : (c.first + i) / 30.0 - c.start;
            EXPECT_NEAR(expected, frames[i].value(0).toDouble(), 1e-3) << "picture " << i;
        }
        // No picture is stamped before the start (the sound's first packet
        // is, by the AAC encoder's priming, which the edit list hides), and
        // every track starts at 0 and lasts the range (the sound to within
        // one AAC frame).
        const QList<QStringList> packets =
            probe(made, {QStringLiteral("-select_streams"), QStringLiteral("v"),
                         QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time")});
        // One packet per picture, none of them stamped before 0.
        EXPECT_EQ(frames.size(), packets.size());
        for (const QStringList& packet : packets) {
            EXPECT_GE(packet.value(0).toDouble(), 0) << packet.join(' ').toStdString();
        }
        const QList<QStringList> streams =
            probe(made, {QStringLiteral("-show_entries"),
                         QStringLiteral("stream=codec_type,start_time,duration")});
        // The picture and two sound tracks, each starting at 0 and lasting the range: the video to
        // within 1 ms, the sound to within 1024 / 48000 ≈ 0.021 s.
        ASSERT_EQ(3, streams.size());
        for (const QStringList& stream : streams) {
            SCOPED_TRACE(stream.join(' ').toStdString());
            EXPECT_EQ(0.0, stream.value(1).toDouble());
            EXPECT_NEAR(c.duration, stream.value(2).toDouble(),
                        stream.value(0) == "video" ? 1e-3 : 1024.0 / 48000);
        }
        const QList<QStringList> format =
            probe(made, {QStringLiteral("-show_entries"), QStringLiteral("format=duration")});
        ASSERT_EQ(1, format.size());
        EXPECT_NEAR(c.duration, format.front().value(0).toDouble(), 1024.0 / 48000);

        const std::unique_ptr<platform::MovieReader> reader = platform::MovieReader::open(made);
        ASSERT_TRUE(reader);
        EXPECT_NEAR(c.duration, reader->duration().value_or(0), 1024.0 / 48000);
        EXPECT_EQ(c.first, testsupport::frameNumber(reader->frameAt(0)));
        EXPECT_EQ(c.last, testsupport::frameNumber(reader->frameAt(c.duration - 0.001)));
        // Each case deletes its own output before the next runs.
        QFile::remove(made);
    }
}

TEST_F(VideoExport, RemoveAudioLeavesOnlyThePicture) {
    const videoeditor::ExportResult result =
        videoeditor::runExport(videoPlan(std::nullopt, true), source, folder);
    ASSERT_TRUE(std::holds_alternative<app::Recording>(result));
    const app::Recording& made = std::get<app::Recording>(result);
    EXPECT_EQ(QStringList{"video"}, streamKinds(made.url.toLocalFile()));
    EXPECT_NEAR(14.0, made.duration, 0.05);
    const std::unique_ptr<platform::MovieReader> reader =
        platform::MovieReader::open(made.url.toLocalFile());
    ASSERT_TRUE(reader);
    EXPECT_EQ(0, testsupport::frameNumber(reader->frameAt(0)));
}

TEST_F(VideoExport, ARangeStartingJustAfterZeroIsExported) {
    // Goes through planExport: a start of 0.01 s gives a video plan with a range rather than the
    // source.
    const ExportPlan plan = videoeditor::planExport(TrimRange{0.01, 13.99}, source,
                                                    app::Recording::Format::video, false, 15, 1000);
    const videoeditor::ExportResult result = videoeditor::runExport(plan, source, folder);
    ASSERT_TRUE(std::holds_alternative<app::Recording>(result));
    const app::Recording& made = std::get<app::Recording>(result);
    EXPECT_EQ(1, filesIn(folder).size());
    EXPECT_NEAR(13.99, made.duration, 0.05);
    EXPECT_EQ((QStringList{"video", "audio", "audio"}), streamKinds(made.url.toLocalFile()));
    // The frame shown at 0.01 s is the first one.
    const std::unique_ptr<platform::MovieReader> reader =
        platform::MovieReader::open(made.url.toLocalFile());
    ASSERT_TRUE(reader);
    // 0.01 × 30 = 0.3, so picture 0 is still on screen at the range's start.
    EXPECT_EQ(0, testsupport::frameNumber(reader->frameAt(0)));
}

TEST_F(VideoExport, UntrimmedWithSoundIsTheSourceItself) {
    // A whole range with sound plans the source itself: the same id and url come back, and the
    // output folder is never made.
    const ExportPlan plan = videoeditor::planExport(TrimRange{0, 14}, source,
                                                    app::Recording::Format::video, false, 15, 1000);
    const videoeditor::ExportResult result = videoeditor::runExport(plan, source, folder);
    ASSERT_TRUE(std::holds_alternative<app::Recording>(result));
    EXPECT_EQ(source.id, std::get<app::Recording>(result).id);
    EXPECT_EQ(source.url, std::get<app::Recording>(result).url);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(VideoExport, GifOfTheRange) {
    // A 1200-pixel thumbnail at scale 2 is 600 points wide, so with a cap of 800 the GIF is at
    // most 600 wide; the check above 500 shows it was not shrunk much further.
    QImage thumbnail(1200, 676, QImage::Format_RGB32);
    thumbnail.fill(Qt::black);
    source.thumbnail = thumbnail;
    const ExportPlan plan = videoeditor::planExport(TrimRange{2, 10}, source,
                                                    app::Recording::Format::gif, false, 10, 800);
    const videoeditor::ExportResult result = videoeditor::runExport(plan, source, folder);
    ASSERT_TRUE(std::holds_alternative<app::Recording>(result))
        << std::get<recording::WriterError>(result).description().toStdString();
    const app::Recording& made = std::get<app::Recording>(result);
    // A GIF gets scale 1 and keeps the source's date; its thumbnail is picture 60, the range's
    // first, not the 0.1 s poster a video gets.
    EXPECT_EQ(app::Recording::Format::gif, made.format);
    EXPECT_EQ(1, made.scale);
    EXPECT_EQ(source.date, made.date);
    EXPECT_TRUE(made.url.toLocalFile().endsWith(QLatin1String(".gif")));
    EXPECT_EQ(1, filesIn(folder).size());
    QImageReader reader(made.url.toLocalFile());
    EXPECT_LE(reader.size().width(), 600);
    EXPECT_GT(reader.size().width(), 500);
    EXPECT_NEAR(10.0, made.duration, 0.2);
    EXPECT_NEAR(10.0, recording::gifDuration(made.url.toLocalFile()), 0.2);
    EXPECT_EQ(60, testsupport::frameNumber(made.thumbnail));
}

TEST_F(VideoExport, BadSourcesFailAndLeaveNothing) {
    testsupport::TempDir sources;
    // Three bad sources: the fixture cut to its first half, a text file with a movie's extension,
    // and a path that is never written.
    const QString truncated = sources.file(QStringLiteral("truncated.mp4"));
    {
        QFile whole(*fixture);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        testsupport::writeAll(truncated, bytes.left(bytes.size() / 2));
    }
    const QString notAVideo = sources.file(QStringLiteral("notes.mp4"));
    testsupport::writeAll(notAVideo, QByteArray("these are not the frames you are looking for"));
    const QString missing = sources.file(QStringLiteral("gone.mp4"));

    for (const QString& path : {truncated, notAVideo, missing}) {
        for (const bool gif : {false, true}) {
            app::Recording bad = source;
            bad.url = QUrl::fromLocalFile(path);
            const ExportPlan plan = videoeditor::planExport(
                TrimRange{2, 10}, bad,
                gif ? app::Recording::Format::gif : app::Recording::Format::video, false, 10, 400);
            const videoeditor::ExportResult result = videoeditor::runExport(plan, bad, folder);
            // Its file is deleted so that later rounds can still demand an empty folder.
            if (gif && path == truncated) {
                // A GIF of the frames before the break, which plays shorter.
                ASSERT_TRUE(std::holds_alternative<app::Recording>(result));
                const app::Recording& made = std::get<app::Recording>(result);
                EXPECT_GT(made.duration, 0.5);
                EXPECT_LT(made.duration, 9.5);
                EXPECT_EQ(1, filesIn(folder).size());
                QFile::remove(made.url.toLocalFile());
                continue;
            }
            // Every other combination returns a WriterError and leaves the folder empty or absent;
            // filesIn lists a missing folder as empty, so either passes.
            EXPECT_TRUE(std::holds_alternative<recording::WriterError>(result))
                << path.toStdString() << " gif " << gif;
            EXPECT_EQ(QStringList(), filesIn(folder)) << path.toStdString();
        }
    }
}

TEST_F(VideoExport, AFolderThatTakesNoFileFails) {
    // A file where the folder should be: nothing can be written below it.
    testsupport::writeAll(folder, QByteArray("in the way"));
    const videoeditor::ExportResult result =
        videoeditor::runExport(videoPlan(TrimRange{2, 1}, false), source, folder);
    ASSERT_TRUE(std::holds_alternative<recording::WriterError>(result));
    // The error's description must begin with the general export failure sentence.
    EXPECT_TRUE(std::get<recording::WriterError>(result).description().startsWith(
        QLatin1String("The video could not be exported.")));
}

TEST_F(VideoExport, CancelledExportLeavesNothing) {
    // The GIF plan is built by hand, so its frame rate and width stay as ExportPlan
    // default-constructs them.
    ExportPlan gif;
    gif.kind = ExportPlan::Kind::gif;
    gif.range = TrimRange{2, 10};
    for (const auto& [what, plan] :
         {std::pair{"a video", videoPlan(TrimRange{2, 10}, false)}, std::pair{"a GIF", gif}}) {
        SCOPED_TRACE(what);
        // The flag is already set when runExport starts, so both kinds must give up with a
        // WriterError and leave no file.
        std::atomic<bool> cancelled{true};
        const videoeditor::ExportResult result =
            videoeditor::runExport(plan, source, folder, &cancelled);
        EXPECT_TRUE(std::holds_alternative<recording::WriterError>(result));
        EXPECT_EQ(QStringList(), filesIn(folder));
    }
}

} // namespace

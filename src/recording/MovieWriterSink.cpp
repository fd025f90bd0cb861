/*
 * Supplies the SinkFactory that recording uses to get somewhere to write a movie, in one of two
 * builds chosen by whether RecordingWriter.h can be included. With it, fittingSize defers to
 * RecordingWriter::fittingSize, and make builds a RecordingWriter and wraps it in a sink that
 * passes each call straight to the writer, turning AudioTrack into the writer's audio source on
 * the way. Without it, fittingSize only clamps each side to an even whole number, and make always
 * fails, so recording reports that movies cannot be written.
 */
#include "recording/RecordingSink.h"

#if __has_include("recording/RecordingWriter.h")
#include "recording/RecordingWriter.h"
// Marks the header as present for the #ifdef below; both branches define the same
// SinkFactory::movieWriter, so callers never see which build they got.
#define VEXLIN_HAS_RECORDING_WRITER 1
#endif

#include <QCoreApplication>

#include <algorithm>

namespace recording {

#ifdef VEXLIN_HAS_RECORDING_WRITER

namespace {

// Any track other than system maps to microphone. The same mapping is used for the source list
// given to make and for each chunk, so a chunk always lands on the source its track was declared
// as.
RecordingWriter::AudioSource writerSource(AudioTrack track) {
    return track == AudioTrack::system ? RecordingWriter::AudioSource::system
                                       : RecordingWriter::AudioSource::microphone;
}

// Owns the writer for its whole life, and each override hands its call on unchanged, so queueing,
// backlog, pausing, failure reports and finishing behave as the writer's own.
class MovieWriterSink final : public RecordingSink {
public:
    explicit MovieWriterSink(std::unique_ptr<RecordingWriter> writer)
        : writer_(std::move(writer)) {}
    desktop::SerialQueue& queue() override { return writer_->queue(); }
    void appendVideo(const platform::VideoFrame& frame) override { writer_->appendVideo(frame); }
    void appendAudio(const platform::AudioChunk& chunk, AudioTrack track) override {
        writer_->appendAudio(chunk, writerSource(track));
    }
    platform::VideoBacklog videoBacklog() const override { return writer_->videoBacklog(); }
    void warmUp() override { writer_->warmUp(); }
    void pause() override { writer_->pause(); }
    void resume() override { writer_->resume(); }
    void setOnFailure(std::function<void(const WriterError&)> onFailure) override {
        writer_->setOnFailure(std::move(onFailure));
    }
    void finish(std::optional<platform::HostTime> endTime,
                std::function<void(std::optional<WriterError>)> done) override {
        writer_->finish(endTime, std::move(done));
    }
    void cancel() override { writer_->cancel(); }

private:
    std::unique_ptr<RecordingWriter> writer_;
};

} // namespace

SinkFactory SinkFactory::movieWriter(bool hiddenUntilDelivered) {
    SinkFactory factory;
    factory.fittingSize = [](double width, double height) {
        return RecordingWriter::fittingSize(width, height);
    };
    // Chosen once and captured by value in make, so every sink this factory makes finishes its
    // movie the same way.
    const RecordingWriter::Finished finished = hiddenUntilDelivered
                                                   ? RecordingWriter::Finished::hiddenUntilDelivered
                                                   : RecordingWriter::Finished::atPath;
    factory.make = [finished](const QString& path, QSize size, int frameRate, double bitsPerPixel,
                              const std::vector<AudioTrack>& audio)
        -> std::variant<std::unique_ptr<RecordingSink>, WriterError> {
        // One source per requested track, in the order of audio.
        std::vector<RecordingWriter::AudioSource> sources;
        for (AudioTrack track : audio) {
            sources.push_back(writerSource(track));
        }
        auto made = RecordingWriter::make(path, size, frameRate, bitsPerPixel, std::nullopt,
                                          sources, finished);
        // A WriterError from make is passed back as it is; otherwise the writer is moved out of
        // the variant into the new sink.
        if (auto* error = std::get_if<WriterError>(&made)) {
            return *error;
        }
        return std::make_unique<MovieWriterSink>(
            std::move(std::get<std::unique_ptr<RecordingWriter>>(made)));
    };
    return factory;
}

#else

// Built before the movie writer: recording says it cannot write movies.
SinkFactory SinkFactory::movieWriter(bool) {
    SinkFactory factory;
    factory.fittingSize = [](double width, double height) {
        const auto even = [](double side, int limit) {
            // Truncates, clamps to [2, limit], then drops an odd side by one: 1921.7 gives 1921
            // and then 1920, 5000 high gives 4320, and 0.5 gives 2.
            const int whole = std::clamp(int(side), 2, limit);
            return whole - whole % 2;
        };
        return QSize(even(width, 8192), even(height, 4320));
    };
    // Ignores every argument and always fails, with its text translated in the
    // recording::ScreenRecorder context.
    factory.make = [](const QString&, QSize, int, double, const std::vector<AudioTrack>&)
        -> std::variant<std::unique_ptr<RecordingSink>, WriterError> {
        return WriterError::failed(QCoreApplication::translate("recording::ScreenRecorder",
                                                               "This build cannot write movies."));
    };
    return factory;
}

#endif

} // namespace recording

// The gate the pictures pass on their way to a movie that may still be
// opening: what it holds, hands over and lets go of, and which pictures cost
// the movie one (the frames' account counts those as left out).
#include "recording/SinkGate.h"

#include <QImage>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace recording {
namespace {

class TimesSink final : public RecordingSink {
public:
    desktop::SerialQueue& queue() override { return queue_; }
    void appendVideo(const platform::VideoFrame& frame) override {
        std::lock_guard lock(mutex_);
        times_.push_back(frame.time);
    }
    void appendAudio(const platform::AudioChunk&, AudioTrack) override {}
    void pause() override {}
    void resume() override {}
    void finish(std::optional<platform::HostTime>,
                std::function<void(std::optional<WriterError>)>) override {}
    void cancel() override {}

    std::vector<platform::HostTime> times() {
        queue_.sync([] {});
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    std::mutex mutex_;
    std::vector<platform::HostTime> times_;
    desktop::SerialQueue queue_{QStringLiteral("test.sink")};
};

platform::VideoFrame frameAt(platform::HostTime time) {
    return platform::VideoFrame{QImage(4, 4, QImage::Format_RGB32), time};
}

TEST(SinkGate, APictureThatTakesAnothersPlaceIsNoneGained) {
    SinkGate gate;
    EXPECT_FALSE(gate.appendVideo(frameAt(1))) << "before the hold: let go of";

    gate.hold(3);
    EXPECT_TRUE(gate.appendVideo(frameAt(10)));
    EXPECT_TRUE(gate.appendVideo(frameAt(20)));
    EXPECT_TRUE(gate.appendVideo(frameAt(30)));
    EXPECT_DOUBLE_EQ(gate.fullness(), 1.0);
    // Full while the movie still opens: the newest place is taken again.
    EXPECT_FALSE(gate.appendVideo(frameAt(40)));
    EXPECT_FALSE(gate.appendVideo(frameAt(50)));

    TimesSink sink;
    gate.open(&sink);
    EXPECT_TRUE(gate.appendVideo(frameAt(60)));
    // Every picture that counted is in the movie, and no other.
    EXPECT_EQ(sink.times(), (std::vector<platform::HostTime>{10, 20, 50, 60}));

    gate.close();
    EXPECT_FALSE(gate.appendVideo(frameAt(70))) << "after the close: let go of";
    EXPECT_EQ(sink.times().size(), 4u);
}

} // namespace
} // namespace recording

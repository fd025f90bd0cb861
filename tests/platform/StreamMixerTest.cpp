// The computer's sound made of the streams of other programs, each recorded
// apart, on the frames of the output's own clock.
#include "platform/StreamMixer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// A thousand frames a second: a frame is a millisecond.
constexpr int kRate = 1000;
constexpr HostTime kMs = 1'000'000;
constexpr std::int64_t kHold = 30;
constexpr std::int64_t kSlack = 5;

enum class Kind { open, clock, skipClock, add, skip, end, whole };

struct Step {
    Kind kind;
    StreamMixer::StreamId stream = 0;
    HostTime at = 0; // ms
    int frames = 0;
    float value = 0;
};

Step clockAt(HostTime at, int frames, float whole = 0) {
    return {Kind::clock, 0, at, frames, whole};
}
Step sound(StreamMixer::StreamId stream, HostTime at, int frames, float value) {
    return {Kind::add, stream, at, frames, value};
}
Step opened(StreamMixer::StreamId stream) {
    return {Kind::open, stream};
}
Step ended(StreamMixer::StreamId stream) {
    return {Kind::end, stream};
}

// The track as runs of equal samples, "0.25x10 0x5", and the times (ms) of
// its pieces.
struct Track {
    std::string runs;
    std::vector<HostTime> times;
};

Track play(const std::vector<Step>& steps, int channels = 1) {
    StreamMixer mixer(kRate, channels, kHold, kSlack);
    std::vector<float> samples;
    Track track;
    const auto collect = [&] {
        for (const AudioChunk& chunk : mixer.take()) {
            track.times.push_back(chunk.time / kMs);
            samples.insert(samples.end(), chunk.samples.begin(), chunk.samples.end());
        }
    };
    for (const Step& step : steps) {
        const std::vector<float> values(std::size_t(step.frames) * channels, step.value);
        switch (step.kind) {
        case Kind::open:
            mixer.open(step.stream);
            break;
        case Kind::clock:
            mixer.clock(step.at * kMs, values);
            break;
        case Kind::skipClock:
            mixer.skipClock(step.frames);
            break;
        case Kind::add:
            mixer.add(step.stream, step.at * kMs, values);
            break;
        case Kind::skip:
            mixer.skip(step.stream, step.frames);
            break;
        case Kind::end:
            mixer.end(step.stream);
            break;
        case Kind::whole:
            mixer.useWhole();
            break;
        }
        collect();
    }
    std::ostringstream runs;
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t j = i;
        while (j < samples.size() && samples[j] == samples[i]) {
            ++j;
        }
        runs << (i > 0 ? " " : "") << samples[i] << "x" << (j - i);
        i = j;
    }
    track.runs = runs.str();
    return track;
}

TEST(StreamMixer, StreamsLandOnTheClocksFrames) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string runs;
        std::vector<HostTime> times;
    } cases[] = {
        {"no stream plays: the track goes on, silent",
         {clockAt(0, 10), clockAt(10, 10)},
         "0x20",
         {0, 10}},
        {"a stream that starts late is heard from its first frame",
         {opened(1), clockAt(0, 10), sound(1, 5, 10, 0.25f), clockAt(10, 10),
          sound(1, 15, 5, 0.25f), ended(1)},
         "0x5 0.25x15",
         {0, 10}},
        {"a stream that ends early leaves silence",
         {opened(1), clockAt(0, 10), sound(1, 0, 8, 0.5f), ended(1), clockAt(10, 10)},
         "0.5x8 0x12",
         {0, 10}},
        {"uneven pieces of two streams add up",
         {opened(1), opened(2), clockAt(0, 10), sound(1, 0, 3, 0.25f), sound(2, 0, 13, 0.5f),
          sound(1, 3, 4, 0.25f), sound(1, 7, 6, 0.25f), clockAt(10, 10), sound(1, 13, 7, 0.25f),
          sound(2, 13, 7, 0.5f)},
         "0.75x20",
         {0, 10}},
        // The track waits for a stream only so long; what the stream brings
        // for frames gone out by then is dropped, the rest is heard.
        {"a stream that falls behind",
         {opened(1), clockAt(0, 10), sound(1, 0, 10, 0.25f), clockAt(10, 10), clockAt(20, 10),
          clockAt(30, 10), clockAt(40, 10), sound(1, 10, 30, 0.25f), ended(1)},
         "0.25x10 0x10 0.25x20 0x10",
         {0, 10, 20, 30, 40}},
        {"a sum beyond full scale is clipped",
         {opened(1), opened(2), clockAt(0, 4), sound(1, 0, 2, 0.75f), sound(2, 0, 2, 0.5f),
          sound(1, 2, 2, -0.75f), sound(2, 2, 2, -0.5f)},
         "1x2 -1x2",
         {0}},
        // Stamps wander a little around a stream's own count: it stays
        // sample after sample. Beyond that it stopped for a while.
        {"stamps within the slack join",
         {opened(1), clockAt(0, 30), sound(1, 0, 10, 0.25f), sound(1, 13, 10, 0.5f), ended(1)},
         "0.25x10 0.5x10 0x10",
         {0}},
        {"a stream that stopped for a while goes on where its stamps say",
         {opened(1), clockAt(0, 40), sound(1, 0, 10, 0.25f), sound(1, 30, 10, 0.5f)},
         "0.25x10 0x20 0.5x10",
         {0}},
        {"sound lost by a stream moves it on",
         {opened(1),
          clockAt(0, 20),
          sound(1, 0, 5, 0.25f),
          {Kind::skip, 1, 0, 5},
          sound(1, 10, 10, 0.5f)},
         "0.25x5 0x5 0.5x10",
         {0}},
        // The clock's own hole: its next piece comes later, and the track
        // follows it.
        {"frames the clock lost are skipped",
         {opened(1),
          clockAt(0, 10),
          {Kind::skipClock, 0, 0, 10},
          sound(1, 0, 30, 0.25f),
          clockAt(20, 10)},
         "0.25x20",
         {0, 20}},
        {"a stream that came before the clock's first piece",
         {sound(1, -5, 10, 0.25f), clockAt(0, 10), ended(1)},
         "0.25x5 0x5",
         {0}},
        {"a stream that ended before the clock's first piece is not waited for",
         {sound(1, 0, 5, 0.25f), ended(1), clockAt(0, 10)},
         "0x10",
         {0}},
        {"a stream on its way that never comes is waited for only so long",
         {opened(1), clockAt(0, 10), clockAt(10, 10), clockAt(20, 10), clockAt(30, 10),
          clockAt(40, 10)},
         "0x20",
         {0, 10}},
        // A stream that could not be recorded alone: the whole output from
        // then on, the pieces still waiting included.
        {"mixing given up",
         {opened(1),
          clockAt(0, 10, 0.125f),
          sound(1, 0, 5, 0.25f),
          clockAt(10, 10, 0.125f),
          {Kind::whole},
          sound(1, 5, 15, 0.25f),
          clockAt(20, 10, 0.125f)},
         "0.125x30",
         {0, 10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Track track = play(c.steps);
        EXPECT_EQ(track.runs, c.runs);
        EXPECT_EQ(track.times, c.times);
    }
}

TEST(StreamMixer, TellsOfAStreamOpenedThatBringsNothing) {
    // A stream whose recording never brings anything while the track goes
    // on without it is told of once per call; one that brought sound, or
    // ended, is not.
    StreamMixer mixer(kRate, 1, kHold, kSlack);
    mixer.open(1);
    mixer.open(2);
    mixer.open(3);
    mixer.clock(0, std::vector<float>(10, 0.0f));
    mixer.add(2, 0, std::vector<float>(10, 0.25f));
    mixer.end(3);
    EXPECT_EQ(mixer.takeUnheard(), std::vector<StreamMixer::StreamId>{});
    for (int i = 1; i <= 4; ++i) {
        mixer.clock(i * 10 * kMs, std::vector<float>(10, 0.0f));
        mixer.add(2, i * 10 * kMs, std::vector<float>(10, 0.25f));
    }
    EXPECT_EQ(mixer.takeUnheard(), std::vector<StreamMixer::StreamId>{1});
    EXPECT_EQ(mixer.takeUnheard(), std::vector<StreamMixer::StreamId>{});
    mixer.clock(50 * kMs, std::vector<float>(10, 0.0f));
    mixer.add(2, 50 * kMs, std::vector<float>(10, 0.25f));
    EXPECT_EQ(mixer.takeUnheard(), std::vector<StreamMixer::StreamId>{1});
    mixer.add(1, 60 * kMs, std::vector<float>(10, 0.5f));
    mixer.clock(60 * kMs, std::vector<float>(10, 0.0f));
    mixer.add(2, 60 * kMs, std::vector<float>(10, 0.25f));
    EXPECT_EQ(mixer.takeUnheard(), std::vector<StreamMixer::StreamId>{});
}

TEST(StreamMixer, KeepsTheChannelsApart) {
    StreamMixer mixer(kRate, 2, kHold, kSlack);
    mixer.open(1);
    mixer.open(2);
    mixer.clock(0, std::vector<float>(4, 0.0f));
    const std::vector<float> left{0.5f, 0.0f, 0.5f, 0.0f};
    const std::vector<float> right{0.0f, -0.25f, 0.0f, -0.25f};
    mixer.add(1, 0, left);
    mixer.add(2, 0, right);
    const std::vector<AudioChunk> chunks = mixer.take();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].samples, (std::vector<float>{0.5f, -0.25f, 0.5f, -0.25f}));
}

TEST(StreamMixer, AStreamStalledForLongHoldsTheTrackBackOnlyByItsHold) {
    // A paused player's stream that delivers nothing: the track goes out a
    // hold behind the clock, whole and in order, however long it lasts.
    StreamMixer mixer(kRate, 1, kHold, kSlack);
    mixer.open(1);
    mixer.clock(0, std::vector<float>(10, 0.0f));
    mixer.add(1, 0, std::vector<float>(10, 0.25f));
    std::int64_t out = 0;
    HostTime last = -1;
    for (int i = 1; i <= 1000; ++i) {
        mixer.clock(i * 10 * kMs, std::vector<float>(10, 0.0f));
        for (const AudioChunk& chunk : mixer.take()) {
            EXPECT_GT(chunk.time, last);
            last = chunk.time;
            out += std::int64_t(chunk.samples.size());
        }
        EXPECT_GE(out, (i + 1) * 10 - kHold - 10);
    }
    EXPECT_EQ(out, 1001 * 10 - kHold);
}

} // namespace
} // namespace platform

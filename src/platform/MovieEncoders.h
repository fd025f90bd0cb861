#pragma once

// Setting up the encoders and the file of a new MPEG-4 movie, as every movie
// the program writes has them: the recording's and a trimmed export's. What
// each of those asks for beyond that (rate control, preset, threads, how the
// file is laid out) stays with it.

#include "platform/MovieWriter.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <variant>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace platform::movie {

struct Encoders {
    const AVCodec* video = nullptr;
    // Only when sound was asked for.
    const AVCodec* sound = nullptr;
};

// FFmpeg's encoders for `codec` (libx264 or libx265) and, when `sound`, AAC;
// or a message saying which one this FFmpeg lacks.
std::variant<Encoders, QString> findEncoders(VideoCodec codec, bool sound);

// The MPEG-4 movie to be written at `path`, not opened yet; `format` is the
// caller's to free, also after a failure, which returns a message.
std::optional<QString> newMovie(AVFormatContext*& format, const QString& path);

// What a movie's video encoder is asked for beyond what every movie has.
struct VideoEncoding {
    VideoCodec codec = VideoCodec::h264;
    QSize size;
    AVRational frameRate{0, 1}; // {0, 1}: not known
    QByteArray preset;
    // x265's parameters beyond its quiet log ("bframes=0"…).
    QByteArray x265Params;
    // Sets on the encoder, before it opens, what is the caller's own: rate
    // control, threads, options.
    std::function<void(AVCodecContext* encoder, AVDictionary** options)> tune;
};

// Opens the video encoder as every movie has it (4:2:0 pictures on the video
// clock, tagged BT.709 video range, its headers kept for the container,
// x264's High profile, x265 quiet) with what `encoding` adds, and adds its
// track to `format`, tagged hvc1 for HEVC. `encoder` and `stream` are the
// caller's to free with the format, also after a failure, which returns a
// message.
std::optional<QString> openVideo(AVFormatContext* format, const AVCodec* codec,
                                 const VideoEncoding& encoding, AVCodecContext*& encoder,
                                 AVStream*& stream);

// Opens an AAC encoder at the movie's sound rate and bit rate with the first
// of `layouts` it takes, and adds its track to `format`. `encoder` and
// `stream` as for openVideo().
std::optional<QString> openSound(AVFormatContext* format, const AVCodec* codec,
                                 std::initializer_list<const AVChannelLayout*> layouts,
                                 AVCodecContext*& encoder, AVStream*& stream);

// Creates the file at `path` (one left there is replaced) and writes the
// movie's header with the muxer's `options` (freed). On failure the file is
// closed and removed again, and a message says why.
std::optional<QString> startMovie(AVFormatContext* format, const QString& path,
                                  AVDictionary** options);

// Tags a picture with the colours its encoder was opened with: BT.709, video
// range.
void tagPicture(AVFrame* picture);

} // namespace platform::movie

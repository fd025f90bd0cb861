#include "platform/MovieEncoders.h"

#include "platform/FfmpegMessages.h"
#include "platform/MediaSamples.h"
#include "platform/MovieCoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

// The context of this file's texts, declared where lupdate finds it.
struct MovieEncodersText {
    Q_DECLARE_TR_FUNCTIONS(MovieEncodersText)
};

namespace platform::movie {

namespace {

QByteArray urlFor(const QString& path) {
    return "file:" + QFile::encodeName(path);
}

// The track an opened encoder's packets go to; nothing when it cannot be made.
AVStream* addTrack(AVFormatContext* format, const AVCodecContext* encoder, AVRational timeBase) {
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
        return nullptr;
    }
    stream->time_base = timeBase;
    return stream;
}

void tagColours(AVCodecContext* encoder) {
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
}

} // namespace

std::variant<Encoders, QString> findEncoders(VideoCodec codec, bool sound) {
    const char* name = codec == VideoCodec::hevc ? "libx265" : "libx264";
    Encoders found;
    found.video = avcodec_find_encoder_by_name(name);
    if (!found.video) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("This system's FFmpeg has no %1 encoder (%2).")
            .arg(codec == VideoCodec::hevc ? QStringLiteral("HEVC") : QStringLiteral("H.264"),
                 QLatin1String(name));
    }
    if (sound) {
        found.sound = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!found.sound) {
            //: Recording or video editor: why a movie could not be written, shown in an alert
            return MovieEncodersText::tr("This system's FFmpeg has no AAC encoder.");
        }
    }
    return found;
}

std::optional<QString> newMovie(AVFormatContext*& format, const QString& path) {
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", urlFor(path).constData()) < 0 ||
        !format) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The movie file could not be prepared.");
    }
    return std::nullopt;
}

std::optional<QString> openVideo(AVFormatContext* format, const AVCodec* codec,
                                 const VideoEncoding& encoding, AVCodecContext*& encoder,
                                 AVStream*& stream) {
    encoder = avcodec_alloc_context3(codec);
    if (!encoder) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The video encoder could not be started: %1.")
            .arg(ffmpegError(AVERROR(ENOMEM)));
    }
    encoder->width = encoding.size.width();
    encoder->height = encoding.size.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = videoTimeBase;
    if (encoding.frameRate.num > 0 && encoding.frameRate.den > 0) {
        encoder->framerate = encoding.frameRate;
    }
    tagColours(encoder);
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (!encoding.preset.isEmpty()) {
        av_dict_set(&options, "preset", encoding.preset.constData(), 0);
    }
    if (encoding.codec == VideoCodec::hevc) {
        QByteArray params = "log-level=error";
        if (!encoding.x265Params.isEmpty()) {
            params += ':' + encoding.x265Params;
        }
        av_dict_set(&options, "x265-params", params.constData(), 0);
    } else {
        av_dict_set(&options, "profile", "high", 0);
    }
    if (encoding.tune) {
        encoding.tune(encoder, &options);
    }
    const int result = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The video encoder could not be started: %1.")
            .arg(ffmpegError(result));
    }
    stream = addTrack(format, encoder, videoTimeBase);
    if (!stream) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The video track could not be created.");
    }
    stream->avg_frame_rate = encoder->framerate;
    if (encoding.codec == VideoCodec::hevc) {
        // What QuickTime and the browsers look for in an MPEG-4 HEVC track.
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    return std::nullopt;
}

std::optional<QString> openSound(AVFormatContext* format, const AVCodec* codec,
                                 std::initializer_list<const AVChannelLayout*> layouts,
                                 AVCodecContext*& encoder, AVStream*& stream) {
    int result = AVERROR(EINVAL);
    for (const AVChannelLayout* layout : layouts) {
        avcodec_free_context(&encoder);
        encoder = avcodec_alloc_context3(codec);
        if (!encoder) {
            result = AVERROR(ENOMEM);
            break;
        }
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = kSoundRate;
        av_channel_layout_copy(&encoder->ch_layout, layout);
        encoder->bit_rate = soundBitRate;
        encoder->time_base = AVRational{1, kSoundRate};
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        result = avcodec_open2(encoder, codec, nullptr);
        if (result >= 0) {
            break;
        }
    }
    if (result < 0) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The sound encoder could not be started: %1.")
            .arg(ffmpegError(result));
    }
    stream = addTrack(format, encoder, AVRational{1, kSoundRate});
    if (!stream) {
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The sound track could not be created.");
    }
    return std::nullopt;
}

std::optional<QString> startMovie(AVFormatContext* format, const QString& path,
                                  AVDictionary** options) {
    QFile::remove(path);
    int result = avio_open(&format->pb, urlFor(path).constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        av_dict_free(options);
        //: Recording or video editor: why a movie could not be written, shown in an alert;
        //: %1 is the folder, %2 the reason (Permission denied…)
        return MovieEncodersText::tr("The movie cannot be written into “%1”: %2.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), ffmpegError(result));
    }
    result = avformat_write_header(format, options);
    av_dict_free(options);
    if (result < 0) {
        avio_closep(&format->pb);
        QFile::remove(path);
        //: Recording or video editor: why a movie could not be written, shown in an alert
        return MovieEncodersText::tr("The movie could not be started: %1.")
            .arg(ffmpegError(result));
    }
    return std::nullopt;
}

void tagPicture(AVFrame* picture) {
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
}

} // namespace platform::movie

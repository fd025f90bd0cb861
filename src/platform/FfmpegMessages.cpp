#include "platform/FfmpegMessages.h"

#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace platform {

QString ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

void quietenFfmpeg(int level) {
    // Readers and writers start on threads of their own.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (av_log_get_level() > level) {
        av_log_set_level(level);
    }
}

} // namespace platform

#pragma once

#include <QString>

namespace platform {

// What an FFmpeg error code says, for the error a caller reports.
QString ffmpegError(int code);

// FFmpeg writes to stderr whatever it meets at its default level: every
// damaged packet of a file read, x264's statistics at the end of a movie.
// Lowers its level to `level` (an AV_LOG_ value), never raises it.
void quietenFfmpeg(int level);

} // namespace platform

#pragma once

#include "platform/BandPreview.h"
#include "platform/PngStream.h"
#include "platform/ScreenGrabber.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

namespace platform {

// An area of the screen read a band at a time straight into its PNG and a
// reduced copy (PngStream, BandPreview), so that its whole picture is never
// made: a full-screen shot's road. Reading and finishing are apart, so that
// the caller can keep something off the screen for the reading alone.
class ScreenPng {
public:
    // For an area of `size` pixels; the copy is reduced by `previewFactor`.
    ScreenPng(QSize size, const PngEncoder::Options& options, int previewFactor);

    // Reads `rect` (of `size`) of the root, with `cursor` drawn in where it
    // crosses it. False when the screen cannot be read so (see
    // ScreenGrabber::streamRoot) or memory ran out.
    bool read(ScreenGrabber& grabber, const QRect& rect,
              const std::optional<ScreenGrabber::Cursor>& cursor);

    struct Encoded {
        QByteArray png;
        QImage preview;
    };
    // Once read: the file and the copy; nothing when either failed.
    std::optional<Encoded> finish();

private:
    PngStream png_;
    BandPreview preview_;
};

} // namespace platform

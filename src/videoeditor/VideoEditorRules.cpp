/*
 * Turns a recording, its trim range and settings into what the video editor shows and does: the
 * first window rect, the length texts, the bar's states and the export plan. A range counts as
 * untrimmed when it is not finite, or when it starts at 0 and its length is within sameLength of
 * the recording's.
 */
#include "videoeditor/VideoEditorRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace videoeditor {

namespace {
// Lengths this close count as equal, so rounding in a range does not mark it as trimmed.
constexpr double sameLength = 0.05;
constexpr QSizeF naturalWithoutThumbnail{800, 500};
constexpr double barHeight = 56;

QString trimmed(const QString& length) {
    //: Length of a trimmed video, e.g. 0:12 (trimmed)
    return QCoreApplication::translate("VideoEditorWindowController", "%1 (trimmed)").arg(length);
}
} // namespace

bool TrimRange::isFinite() const {
    return std::isfinite(start) && std::isfinite(duration);
}

QRectF firstContentRect(const QRectF& visibleFrame, const QImage& thumbnail, double scale,
                        QSizeF least) {
    // At least 640×420, whatever smaller size `least` asks for.
    const QSizeF minimumSize = least.expandedTo(QSizeF(640, 420));
    QSizeF natural = naturalWithoutThumbnail;
    if (!thumbnail.isNull()) {
        // Thumbnail pixels divided by the scale give points; a scale of 0 or less counts as 1.
        const double pixelsPerPoint = scale > 0 ? scale : 1;
        natural = QSizeF(thumbnail.width() / pixelsPerPoint, thumbnail.height() / pixelsPerPoint);
    }
    double factor = 1;
    if (natural.width() > 0 && natural.height() > 0) {
        // The factor only shrinks, to fit 70% of the width and 65% of the height: 1600×1000 on a
        // 1920×1080 frame gives min(1, 0.84, 0.702) = 0.702.
        factor = std::min({1.0, 0.7 * visibleFrame.width() / natural.width(),
                           0.65 * visibleFrame.height() / natural.height()});
    }
    const double width = std::max(natural.width() * factor, minimumSize.width());
    // barHeight is added to the movie's height to make room for the bar.
    const double height = std::max(natural.height() * factor + barHeight, minimumSize.height());
    const QPointF centre = visibleFrame.center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

QString trimmedText(const TrimRange& range, double recordingDuration) {
    const double length = range.duration;
    if (!range.isFinite()) {
        return app::durationText(recordingDuration);
    }
    const QString text = app::durationText(length);
    if (std::abs(length - recordingDuration) > sameLength) {
        return trimmed(text);
    }
    return text;
}

QString longestTrimmedText(double recordingDuration) {
    return trimmed(app::durationText(recordingDuration));
}

QString handleTimeText(double seconds) {
    const long long hundredths =
        std::isfinite(seconds) && seconds > 0 ? std::llround(std::min(seconds, 1e12) * 100) : 0;
    return app::durationText(double(hundredths / 100)) + QLatin1Char('.') +
           QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

BarState barState(const std::optional<QString>& busyMessage, bool hasAudio,
                  app::Recording::Format format, bool lengthKnown) {
    BarState state;
    state.showsBusy = busyMessage.has_value();
    state.enabled = !state.showsBusy;
    state.trimEnabled = state.enabled && lengthKnown;
    state.removeAudioEnabled = state.enabled && hasAudio && format == app::Recording::Format::video;
    return state;
}

bool isUntrimmed(const TrimRange& range, double recordingDuration) {
    if (!range.isFinite()) {
        return true;
    }
    return range.start == 0 && std::abs(range.duration - recordingDuration) < sameLength;
}

double gifWidthLimit(const app::Recording& recording, int gifMaxWidth) {
    double width = 1000;
    if (!recording.thumbnail.isNull()) {
        // The thumbnail's width in points, or 1000 when there is no thumbnail.
        width = recording.thumbnail.width() / (recording.scale > 0 ? recording.scale : 1);
    }
    return std::min(width, double(gifMaxWidth));
}

ExportPlan planExport(const TrimRange& range, const app::Recording& recording,
                      app::Recording::Format format, bool removeAudio, int gifFPS,
                      int gifMaxWidth) {
    ExportPlan plan;
    if (range.isFinite()) {
        plan.range = range;
    }
    if (format == app::Recording::Format::gif) {
        // Always made, trimmed or not; sound plays no part in a GIF.
        plan.kind = ExportPlan::Kind::gif;
        plan.gifFPS = gifFPS;
        plan.gifMaxWidth = gifWidthLimit(recording, gifMaxWidth);
        return plan;
    }
    // An untrimmed video that keeps its sound returns with the range cleared and kind not set
    // here.
    if (isUntrimmed(range, recording.duration)) {
        plan.range.reset();
        if (!removeAudio) {
            return plan;
        }
    }
    plan.kind = ExportPlan::Kind::video;
    plan.removeAudio = removeAudio;
    return plan;
}

double posterTime(double duration) {
    if (!std::isfinite(duration) || duration <= 0) {
        return 0;
    }
    // Half the length, at most 0.1 s: a 0.1 s movie gives 0.05.
    return std::min(0.5 * duration, 0.1);
}

} // namespace videoeditor

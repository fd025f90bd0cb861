#pragma once

#include "platform/MediaSamples.h"
#include "platform/StreamWindows.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace platform {

// A stream of screen pictures at a steady rate: every 1/fps on the host
// clock, on the thread of the object it is started on, it grabs one area of
// the root window (XShm), puts back what lies beneath left-out windows (or
// shows one window alone), draws the pointer and hands over the picture at
// the output size, stamped with the instant of its tick. A grab that fails
// gives no picture for that tick; a tick that comes too late is taken at
// once and the ticks it ran past are skipped. While the queue its frames go
// to fills up, ticks are left out evenly before it (TickThinning).
class FrameSource {
public:
    // What a window recording's picture stands on, around the window.
    static QColor windowBackground() { return QColor(31, 31, 34); }

    struct Settings {
        QRect region; // root pixels
        QSize outputSize;
        int fps = 30;
        bool showCursor = true;
        // Display and area recordings leave windows out; window recordings
        // show only some.
        std::variant<WindowsLeftOut, WindowsShown> windows;
    };
    // On the source's thread: whether the picture adds one to what the
    // frames go to; one that does not (it took the place of another) counts
    // as a tick left out.
    using Deliver = std::function<bool(const VideoFrame& frame)>;
    // On the source's thread, once, when the X connection is lost; no frame
    // follows.
    using Failure = std::function<void(const QString& message)>;
    // On the source's thread, before each tick: how full the queue the
    // frames go to is, from 0 (empty) to 1 (full, a frame would be lost).
    using Fullness = std::function<double()>;

    // Opens its connections on the thread `thread` lives on and reads two
    // pictures there, without waiting: the segments the frames take turns in
    // are made (at 4K some 100 ms each) while the caller gets the rest of a
    // recording ready, and not on its first ticks. Never on that thread.
    static std::unique_ptr<FrameSource> open(QObject* thread, const Settings& settings);
    // Ticks from `origin` on (its first tick falls there), once the opening
    // is done; once. Never waits: a tick that comes due while the thread is
    // still opening is taken as soon as it can be, stamped with its own
    // instant. The message tells why no source can be started when that is
    // known at once (an empty area); a connection that cannot be opened is
    // told through `failure`, on the source's thread.
    std::optional<QString> begin(HostTime origin, Deliver deliver, Failure failure,
                                 Fullness fullness = {});
    // The same with the settings the ticks follow instead of those of open():
    // a source opened ahead of a recording, while it was still being set up
    // (its area, size or windows may have changed since), is begun with the
    // recording's own. A larger area than that of open() is read into new
    // segments on the first tick.
    std::optional<QString> begin(HostTime origin, const Settings& settings, Deliver deliver,
                                 Failure failure, Fullness fullness = {});
    // open() and begin() from now together.
    static std::variant<std::unique_ptr<FrameSource>, QString>
    start(QObject* thread, const Settings& settings, Deliver deliver, Failure failure,
          Fullness fullness = {});
    // Stops as stop() does.
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // Waits for the tick under way: no frame is handed over after it
    // returns. Never on the source's thread.
    void stop();
    // Later ticks read `region` (root pixels); the output size stays.
    void setRegion(const QRect& region);
    void setWindows(const std::variant<WindowsLeftOut, WindowsShown>& windows);
    // Whether windows are left out or composed at all (Composite and
    // XRender on the server); false until the opening is done.
    bool canCompose() const { return canCompose_.load(); }
    // Whether the opening is done: the connections open (or found not to
    // be) and the first pictures read.
    bool isOpen() const { return open_.load(); }

private:
    FrameSource() = default;
    class Ticker;
    // Used on the thread only, through calls queued there in order.
    QObject* thread_ = nullptr;
    Ticker* ticker_ = nullptr;
    // Those of open(), which begin() follows unless given others.
    Settings settings_;
    // Used on the thread only.
    QString error_;
    // Set on the thread once it is open.
    std::atomic<bool> canCompose_{false};
    std::atomic<bool> open_{false};
};

} // namespace platform

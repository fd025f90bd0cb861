/*
 * Decides how a shaped panel reaches the screen and keeps it that way. A translucent panel gets an
 * alpha channel and follows the compositing watch, and it is cut to its outline while windows do
 * not blend; a masked panel is always cut. The event filter redoes the cut and the shadow's margin
 * when the panel is shown, resized, moved to another screen or given a new native window, and only
 * once that native window exists. tellShadowRoom reports the frame extents, but only when they
 * have changed. Fades apply only to translucent panels; otherwise the completion callback runs at
 * once.
 */
#include "desktop/PanelSurface.h"

#include "platform/CompositingWatch.h"
#include "platform/WindowManagerHints.h"
#include "platform/WindowShape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <vector>

namespace desktop {

bool windowsBlend() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // Other platforms are treated as always blending.
        return true;
    }
    return platform::compositingManagerRunning();
}

QMargins deviceMargins(QSize window, const QRectF& shown, qreal scale) {
    const auto pixels = [scale](qreal points) {
        return static_cast<int>(std::lround(points * scale));
    };
    // Each edge is rounded on its own, so the right margin is the window's rounded width minus the
    // rounded right edge. At scale 1.5, a window 101 points wide with shown.right() at 95.5 gives
    // 152 - 143 = 9.
    const QMargins margins(pixels(shown.left()), pixels(shown.top()),
                           pixels(window.width()) - pixels(shown.right()),
                           pixels(window.height()) - pixels(shown.bottom()));
    // If any margin is negative, none is reported at all.
    return margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0
               ? QMargins()
               : margins;
}

QRegion outlineRegion(const QPainterPath& outline, qreal scale) {
    const QPainterPath scaled = QTransform::fromScale(scale, scale).map(outline);
    // Rounded outward to whole pixels; an empty outline gives an empty region.
    const QRect box = scaled.boundingRect().toAlignedRect();
    if (box.isEmpty()) {
        return {};
    }
    // Filled without antialiasing, a pixel is either in (its centre is
    // inside) or out.
    QImage image(box.size(), QImage::Format_Alpha8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(-box.topLeft());
    painter.fillPath(scaled, Qt::black);
    painter.end();

    // One rectangle per run of a row: sorted by y, then x, never touching,
    // which is the form QRegion takes as it is.
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        int x = 0;
        while (x < image.width()) {
            // Without antialiasing the levels are 0 or 255, so halfway splits them.
            while (x < image.width() && row[x] < 128) {
                ++x;
            }
            const int start = x;
            while (x < image.width() && row[x] >= 128) {
                ++x;
            }
            if (x > start) {
                // Each run is one pixel high and is moved back from the image's frame into the
                // outline's own.
                runs.emplace_back(box.x() + start, box.y() + y, x - start, 1);
            }
        }
    }
    QRegion region;
    region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

PanelSurface::Kind PanelSurface::kindNow() {
    return windowsBlend() ? Kind::translucent : Kind::masked;
}

PanelSurface::PanelSurface(QWidget* panel, std::function<QPainterPath()> outline, Kind kind)
    : QObject(panel), panel_(panel), outline_(std::move(outline)), kind_(kind) {
    // Installed first, so that the Show and Resize events that follow are seen.
    panel_->installEventFilter(this);
    if (kind_ == Kind::translucent) {
        panel_->setAttribute(Qt::WA_TranslucentBackground);
        // The window keeps its alpha channel once made, whatever happens to
        // the compositing manager afterwards.
        if (platform::CompositingWatch* watch = platform::CompositingWatch::shared()) {
            connect(watch, &platform::CompositingWatch::changed, this,
                    [this] { followBlending(windowsBlend()); });
        }
        // Asked once the watch listens, so that no change falls between.
        cutTranslucent_ = !windowsBlend();
    } else {
        panel_->setAttribute(Qt::WA_TranslucentBackground, false);
        // A masked panel that is already shown gets its mask now; otherwise the Show event applies
        // it.
        if (panel_->isVisible()) {
            reshape();
        }
    }
}

void PanelSurface::setCutShape(std::function<QRegion(qreal)> shape) {
    cutShape_ = std::move(shape);
    // Without a native window, the Show event does the shaping.
    if (panel_->testAttribute(Qt::WA_WState_Created)) {
        reshape();
    }
}

void PanelSurface::followBlending(bool blend) {
    const bool cut = kind_ == Kind::translucent && !blend;
    // For a masked panel cut is always false here, so only a translucent panel acts on a change.
    if (cut == cutTranslucent_) {
        return;
    }
    cutTranslucent_ = cut;
    Q_EMIT cutChanged();
    if (!panel_->testAttribute(Qt::WA_WState_Created)) {
        return; // shaped when shown
    }
    // Panels that choose their material as they paint (translucent where
    // windows blend) paint again with the one that suits now.
    panel_->update();
    if (cut) {
        reshape();
    } else {
        deviceMask_ = QRegion();
        // Falls back to Qt's mask, in the same way reshape does.
        if (!platform::clearWindowShape(panel_->winId())) {
            panel_->clearMask();
        }
        // A panel that is no longer cut has its shadow again, so the margin is told once more.
        tellShadowRoom();
    }
}

void PanelSurface::drawsOwnShadow(std::function<QRectF()> shown) {
    ownShadow_ = true;
    shadowShown_ = std::move(shown);
    if (panel_->testAttribute(Qt::WA_WState_Created)) {
        tellShadowRoom();
    }
}

void PanelSurface::tellShadowRoom() {
    if (!ownShadow_ || !panel_->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    QMargins room;
    // A cut panel tells empty margins, which replaces any margin told before.
    if (!isCut()) {
        const QRectF shown =
            shadowShown_ ? shadowShown_() : (outline_ ? outline_().boundingRect() : QRectF());
        if (!shown.isEmpty()) {
            room = deviceMargins(panel_->size(), shown, panel_->devicePixelRatioF());
        }
    }
    const WId window = panel_->winId();
    // Compares the window id as well, so a new native window is told even if the margin has not
    // changed.
    if (room == toldRoom_ && window == toldTo_) {
        return;
    }
    // The margin is remembered only if setting it succeeded, so a failure is tried again on the
    // next call.
    if (platform::setFrameExtents(window, room)) {
        toldRoom_ = room;
        toldTo_ = window;
    }
}

QRegion PanelSurface::cutRegion(qreal ratio) const {
    return cutShape_ ? cutShape_(ratio) : outlineRegion(outline_(), ratio);
}

void PanelSurface::reshape() {
    tellShadowRoom();
    // The margin is updated even when there is no cut to make.
    if (!isCut() || (!outline_ && !cutShape_)) {
        return;
    }
    // Stored in device pixels even when the fallback below sets the mask in points.
    deviceMask_ = cutRegion(panel_->devicePixelRatioF());
    if (!platform::setWindowShape(panel_->winId(), deviceMask_)) {
        // Another window system: Qt's own mask, in whole points.
        panel_->setMask(cutRegion(1.0));
    }
}

bool PanelSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_) {
        switch (event->type()) {
        // Show comes before the window is mapped, so it never shows uncut.
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
        case QEvent::WinIdChange:
            if (panel_->testAttribute(Qt::WA_WState_Created)) {
                reshape();
            }
            break;
        default:
            break;
        }
    }
    // Never consumes the event.
    return QObject::eventFilter(watched, event);
}

void PanelSurface::prepareFadeIn() {
    if (kind_ == Kind::translucent) {
        // Masked panels start opaque, since they never fade.
        panel_->setWindowOpacity(0);
    }
}

void PanelSurface::fade(double to, std::chrono::milliseconds duration, std::function<void()> done,
                        const WindowFader& fader) {
    if (kind_ == Kind::translucent && fader) {
        fader(panel_, to, duration, std::move(done));
        return;
    }
    if (done) {
        done();
    }
}

} // namespace desktop

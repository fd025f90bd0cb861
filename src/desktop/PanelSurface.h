#pragma once

#include "desktop/WindowFade.h"

#include <QMargins>
#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <qwindowdefs.h>

#include <chrono>
#include <functional>

class QWidget;

namespace desktop {

// Whether a translucent window of ours blends with what lies below it: on X11
// only while a compositing manager runs; on other Qt platforms (the offscreen
// one of the tests) always. Asked afresh on each call.
bool windowsBlend();

// The device pixels that `outline` (in points) covers at `scale` pixels per
// point: every pixel whose centre lies inside it.
QRegion outlineRegion(const QPainterPath& outline, qreal scale);

// The margins between the edges of a window of `window` points and `shown`
// inside it, in device pixels at `scale` pixels a point, rounded as the
// window's own size is; none where `shown` reaches outside the window.
QMargins deviceMargins(QSize window, const QRectF& shown, qreal scale);

// How one of our floating panels with a shaped outline (rounded corners, a
// capsule, a frame) reaches the screen. Where windows blend, the panel is
// translucent: soft edges, a shadow, fades. Where they do not, the X server
// would show every transparent pixel black, so the panel is cut to its
// outline by a shape mask in device pixels instead, must paint all of it
// opaque, and appears and goes without fading.
//
// Made once per panel, before the panel is shown, as the panel's child; it
// keeps the mask in step with the panel's size, screen and native window.
// A translucent panel made while windows do not blend, or whose windows stop
// blending while it is up (the compositing manager quits), is cut to its
// outline as well, so that its shadow's padding does not turn black, until
// they blend again.
class PanelSurface final : public QObject {
    Q_OBJECT
public:
    enum class Kind { translucent, masked };
    // The kind a panel made now gets: translucent when windows blend.
    static Kind kindNow();

    // `outline` gives the panel's visible shape in its own points; it is asked
    // again each time the mask is redone.
    PanelSurface(QWidget* panel, std::function<QPainterPath()> outline, Kind kind = kindNow());

    Kind kind() const { return kind_; }
    bool isTranslucent() const { return kind_ == Kind::translucent; }

    // What a cut panel keeps, in device pixels at the given device pixel
    // ratio, where that is less than its outline: a panel whose outline holds
    // a shadow drawn by itself keeps only what it draws solid. Without one,
    // the pixels of the outline.
    void setCutShape(std::function<QRegion(qreal ratio)> shape);

    // The panel draws its own soft shadow in a margin of its window round
    // what it shows: `shown` gives that part, in the panel's points (the
    // outline's bounds when not given). While the panel is not cut, the
    // desktop is told the margin (platform::setFrameExtents), so that a
    // compositing manager that honours it draws no second shadow round the
    // whole window, margin and all; a cut panel, which has no shadow, tells
    // none. Followed as the size, the screen and the cut change.
    void drawsOwnShadow(std::function<QRectF()> shown = {});

    // Redoes the mask, and the shadow's margin, now, for an outline that
    // changed while the size stayed.
    void reshape();
    // Whether the panel is cut to its outline now: always when masked.
    bool isCut() const { return kind_ == Kind::masked || cutTranslucent_; }
    // The mask last set, in device pixels; empty while not cut or before the
    // first shaping.
    const QRegion& deviceMask() const { return deviceMask_; }

    // Whether windows blend now: a translucent panel is cut while they do
    // not. The compositing manager's coming and going calls it.
    void followBlending(bool blend);

    // Before the panel is first shown: a translucent panel that will fade in
    // starts invisible.
    void prepareFadeIn();
    // Fades a translucent panel's opacity to `to` with `fader`; a masked
    // panel (or one without a fader) skips the fade and `done` runs at once.
    void fade(double to, std::chrono::milliseconds duration, std::function<void()> done,
              const WindowFader& fader = fadeWindow);

Q_SIGNALS:
    // A translucent panel was cut or made whole again.
    void cutChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRegion cutRegion(qreal ratio) const;
    // Tells the desktop the shadow's margin the panel has now, if it changed.
    void tellShadowRoom();

    QWidget* panel_;
    std::function<QPainterPath()> outline_;
    std::function<QRegion(qreal)> cutShape_;
    Kind kind_;
    QRegion deviceMask_;
    bool cutTranslucent_ = false;
    std::function<QRectF()> shadowShown_;
    bool ownShadow_ = false;
    // The margin last told, in device pixels, for the native window it was
    // told to.
    QMargins toldRoom_;
    WId toldTo_ = 0;
};

} // namespace desktop

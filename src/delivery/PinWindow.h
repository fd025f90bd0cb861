#pragma once

#include "app/Capture.h"
#include "delivery/SolidPixels.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QMenu;

namespace desktop {
class PanelSurface;
}

namespace delivery {

class PinManager;
class PinView;

// One pinned screenshot: a frameless window that stays above other windows
// on every desktop and shows only the image, with rounded corners. It comes
// up without taking the keyboard, yet takes it when clicked, so that Escape
// closes it. The window manager moves it (a drag on the image) and resizes it
// by its edges, keeping the image's proportions. Made only by PinManager.
//
// Where windows blend (a compositing manager runs) the pin is translucent:
// the transparent margin of a window captured with its shadow shows that
// shadow, and the menu's Opacity works. Where they do not, the pin is cut to
// the image's solid pixels, the window alone, and Opacity is offered
// disabled; it changes form as the compositing manager comes and goes.
class PinWindow : public QWidget {
    Q_OBJECT
public:
    // `frame` in global points; the manager is held weakly.
    PinWindow(const app::Capture& capture, PinManager* manager, const QRectF& frame);

    // Shows the pin in front, without activating it.
    void present();

    const app::Capture& capture() const { return capture_; }
    // The image's width over its height, in points; every zoom keeps it.
    double aspect() const { return aspect_; }
    // The opacity last chosen (1 at first). It stays chosen while no
    // compositing manager shows it, and shows again when one starts.
    double opacity() const { return opacity_; }
    PinView* view() const { return view_; }
    // Whether the window is cut to the image's solid pixels, as windows do
    // not blend with what lies below them now.
    bool isCut() const;
    // The part of the window that shows, in its own points: all of it, or
    // the box around the solid pixels while cut.
    QRectF shownBox() const;
    // Whether the picture has a transparent margin of its own, as a window
    // captured with its drawn shadow does: its edge is then its own (the
    // shadow fading out), and the pin draws no border or corners over it.
    bool hasOwnEdge() const { return !solid_.isWhole(); }
    // Whether the window's opacity can show now (windows blend).
    bool offersOpacity() const { return !isCut(); }
    // Tells the pin whether windows blend now; the compositing manager's
    // coming and going calls it.
    void followBlending(bool blend);

    // The context menu, made anew for each right-click; the caller owns it.
    QMenu* makeContextMenu();

    // The pin's actions, as its menu, keys and button call them.
    void closePin();
    void copyImage();
    void saveImage();
    void editImage();
    void setOpacityPercent(int percent);
    void actualSize();
    // Moves the pin the least that puts it inside `area` (global points),
    // keeping its size.
    void keepInside(const QRectF& area);
    // Resizes about the centre to factor × the width (kept within
    // 60…4000 points) and the height that keeps the proportions.
    void zoomBy(double factor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setFrame(const QRectF& frame);
    // The frame a zoom starts from: the last one asked for, unrounded, while
    // the window still stands there, so that many small zooms keep the
    // centre instead of adding up their roundings; else where it stands.
    QRectF zoomBasis() const;
    void sendResizeHints();
    QPainterPath outline() const;
    QRegion cutShape(qreal ratio) const;

    app::Capture capture_;
    QPointer<PinManager> manager_;
    // What shows while windows do not blend.
    SolidPixels solid_;
    double aspect_;
    double opacity_ = 1.0;
    std::optional<QRectF> askedFrame_;
    PinView* view_;
    desktop::PanelSurface* surface_;
};

} // namespace delivery

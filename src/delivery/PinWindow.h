#pragma once

#include "app/Capture.h"
#include "delivery/SolidPixels.h"
#include "desktop/DropShadow.h"

#include <QMargins>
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
// it draws a soft shadow below its picture in a margin of its window that
// takes no clicks (a picture with a transparent margin of its own, a window
// captured with its shadow, shows that shadow instead), and the menu's
// Opacity works. Where they do not, the window is the picture, cut to the
// image's solid pixels (the window alone), and Opacity is offered disabled;
// it changes form as the compositing manager comes and goes, the picture
// staying where it is.
//
// The pin's size and place are its picture's: zooms, the position rules and
// the window manager's resizing hold for the picture, the margin around it.
class PinWindow : public QWidget {
    Q_OBJECT
public:
    // `frame` in global points; the manager is held weakly.
    PinWindow(const app::Capture& capture, PinManager* manager, const QRectF& frame);

    // Shows the pin in front, without activating it.
    void present();

    const app::Capture& capture() const { return capture_; }
    // The picture's frame in global points: the window less its shadow's
    // margin.
    QRect pictureGeometry() const { return geometry().marginsRemoved(margins_); }
    // The room around the picture for its shadow, in points: none while the
    // pin is cut or shows a shadow of its picture's own.
    QMargins shadowMargins() const { return margins_; }
    // The image's width over its height, in points; every zoom keeps it.
    double aspect() const { return aspect_; }
    // The opacity last chosen (1 at first). It stays chosen while no
    // compositing manager shows it, and shows again when one starts.
    double opacity() const { return opacity_; }
    PinView* view() const { return view_; }
    // Whether the window is cut to the image's solid pixels, as windows do
    // not blend with what lies below them now.
    bool isCut() const;
    // The part of the picture that shows, in the view's points: all of it,
    // or the box around the solid pixels while cut.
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
    // Resizes about the centre to factor × the width and the height that
    // keeps the proportions, within the zoom's limits (pinGeometry::zoomed).
    void zoomBy(double factor);
    // Moves the window, its margin included, to `topLeft` in global points:
    // a drag on the picture.
    void moveWindowTo(QPoint topLeft);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The margin the pin needs now.
    QMargins marginsNow() const;
    // Cut or made whole: the margin comes or goes around the picture, which
    // stays where it is.
    void followCut();
    // Only the picture takes the pointer: clicks on the shadow reach the
    // window below.
    void shapeInput();
    // Tells the window's opacity to the compositing manager.
    void tellOpacity();
    void setFrame(const QRectF& frame);
    // Every move and resize the pin makes itself, its margin included.
    void placeWindow(const QRect& window);
    // Once, as the window first shows framed by a window manager.
    void renewFrameSize();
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
    QMargins margins_;
    // Made once per picture size and device pixel ratio, never per paint.
    desktop::DropShadow shadow_;
    // The resize hints last sent, and to which native window.
    struct SentHints {
        WId window = 0;
        QSize minimum;
        QSize room;
        bool operator==(const SentHints&) const = default;
    };
    SentHints sentHints_;
    bool frameSizeRenewed_ = false;
    QSize shadowSize_;
    qreal shadowRatio_ = 0;
};

} // namespace delivery

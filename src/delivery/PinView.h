#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace delivery {

class PinWindow;

// What a pin shows and how it answers the pointer: the image, fitted to the
// window, in rounded corners with a faint light border (a picture with a
// transparent margin of its own, a window with its shadow, shows as it is,
// its edge being its shadow's that fades out); a close button while the
// pointer is over it; a drag moves the pin and a drag at its
// edges resizes it (both through the window manager); a double-click
// annotates; the wheel and a pinch zoom; a right-click opens its menu.
class PinView : public QWidget {
    Q_OBJECT
public:
    explicit PinView(PinWindow* pin);

    // The visible shape in the view's points, while the pin blends.
    QPainterPath outline() const;
    // The same for a view of `size` points.
    static QPainterPath outlineOf(QSizeF size);
    QAbstractButton* closeButton() const { return closeButton_; }

    static constexpr double cornerRadius = 6;
    // How close to an edge a press resizes instead of moving.
    static constexpr int edgeGrip = 6;
    // Where the close button stands, from the top-left corner of what shows.
    static constexpr int closeInset = 6;

    // The pin was cut to its solid pixels or made whole again: the close
    // button and the edges that resize follow what shows.
    void followCut();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    Qt::Edges edgesAt(QPoint point) const;
    void placeCloseButton();
    void updateCursor(QPoint point);

    PinWindow* pin_;
    QAbstractButton* closeButton_;
    // The image scaled once to the view's device pixels.
    QImage scaled_;
    // A press that may become a move: where it was, where the window stood,
    // and whether the pointer has travelled far enough to move it.
    std::optional<QPoint> pressGlobal_;
    QPoint pressWindowPos_;
    bool moving_ = false;
};

} // namespace delivery

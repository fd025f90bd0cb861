#pragma once

#include "desktop/DropShadow.h"
#include "desktop/PanelSurface.h"

#include <QMargins>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace capture {

// The self-timer's square: a large white number on a dark rounded square that
// floats above everything, never takes the keyboard, and cancels on a click.
// Where windows blend, the square casts a soft shadow of its own in a margin
// of its window; where they cannot, the window is the square, cut round at
// its corners and opaque.
class SelfTimerPanel : public QWidget {
    Q_OBJECT
public:
    explicit SelfTimerPanel(int remaining,
                            desktop::PanelSurface::Kind kind = desktop::PanelSurface::kindNow());

    desktop::PanelSurface& surface() const { return *surface_; }
    // The room round the square for its shadow, in points: none when cut.
    QMargins margins() const;
    // Puts the square at `square` (global points), its margin round it.
    void placeSquare(const QRect& square);
    // The rounded square, in the panel's points.
    QPainterPath shape() const;

    int remaining() const { return remaining_; }
    // Animates the change of the number.
    void setRemaining(int remaining);

    std::function<void()> onCancel;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    desktop::PanelSurface* surface_;
    desktop::DropShadow shadow_;
    qreal shadowRatio_ = 0;
    int remaining_;
    int previous_;
    QVariantAnimation change_;
};

} // namespace capture

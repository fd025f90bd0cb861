#include "delivery/QuickAccessCardWindow.h"

#include "app/BrandIcon.h"
#include "delivery/QuickAccessCardView.h"
#include "platform/QuietWindowMove.h"
#include "platform/WindowShape.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace delivery {

QuickAccessCardWindow::QuickAccessCardWindow(QuickAccessCardView* view,
                                             desktop::PanelSurface::Kind kind)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    , view_(view)
    , surface_(nullptr) {
    //: Title of the floating thumbnail window after a capture (seen by window tools only)
    setWindowTitle(QCoreApplication::translate("QuickAccess", "Quick Access"));
    // A card comes with every capture, so its icon is the small one. Qt makes
    // a widget's window object only when the native window is made, and a
    // native window born without an icon of its own is first given the
    // application's (eleven sizes up to 512, converted and sent to the
    // server: some 5 ms of each capture's time). Asked for now, the window
    // object takes the small icon before it is ever shown.
    setAttribute(Qt::WA_NativeWindow);
    setWindowIcon(app::BrandIcon::panelIcon());
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tooltips in the active window only, and the card never
    // becomes one: its round buttons would never say what they do.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    view_->setParent(this);
    view_->move(0, 0);
    setFixedSize(view_->size());
    surface_ = new desktop::PanelSurface(
        this, [this] { return tileOutline(); }, kind);
    surface_->drawsOwnShadow();
    view_->installEventFilter(this);
}

QPainterPath QuickAccessCardWindow::tileOutline() const {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(view_->tileRect()), 12, 12);
    return outline;
}

void QuickAccessCardWindow::shapeInput() {
    // A translucent card shows the padding around its tile (its shadow),
    // but only the tile takes clicks: the rest reach the windows below, as
    // the padding looks empty. A card cut to its tile is shaped already.
    if (surface_->isTranslucent() && testAttribute(Qt::WA_WState_Created)) {
        platform::setWindowInputShape(winId(),
                                      desktop::outlineRegion(tileOutline(), devicePixelRatioF()));
    }
}

bool QuickAccessCardWindow::event(QEvent* event) {
    switch (event->type()) {
    // Show comes before the window is mapped, so it never takes clicks whole.
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
    case QEvent::WinIdChange:
        shapeInput();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void QuickAccessCardWindow::slideFrame(const QPoint& topLeft) {
    const QScreen* on = screen();
    if (isVisible() && on != nullptr) {
        // Qt's device pixels: a screen keeps its top-left corner, the rest is
        // scaled from there.
        const QPoint origin = on->geometry().topLeft();
        const qreal scale = devicePixelRatioF();
        const QPoint pixels(
            origin.x() + static_cast<int>(std::lround((topLeft.x() - origin.x()) * scale)),
            origin.y() + static_cast<int>(std::lround((topLeft.y() - origin.y()) * scale)));
        if (platform::moveWindowQuietly(winId(), pixels)) {
            slidTo_ = topLeft;
            return;
        }
    }
    slidTo_.reset();
    move(topLeft);
}

void QuickAccessCardWindow::settle(const QPoint& topLeft) {
    const bool slid = slidTo_.has_value();
    if (slidTo_ && pos() == topLeft && *slidTo_ != topLeft) {
        // Qt believes the window is already there and would not move it.
        slideFrame(topLeft);
    }
    slidTo_.reset();
    move(topLeft);
    if (slid && isVisible()) {
        // The tile may have come under a pointer that rests, or gone from
        // under it, and no motion says so.
        follow(view_->tileRect().contains(view_->mapFromGlobal(QCursor::pos())));
    }
}

QPoint QuickAccessCardWindow::pointerInView(const QPoint& reported) const {
    if (!slidTo_) {
        return reported;
    }
    // Qt maps the pointer from where it believes the window is, where the
    // slide began.
    return QCursor::pos() - *slidTo_ - view_->pos();
}

void QuickAccessCardWindow::follow(bool inside) {
    if (inside == inside_) {
        return;
    }
    inside_ = inside;
    Q_EMIT hoverChanged(inside);
}

bool QuickAccessCardWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        switch (event->type()) {
        case QEvent::Enter:
            follow(view_->tileRect().contains(
                pointerInView(static_cast<QEnterEvent*>(event)->position().toPoint())));
            break;
        case QEvent::MouseMove:
            follow(
                view_->tileRect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            follow(false);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace delivery

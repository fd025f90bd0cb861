#include "delivery/PinWindow.h"

#include "app/FilePanels.h"
#include "app/ImageEncoding.h"
#include "app/ImageFiles.h"
#include "app/PasteboardCopy.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "delivery/PinGeometry.h"
#include "delivery/PinManager.h"
#include "delivery/PinShadow.h"
#include "delivery/PinView.h"
#include "desktop/PanelSurface.h"
#include "platform/MainThread.h"
#include "platform/WindowManagerHints.h"
#include "platform/WindowOpacity.h"
#include "platform/WindowShape.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace delivery {

namespace {

// The opacities the menu offers, in percent.
constexpr int kOpacities[] = {100, 75, 50, 25};

// Whole points, at least one each way: a 1 × 1 capture still shows.
QRect wholePoints(const QRectF& frame) {
    QRect rect = frame.toRect();
    rect.setSize(rect.size().expandedTo(QSize(1, 1)));
    return rect;
}

} // namespace

PinWindow::PinWindow(const app::Capture& capture, PinManager* manager, const QRectF& frame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , capture_(capture)
    , manager_(manager)
    , solid_(capture.image)
    , aspect_(pinGeometry::aspectOf(pinGeometry::pointSize(capture.image.size(), capture.scale)))
    , view_(new PinView(this))
    // Translucent even while windows do not blend, then cut: a compositing
    // manager that starts later finds the alpha channel its shadow needs.
    , surface_(new desktop::PanelSurface(
          this, [this] { return outline(); }, desktop::PanelSurface::Kind::translucent)) {
    surface_->setCutShape([this](qreal ratio) { return cutShape(ratio); });
    connect(surface_, &desktop::PanelSurface::cutChanged, this, &PinWindow::followCut);
    // A picture with a shadow of its own shows it in its transparent margin:
    // the window then draws its own shadow as much as with the pin's margin.
    surface_->drawsOwnShadow([this] {
        return hasOwnEdge() ? solid_.boundsIn(QSizeF(size()))
                            : QRectF(QPointF(margins_.left(), margins_.top()),
                                     QSizeF(size().shrunkBy(margins_)));
    });
    margins_ = marginsNow();
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A pin shows without becoming active, and Qt shows tooltips in the
    // active window only: its close mark would never say what it does.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    //: Window title of a pinned screenshot (window lists and task switchers show it)
    setWindowTitle(tr("Pinned Screenshot"));
    setFrame(frame);
}

QPainterPath PinWindow::outline() const {
    return PinView::outlineOf(QSizeF(size().shrunkBy(margins_)))
        .translated(margins_.left(), margins_.top());
}

QRegion PinWindow::cutShape(qreal ratio) const {
    // A cut pin has no margin: the view fills the window and stretches the
    // image over its pixels.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QPainterPath rounded = PinView::outlineOf(QSizeF(size()));
    const QRegion outline = desktop::outlineRegion(rounded, ratio);
    if (solid_.isWhole()) {
        return outline;
    }
    return solid_.scaledTo(pixels) & outline;
}

bool PinWindow::isCut() const {
    return surface_->isCut();
}

QRectF PinWindow::shownBox() const {
    const QRectF whole(QPointF(0, 0), QSizeF(size().shrunkBy(margins_)));
    return isCut() ? solid_.boundsIn(whole.size()) : whole;
}

void PinWindow::followBlending(bool blend) {
    surface_->followBlending(blend);
}

QMargins PinWindow::marginsNow() const {
    return isCut() || hasOwnEdge() ? QMargins() : pinShadow::margins();
}

void PinWindow::followCut() {
    const QMargins margins = marginsNow();
    if (margins != margins_) {
        const QRect picture = pictureGeometry();
        margins_ = margins;
        // The hints follow the margin as the window is resized.
        placeWindow(picture.marginsAdded(margins_));
    }
    view_->followCut();
    update();
}

void PinWindow::shapeInput() {
    if (!testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QRectF picture(QPointF(margins_.left(), margins_.top()),
                         QSizeF(size().shrunkBy(margins_)));
    platform::setWindowInputShape(winId(), QRegion(QRect((picture.topLeft() * ratio).toPoint(),
                                                         (picture.size() * ratio).toSize())));
}

bool PinWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        view_->setGeometry(rect().marginsRemoved(margins_));
        shapeInput();
        // A picture shown below the usual minimum keeps a smaller one.
        sendResizeHints();
        break;
    // Show comes before the window is mapped: its margin never takes a click.
    case QEvent::Show:
    case QEvent::ScreenChangeInternal:
    case QEvent::WinIdChange:
        shapeInput();
        tellOpacity();
        if (QWindow* window = windowHandle()) {
            window->installEventFilter(this);
        }
        // Another screen may have another number of pixels a point: the
        // minimum and the margin in pixels change with it.
        if (event->type() != QEvent::Show) {
            sendResizeHints();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool PinWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window manager that frames the pin reads its input shape only as the
    // shape changes, not when it takes the window in: told again once the
    // window shows, it leaves the margin to the windows below its frame too.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        shapeInput();
        if (!frameSizeRenewed_) {
            frameSizeRenewed_ = true;
            renewFrameSize();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PinWindow::renewFrameSize() {
    if (isCut()) {
        return; // nothing blends: no compositing manager draws a shadow
    }
    // A window manager makes the frame round a new window and sizes it before
    // it maps it; xcompmgr makes that frame's shadow as soon as it is sized,
    // before it has looked whether the frame has an alpha channel, and keeps
    // it until the frame's size changes: a new pin would sit in a grey slab
    // over its whole margin. A pixel's change and back, once the frame shows,
    // makes it look again. Window managers keep proportions by the height, so
    // the width's change always stands.
    const QRect window = geometry();
    placeWindow(window.adjusted(0, 0, 1, 0));
    placeWindow(window);
}

void PinWindow::paintEvent(QPaintEvent*) {
    if (margins_.isNull()) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize picture = size().shrunkBy(margins_);
    if (picture != shadowSize_ || ratio != shadowRatio_) {
        shadow_ = pinShadow::cast(PinView::outlineOf(QSizeF(picture)), ratio);
        shadowSize_ = picture;
        shadowRatio_ = ratio;
    }
    QPainter painter(this);
    desktop::drawShadow(painter, shadow_,
                        QPointF(margins_.left(), margins_.top() + pinShadow::drop), ratio);
}

void PinWindow::present() {
    platform::assertMainThread();
    show();
    raise();
    sendResizeHints();
    platform::showOnAllDesktops(winId());
}

void PinWindow::setFrame(const QRectF& frame) {
    askedFrame_ = frame;
    placeWindow(wholePoints(frame).marginsAdded(margins_));
}

void PinWindow::moveWindowTo(QPoint topLeft) {
    placeWindow(QRect(topLeft, size()));
}

void PinWindow::placeWindow(const QRect& window) {
    // Qt writes the window's size hints anew as it moves or resizes it,
    // without the proportions and the minimum: they are written back in the
    // same step, so that no window manager ever reads them missing.
    platform::keepResizeHintsThrough(internalWinId(), [this, &window] { setGeometry(window); });
}

void PinWindow::keepInside(const QRectF& area) {
    platform::assertMainThread();
    const QRectF frame = zoomBasis();
    const QRectF inside = pinGeometry::keptInside(frame, area);
    if (inside != frame) {
        setFrame(inside);
    }
}

QRectF PinWindow::zoomBasis() const {
    if (askedFrame_ && wholePoints(*askedFrame_) == pictureGeometry()) {
        return *askedFrame_;
    }
    return QRectF(pictureGeometry());
}

void PinWindow::sendResizeHints() {
    if (!isVisible()) {
        return; // sent as it is presented
    }
    const QSize pixels = capture_.image.size();
    const qreal ratio = devicePixelRatioF();
    const QSize room(static_cast<int>(std::lround((margins_.left() + margins_.right()) * ratio)),
                     static_cast<int>(std::lround((margins_.top() + margins_.bottom()) * ratio)));
    const QSize shown = (QSizeF(size().shrunkBy(margins_)) * ratio).toSize();
    const SentHints hints{winId(), pinGeometry::minimumResize(pixels, shown, ratio), room};
    // The platform layer keeps them through Qt's rewrites; they are sent
    // again only when they change.
    if (hints != sentHints_ &&
        platform::setResizeHints(hints.window, pixels, hints.minimum, hints.room)) {
        sentHints_ = hints;
    }
}

QMenu* PinWindow::makeContextMenu() {
    auto* menu = new QMenu;
    const QPointer<PinWindow> self(this);
    const auto act = [self](void (PinWindow::*action)()) {
        return [self, action] {
            if (self) {
                (self->*action)();
            }
        };
    };
    //: Pinned screenshot menu item: copy the image
    QObject::connect(menu->addAction(tr("Copy")), &QAction::triggered, menu,
                     act(&PinWindow::copyImage));
    //: Pinned screenshot menu item: save the image
    QObject::connect(menu->addAction(tr("Save")), &QAction::triggered, menu,
                     act(&PinWindow::saveImage));
    //: Pinned screenshot menu item: open it in the editor
    QObject::connect(menu->addAction(tr("Annotate")), &QAction::triggered, menu,
                     act(&PinWindow::editImage));
    menu->addSeparator();

    //: Pinned screenshot submenu
    QMenu* opacity = menu->addMenu(tr("Opacity"));
    auto* choices = new QActionGroup(opacity);
    const QLocale locale;
    const int current = static_cast<int>(std::lround(opacity_ * 100));
    for (const int percent : kOpacities) {
        QAction* item = opacity->addAction(locale.toString(percent) + locale.percent());
        item->setCheckable(true);
        item->setChecked(percent == current);
        item->setData(percent);
        choices->addAction(item);
        QObject::connect(item, &QAction::triggered, menu, [self, percent] {
            if (self) {
                self->setOpacityPercent(percent);
            }
        });
    }
    // Without a compositing manager no window shows an opacity: the choices
    // stay in sight, disabled, and say why; they follow one that comes or
    // goes while the menu is open. A menu shows an item's text as the tooltip
    // of one without its own, so tooltips show only while there is a why.
    const auto offerOpacity = [self, opacity, choices] {
        const bool offered = self && self->offersOpacity();
        //: Tooltip of a pinned screenshot's disabled Opacity choices
        const QString why = tr("Opacity needs a compositing window manager, and none is running");
        choices->setEnabled(offered);
        opacity->setToolTipsVisible(!offered);
        for (QAction* item : choices->actions()) {
            item->setToolTip(offered ? QString() : why);
        }
    };
    offerOpacity();
    QObject::connect(surface_, &desktop::PanelSurface::cutChanged, opacity, offerOpacity);
    QObject::connect(menu->addAction(tr("Actual Size")), &QAction::triggered, menu,
                     act(&PinWindow::actualSize));
    menu->addSeparator();
    //: Pinned screenshot menu item: remove the pin
    QObject::connect(menu->addAction(tr("Close")), &QAction::triggered, menu,
                     act(&PinWindow::closePin));
    return menu;
}

void PinWindow::closePin() {
    if (manager_) {
        manager_->close(this);
    }
}

void PinWindow::copyImage() {
    app::copyImageToPasteboard(capture_.image, std::nullopt, capture_.scale);
}

void PinWindow::saveImage() {
    platform::assertMainThread();
    const app::ImageFormat format = app::SaveLocation::preferences().imageFormat();
    const std::optional<QByteArray> bytes =
        app::encodeImage(capture_.image, format, capture_.scale);
    const app::Result<QString> written =
        bytes ? app::SaveLocation::withFolder([&](const QString& folder) {
            return app::writeUniqueFile(*bytes, folder, capture_.date, format);
        })
              : app::Result<QString>(app::FileError::encodingFailed());
    if (!written && !app::SaveLocation::isUserCancellation(written.error())) {
        app::FilePanels::current().showError(this, written.error());
    }
}

void PinWindow::editImage() {
    if (!manager_) {
        return;
    }
    // The manager may drop us, and whoever opens the editor may run an event
    // loop meanwhile: keep what the editor needs first.
    const app::Capture capture = capture_;
    const QPointer<PinManager> manager = manager_;
    manager->close(this);
    if (manager && manager->onEdit) {
        manager->onEdit(capture);
    }
}

void PinWindow::setOpacityPercent(int percent) {
    opacity_ = percent / 100.0;
    setWindowOpacity(opacity_);
    tellOpacity();
}

void PinWindow::tellOpacity() {
    // Told before the window is first mapped and at every choice, 100 %
    // included: a compositing manager's rule for inactive windows (and a pin
    // is never the active one) gives way only to an opacity the window has.
    if (testAttribute(Qt::WA_WState_Created)) {
        platform::setWindowOpacityLevel(winId(), opacity_);
    }
}

void PinWindow::actualSize() {
    setFrame(pinGeometry::actualSize(
        zoomBasis(), pinGeometry::pointSize(capture_.image.size(), capture_.scale), aspect_));
}

void PinWindow::zoomBy(double factor) {
    setFrame(pinGeometry::zoomed(zoomBasis(), factor, aspect_));
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closePin();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close (a key of its own, a task list) closes the
    // pin as its button does; the manager then drops it.
    event->ignore();
    closePin();
}

} // namespace delivery

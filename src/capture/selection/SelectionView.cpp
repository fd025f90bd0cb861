/*
 * Each display gets one overlay window that shows the frozen picture of that display, if there is
 * one, and passes pointer and key events to the shared SelectionSession. The session is the only
 * place that holds state. In sync() the view pulls its own damage from the session and repaints
 * it, then updates the cursor, the crosshair light and magnifier timers, the window shimmer and
 * the magnifier's pixel reading. Pointer positions keep their fractional part: a filter on the
 * native window records the exact global position before the widget's rounded mouse events arrive.
 */
#include "capture/selection/SelectionView.h"

#include "capture/selection/SelectionGeometry.h"
#include "capture/selection/SelectionSession.h"
#include "desktop/ScreenGeometry.h"
#include "desktop/ShimmerView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace capture {

namespace {

// About 30 repaints a second while the crosshair light is animating; the integer division gives 33
// ms.
constexpr int lightTickMs = 1000 / 30;
constexpr int magnifierTickMs = 150;

// Rounds outwards to whole points, then adds one point on every side. For example, (10.2, 5.7, 3 ×
// 3) aligns to (10, 5, 4 × 4) and then becomes (9, 4, 6 × 6).
QRect damageRect(const QRectF& rect) {
    return rect.toAlignedRect().adjusted(-1, -1, 1, 1);
}

// A white camera with a dark outline, its hot spot in the middle.
QCursor makeCameraCursor() {
    // The body and the top bump are merged into a single outline. The lens is then cut out, which
    // leaves a ring, and the pupil is added back as a dot inside that ring.
    QPainterPath camera;
    camera.addRoundedRect(QRectF(4.5, 8.5, 17, 12), 3, 3);
    camera.addRoundedRect(QRectF(9.5, 5.5, 7, 4), 1.5, 1.5);
    camera = camera.simplified();
    QPainterPath lens;
    lens.addEllipse(QPointF(13, 14.5), 3.6, 3.6);
    camera = camera.subtracted(lens);
    QPainterPath pupil;
    pupil.addEllipse(QPointF(13, 14.5), 2, 2);
    camera.addPath(pupil);

    QPixmap pixmap(26, 26);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Four diagonal copies at 75% black (alpha 191) form the outline that shows around the white
    // fill painted over them.
    for (const QPointF offset : {QPointF(-1, -1), QPointF(-1, 1), QPointF(1, -1), QPointF(1, 1)}) {
        painter.fillPath(camera.translated(offset), QColor(0, 0, 0, qRound(0.75 * 255)));
    }
    painter.fillPath(camera, Qt::white);
    painter.end();
    return QCursor(pixmap, 13, 13);
}

const QCursor& cameraCursor() {
    // Built on first use and then shared by every overlay.
    static const QCursor cursor = makeCameraCursor();
    return cursor;
}

} // namespace

SelectionView::SelectionView(SelectionSession* session, int index,
                             const desktop::DisplaySnapshot& snapshot)
    : QWidget(nullptr,
              Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , session_(session)
    , index_(index)
    , snapshot_(snapshot)
    , shimmer_(new desktop::ShimmerView(this))
    , lightTimer_(new QTimer(this))
    , magnifierTimer_(new QTimer(this)) {
    // A frozen picture covers every pixel, so Qt does not need to clear first. With no picture the
    // window is translucent and the live display shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, !snapshot_.image.isNull());
    setAttribute(Qt::WA_TranslucentBackground, snapshot_.image.isNull());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (snapshot_.screen) {
        // The screen is set before the geometry so that the frame is placed on the right display.
        setScreen(snapshot_.screen);
    }
    setGeometry(snapshot_.frame.toRect());
    //: Name a screen reader gives the full-screen overlay in which the user picks what to capture
    setAccessibleName(tr("Capture selection"));
    // What the hint pill says, for those who cannot read it.
    if (session_) {
        setAccessibleDescription(session_->machine().options().hint);
    }
    lightTimer_->setInterval(lightTickMs);
    connect(lightTimer_, &QTimer::timeout, this, &SelectionView::lightTick);
    magnifierTimer_->setInterval(magnifierTickMs);
    connect(magnifierTimer_, &QTimer::timeout, this, &SelectionView::startPixelReading);
    // Called after session_ is set, because the cursor depends on the machine's mode.
    setModeCursor();
}

SelectionView::~SelectionView() = default;

void SelectionView::takeKeyboard() {
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

bool SelectionView::isLightRunning() const {
    return lightTimer_->isActive();
}

bool SelectionView::isMagnifierRunning() const {
    return magnifierTimer_->isActive();
}

void SelectionView::sync() {
    if (!session_) {
        return;
    }
    const SelectionMachine::Damage damage = session_->takeDamage(index_);
    // A whole-view damage repaints everything. Otherwise only the listed rectangles are repainted,
    // each widened by damageRect().
    if (damage.whole) {
        update();
    } else {
        for (const QRectF& rect : damage.rects) {
            update(damageRect(rect));
        }
    }
    setModeCursor();
    updateTimers();
    updateShimmer();
    startPixelReading();
}

void SelectionView::setModeCursor() {
    if (!session_) {
        return;
    }
    if (session_->machine().mode() == SelectionMode::area) {
        setCursor(Qt::CrossCursor);
    } else {
        setCursor(cameraCursor());
    }
}

void SelectionView::updateTimers() {
    const SelectionMachine& machine = session_->machine();
    const bool crosshair = machine.isCrosshairShown(index_);
    // The light's clock starts when the crosshair appears and is dropped when it hides. wasLit_ is
    // cleared so that a later start begins in the dark.
    if (crosshair && !lightStart_) {
        lightStart_.emplace();
        lightStart_->start();
        lightTimer_->start();
    } else if (!crosshair && lightStart_) {
        lightTimer_->stop();
        lightStart_.reset();
        wasLit_ = false;
    }
    if (machine.isMagnifierShown(index_)) {
        if (!magnifierTimer_->isActive()) {
            // The timer is not restarted when it is already active, so repeated syncs do not push
            // its next tick further away.
            magnifierTimer_->start();
        }
    } else {
        magnifierTimer_->stop();
    }
}

void SelectionView::lightTick() {
    if (!session_) {
        return;
    }
    const bool lit =
        lightStart_ && selection::lightCurve(lightStart_->elapsed() / 1000.0).intensity > 0;
    // Dark now and dark at the last tick means there is nothing to draw or erase. The first dark
    // tick still repaints, to clear the last lit frame.
    if (!lit && !wasLit_) {
        return;
    }
    const SelectionViewState& state = session_->machine().view(index_);
    if (state.pointer) {
        for (const QRectF& band :
             selection::crosshairRects(*state.pointer, state.bounds(), state.display.scale)) {
            update(damageRect(band));
        }
    }
    wasLit_ = lit;
}

QRectF SelectionView::magnifierDamage() const {
    if (!magnifyAt_) {
        return {};
    }
    // The magnifier's frame plus a 16-point margin, which covers the parts drawn around it.
    return selection::magnifierFrame(*magnifyAt_, session_->machine().view(index_).bounds().size())
        .adjusted(-16, -16, 16, 16);
}

void SelectionView::startPixelReading() {
    if (!session_ || !session_->machine().isMagnifierShown(index_)) {
        return;
    }
    const SelectionViewState& state = session_->machine().view(index_);
    // The picture is frozen: the same point reads the same pixels.
    if (magnifyAt_ == state.pointer && magnified_) {
        return;
    }
    // Taken before magnifyAt_ moves, so that the old magnifier area is repainted as well and its
    // image is erased.
    const QRectF before = magnifierDamage();
    magnifyAt_ = state.pointer;
    if (std::optional<Magnified> read = readMagnifierPixels(snapshot_.image, *state.pointer,
                                                            state.bounds(), state.display.scale)) {
        magnified_ = std::move(read);
        update(damageRect(before));
        update(damageRect(magnifierDamage()));
    }
}

void SelectionView::updateShimmer() {
    const SelectionMachine& machine = session_->machine();
    const std::optional<desktop::WindowInfo>& window = machine.hoveredWindow();
    // The shimmer runs only in window mode, while no picture is being taken, and only on displays
    // that the hovered window overlaps.
    if (machine.mode() == SelectionMode::window && !machine.isTakingPicture() && window) {
        const SelectionViewState& state = machine.view(index_);
        const QRectF r = machine.hoveredWindowIn(index_).value_or(QRectF());
        if (r.intersects(state.bounds())) {
            std::vector<QRectF> occluders = machine.occluders(index_);
            for (QRectF& occluder : occluders) {
                // Occluders are given relative to the window's corner. A window at (100, 200)
                // turns an occluder at (150, 220) into (50, 20).
                occluder.translate(-r.topLeft());
            }
            shimmer_->sweep(window->id, r, occluders);
            return;
        }
    }
    shimmer_->stop();
}

void SelectionView::stopAnimations() {
    lightTimer_->stop();
    lightStart_.reset();
    magnifierTimer_->stop();
    shimmer_->stop();
}

void SelectionView::paintEvent(QPaintEvent* event) {
    if (!session_) {
        return;
    }
    QPainter painter(this);
    // The paint state is rebuilt on every paint from the session's machine. The light's elapsed
    // time is given in seconds.
    SelectionPaintState state;
    state.machine = &session_->machine();
    state.view = index_;
    state.frozen = &snapshot_.image;
    state.magnified = magnified_ ? &*magnified_ : nullptr;
    if (lightStart_) {
        state.lightElapsed = lightStart_->elapsed() / 1000.0;
    }
    state.accent = palette().color(QPalette::Highlight);
    paintSelection(painter, state, QRectF(event->rect()));
}

void SelectionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window can be a new one after a hide; installing the filter again
    // on the same window does not add a second.
    if (QWindow* window = windowHandle()) {
        // A filter installed on the native window sees its mouse events before Qt passes them,
        // rounded, to this widget.
        window->installEventFilter(this);
    }
}

bool SelectionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonRelease)) {
        // Only the latest position is kept. exactGlobal() compares the next widget event against
        // it.
        windowPointer_ = static_cast<QMouseEvent*>(event)->globalPosition();
    }
    return QWidget::eventFilter(watched, event);
}

QPointF SelectionView::exactGlobal(const QMouseEvent* event) const {
    const QPointF given = event->globalPosition();
    // The window's own event, unless this one came another way (synthesised,
    // or the window's was missed): then it is more than half a point away.
    if (windowPointer_ && std::abs(windowPointer_->x() - given.x()) <= 0.5 &&
        std::abs(windowPointer_->y() - given.y()) <= 0.5) {
        return *windowPointer_;
    }
    return given;
}

QPointF SelectionView::exactLocal(const QMouseEvent* event) const {
    // The global fraction is carried over to the local position: local (20, 10) with that
    // correction becomes (19.5, 9.5).
    return event->position() + (exactGlobal(event) - event->globalPosition());
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!session_) {
        return;
    }
    // With the left button held, the pointer drags in overlay coordinates. Without it, it hovers
    // in global coordinates, because windows and displays are matched globally.
    if (event->buttons() & Qt::LeftButton) {
        session_->dragged(index_, exactLocal(event),
                          event->modifiers().testFlag(Qt::ShiftModifier));
    } else {
        session_->pointerMoved(exactGlobal(event));
    }
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
    if (!session_) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        session_->pressed(index_, exactLocal(event), exactGlobal(event));
    } else if (event->button() == Qt::RightButton) {
        // A right click cancels the whole selection.
        session_->cancel();
    }
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (session_ && event->button() == Qt::LeftButton) {
        session_->released(index_);
    }
}

void SelectionView::keyPressEvent(QKeyEvent* event) {
    // Every key is accepted so none reaches another widget. Auto-repeats are dropped, so a held
    // Space or Escape counts once.
    event->accept();
    if (!session_ || event->isAutoRepeat()) {
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        session_->keyPressed(SelectionMachine::Key::space);
        break;
    case Qt::Key_Escape:
        session_->keyPressed(SelectionMachine::Key::escape);
        break;
    default:
        break;
    }
}

void SelectionView::enterEvent(QEnterEvent*) {
    if (session_ && !session_->machine().isClosed()) {
        // The keyboard follows the pointer to the overlay under it, but not once the machine has
        // closed.
        takeKeyboard();
    }
}

void SelectionView::leaveEvent(QEvent*) {
    if (session_) {
        session_->pointerLeft(index_);
    }
}

} // namespace capture

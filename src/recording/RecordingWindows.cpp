/*
 * Builds and runs the on-screen windows of one recording session: the frame around the region, the
 * control panel holding the bar, the countdown circle and, when given, the overlays. present()
 * makes the frame and panel and wires the bar to the session model through links that hold only a
 * weak pointer, so that a model that is gone yields a default state and ignores clicks. Each model
 * signal the bar shows makes it refresh, and the refresh reads barState(), a snapshot of the
 * model. close() hides and schedules deletion of every window once; the destructor calls it, and
 * after it the calls that reach the overlays are skipped.
 */
#include "recording/RecordingWindows.h"

#include "recording/ControlPanelPlacement.h"
#include "recording/CountdownPlacement.h"
#include "recording/EvenDigits.h"
#include "recording/RecordingSessionModel.h"

#include "desktop/PanelSurface.h"
#include "desktop/RegionFrameWindow.h"
#include "platform/PermissionProbe.h"
#include "platform/WindowManagerHints.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace recording {

namespace {

// Kept out of the window manager's hands: a managed tool window, even one
// asking to stay on top, was stacked under an ordinary window shown before
// it; an unmanaged one stands above everything, on every desktop, and is
// never given the focus. Dragging moves it by hand.
constexpr Qt::WindowFlags kPanelFlags = Qt::Tool | Qt::FramelessWindowHint |
                                        Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                                        Qt::X11BypassWindowManagerHint;

// The recorded screen's work area, global; its whole frame when the screen is
// not known.
QRectF visibleFrame(const SessionWindowsSetup& setup) {
    // Panels are placed inside this rectangle, so they stay clear of panels and docks the desktop
    // reserves; a null screen pointer falls back to the display's whole frame.
    return setup.display.screen ? QRectF(setup.display.screen->availableGeometry())
                                : QRectF(setup.display.frame);
}

// Setup has no case of its own: it, and any value outside the listed kinds, reaches the return
// after the switch.
controlBar::Row rowOf(SessionPhase::Kind kind) {
    switch (kind) {
    case SessionPhase::Kind::countdown:
        return controlBar::Row::countdown;
    case SessionPhase::Kind::finishing:
        return controlBar::Row::finishing;
    case SessionPhase::Kind::recording:
        return controlBar::Row::recording;
    case SessionPhase::Kind::setup:
        break;
    }
    return controlBar::Row::setup;
}

} // namespace

// Reads only the model's getters into one value; the bar calls it through links.state on every
// refresh, so each refresh shows the model as it is at that moment.
controlBar::State barState(const RecordingSessionModel& model) {
    const SessionPhase phase = model.phase();
    controlBar::State state;
    state.row = rowOf(phase.kind);
    state.secondsLeft = phase.secondsLeft;
    state.status = phase.status;
    state.format = model.format();
    state.isPaused = model.isPaused();
    state.elapsed = model.elapsed();
    state.systemAudio = model.systemAudio();
    state.microphone = model.microphone();
    state.showCursor = model.showCursor();
    state.highlightClicks = model.highlightClicks();
    state.showKeystrokes = model.showKeystrokes();
    state.showCamera = model.showCamera();
    state.recordsWindowOnly = model.recordsWindowOnly();
    state.needsInputMonitoring = model.needsInputMonitoring();
    state.cameraDenied = model.cameraDenied();
    state.soundNote = model.soundNote();
    return state;
}

// --- control panel ---

ControlPanel::ControlPanel(ControlBar* bar) : QWidget(nullptr, kPanelFlags), bar_(bar) {
    // Showing the panel does not take activation from whatever window is in front.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel never becomes the active window, and Qt shows tooltips only
    // in that one otherwise: the icon buttons would never say what they do.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(tr("Recording"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel takes the bar's own size, so adjustSize() after a change of row or note resizes
    // it, and that resize leads to resizeEvent's recentring.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    bar_->setParent(this);
    layout->addWidget(bar_, 0, Qt::AlignTop | Qt::AlignHCenter);
    // Without blending, the panel is cut to the capsule and the notes that
    // show; it follows each change of row or note.
    surface_ =
        new desktop::PanelSurface(this, [this] { return bar_->outline().translated(bar_->pos()); });
    // The capsule's shadow lies in the room round it; the notes have none.
    surface_->drawsOwnShadow();
    // Order matters: resize first, then run the layout so the bar's position is current, then cut
    // the surface to the outline moved by that position; without activate() the mask would use the
    // bar's old place.
    connect(bar_, &ControlBar::outlineChanged, this, [this] {
        adjustSize();
        this->layout()->activate();
        surface_->reshape();
    });
    adjustSize();
}

void ControlPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The bar has its final place only now that the layout ran.
    layout()->activate();
    surface_->reshape();
    // The hint is set on the native window each time the panel is shown.
    platform::showOnAllDesktops(winId());
}

void ControlPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel fits each row, and a row of another width would move the bar
    // sideways from where it was placed under the region if the panel kept
    // its left edge: it keeps its middle instead, inside the screen.
    const QSize before = event->oldSize();
    // Nothing to do while hidden, on the first size (the old size is invalid), or when only the
    // height changed.
    if (!isVisible() || !before.isValid() || before.width() == width()) {
        return;
    }
    // Keeps the middle: at x 100, going from 400 to 300 wide gives 100 + 200 - 150 = 150, so the
    // middle stays at 250.
    int left = qRound(x() + before.width() / 2.0 - width() / 2.0);
    if (const QScreen* shown = screen()) {
        const QRect visible = shown->availableGeometry();
        // Clamped 8 pixels inside the work area; right() + 1 is its exclusive edge, so on a
        // 1920-wide area a 300-wide panel goes no further right than 1612.
        left = std::min(visible.right() + 1 - 8 - width(), std::max(visible.left() + 8, left));
    }
    move(left, y());
}

void ControlPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only the left button starts a drag; the offset keeps the point grabbed under the cursor,
        // since no window manager moves this window.
        dragOffset_ = event->globalPosition().toPoint() - pos();
    }
}

void ControlPanel::mouseMoveEvent(QMouseEvent* event) {
    // Moves only while a drag is held, that is, between a left press and any release.
    if (dragOffset_) {
        move(event->globalPosition().toPoint() - *dragOffset_);
    }
}

void ControlPanel::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends the drag.
    dragOffset_.reset();
}

// --- countdown ---

CountdownPanel::CountdownPanel(RecordingSessionModel* model)
    : QWidget(nullptr, kPanelFlags | Qt::WindowTransparentForInput), model_(model), roll_(this) {
    // The countdown also passes clicks through to what lies under it (WindowTransparentForInput in
    // its flags).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    auto* surface = new desktop::PanelSurface(this, [] {
        QPainterPath circlePath;
        // Centres a circle of diameter `circle` in the `side`-square window.
        const double inset = (side - circle) / 2.0;
        circlePath.addEllipse(QRectF(inset, inset, circle, circle));
        return circlePath;
    });
    // Only the circle shows: a compositing manager's shadow round the square
    // window would show as a box round it.
    surface->drawsOwnShadow();
    roll_.setStartValue(0.0);
    roll_.setEndValue(1.0);
    roll_.setDuration(int(transition.count()));
    roll_.setEasingCurve(QEasingCurve::OutCubic);
    // Each step of the roll repaints.
    connect(&roll_, &QVariantAnimation::valueChanged, this, qOverload<>(&CountdownPanel::update));
    // A panel made in the middle of a countdown shows its current number at once, with no roll.
    shown_ = number();
    if (model_) {
        connect(model_, &RecordingSessionModel::phaseChanged, this, &CountdownPanel::follow);
    }
}

// Runs on every phase change; other changes leave the number alone and must not restart the roll.
// From 3 to 2, leaving_ becomes 3 and shown_ 2; when the countdown ends shown_ becomes empty, so
// only the last number drops away.
void CountdownPanel::follow() {
    const std::optional<int> next = number();
    if (next == shown_) {
        return;
    }
    // The old number drops out below while the new one comes in from above.
    leaving_ = shown_;
    shown_ = next;
    // Stopping first makes a roll still running start over from 0 with the new pair.
    roll_.stop();
    roll_.start();
    update();
}

double CountdownPanel::progress() const {
    // 1 when no roll runs: the leaving number is then not drawn and the shown one is fully opaque
    // and in place.
    return roll_.state() == QAbstractAnimation::Running ? roll_.currentValue().toDouble() : 1.0;
}

std::optional<int> CountdownPanel::number() const {
    // Empty without a model or outside the countdown.
    if (model_ && model_->phase().is(SessionPhase::Kind::countdown)) {
        return model_->phase().secondsLeft;
    }
    return std::nullopt;
}

void CountdownPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = (side - circle) / 2.0;
    const QRectF disc(inset, inset, circle, circle);
    QColor material = palette().color(QPalette::Window);
    // Translucent only when windows blend; otherwise the surface cuts the window to the circle and
    // the disc is drawn opaque.
    if (desktop::windowsBlend()) {
        material.setAlphaF(0.85f);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(material);
    p.drawEllipse(disc);
    // A faint 1-pixel ring set half a pixel inside the disc, so the line lands on whole pixels
    // within it.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = p.font();
    font.setPixelSize(64);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    QPainterPath inside;
    inside.addEllipse(disc);
    // Clipped to the circle, so the moving digits vanish at its rim instead of at the square's
    // edge.
    p.setClipPath(inside);
    const double t = progress();
    // Each digit moves 0.45 of a line's height; halfway through (t 0.5) the old one is 0.225 of it
    // below centre at half opacity and the new one as far above.
    const double travel = 0.45 * QFontMetricsF(font).height();
    if (leaving_ && t < 1) {
        p.setOpacity(1 - t);
        // The old number slides down by t × travel while fading out.
        evenDigits::draw(p, disc.translated(0, t * travel), Qt::AlignHCenter,
                         QString::number(*leaving_));
    }
    if (shown_) {
        p.setOpacity(t);
        // The new number starts a full travel above and reaches the centre at t 1.
        evenDigits::draw(p, disc.translated(0, -(1 - t) * travel), Qt::AlignHCenter,
                         QString::number(*shown_));
    }
}

// --- the windows ---

RecordingWindows::RecordingWindows(QObject* parent) : QObject(parent) {}

// Without overlays, every call that would reach them is skipped.
RecordingWindows::RecordingWindows(std::unique_ptr<SessionOverlays> overlays, QObject* parent)
    : QObject(parent), overlays_(std::move(overlays)) {}

RecordingWindows::~RecordingWindows() {
    // Windows are hidden and scheduled for deletion together with this object; after an explicit
    // close() this does nothing.
    close();
}

QRectF RecordingWindows::globalRegion() const {
    // The region is relative to its display: on a display at (1920, 0), a region at (100, 50) is
    // at (2020, 50) on the desktop.
    return QRectF(setup_.region).translated(setup_.display.frame.topLeft());
}

void RecordingWindows::present(const SessionWindowsSetup& setup) {
    setup_ = setup;
    closed_ = false;
    frame_ = new desktop::RegionFrameWindow(setup_.display.frame, QRectF(setup_.region));

    RecordingSessionModel* model = setup_.model;
    // The links outlive nothing they cannot check: each tests this pointer, which Qt clears when
    // the model is destroyed.
    QPointer<RecordingSessionModel> weakModel(model);
    ControlBarLinks links;
    links.state = [weakModel] { return weakModel ? barState(*weakModel) : controlBar::State(); };
    links.setOption = [weakModel](controlBar::Option option, bool on) {
        if (!weakModel) {
            return;
        }
        switch (option) {
        case controlBar::Option::systemAudio:
            weakModel->setSystemAudio(on);
            break;
        case controlBar::Option::microphone:
            weakModel->setMicrophone(on);
            break;
        case controlBar::Option::showCursor:
            weakModel->setShowCursor(on);
            break;
        case controlBar::Option::highlightClicks:
            weakModel->setHighlightClicks(on);
            break;
        case controlBar::Option::showKeystrokes:
            weakModel->setShowKeystrokes(on);
            break;
        case controlBar::Option::showCamera:
            weakModel->setShowCamera(on);
            break;
        case controlBar::Option::none:
            break;
        }
    };
    links.setFormat = [weakModel](app::Recording::Format format) {
        if (weakModel) {
            weakModel->setFormat(format);
        }
    };
    links.hiddenApps = [weakModel] { return weakModel ? weakModel->hiddenApps() : QStringList(); };
    links.hideNotifications = [weakModel] { return weakModel && weakModel->hideNotifications(); };
    links.setApp = [weakModel](const QString& id, bool hide) {
        if (weakModel) {
            weakModel->setApp(id, hide);
        }
    };
    links.setHideNotifications = [weakModel](bool on) {
        if (weakModel) {
            weakModel->setHideNotifications(on);
        }
    };
    links.onRecord = setup_.actions.onRecord;
    links.onCancel = setup_.actions.onCancel;
    links.onPause = setup_.actions.onPause;
    links.onRestart = setup_.actions.onRestart;
    links.onStop = setup_.actions.onStop;

    // A button that opens the camera settings is offered only when a camera note has room and the
    // system can open those settings; otherwise the function stays empty.
    platform::PermissionProbe& probe = platform::PermissionProbe::system();
    std::function<void()> cameraSettings;
    if (setup_.reservesCameraNote && probe.canOpenSettings(platform::Permission::camera)) {
        cameraSettings = [] {
            platform::PermissionProbe::system().openSettings(platform::Permission::camera);
        };
    }
    auto* bar = new ControlBar(std::move(links), setup_.reservesInputMonitoringNote,
                               setup_.reservesCameraNote, std::move(cameraSettings));
    panel_ = new ControlPanel(bar);
    if (model) {
        // Each option or state the bar shows has its signal here; refresh() reads the whole
        // snapshot again, so one slot serves them all.
        for (auto signal :
             {&RecordingSessionModel::isPausedChanged,
              &RecordingSessionModel::needsInputMonitoringChanged,
              &RecordingSessionModel::cameraDeniedChanged,
              &RecordingSessionModel::recordsWindowOnlyChanged,
              &RecordingSessionModel::systemAudioChanged, &RecordingSessionModel::microphoneChanged,
              &RecordingSessionModel::showCursorChanged,
              &RecordingSessionModel::highlightClicksChanged,
              &RecordingSessionModel::showKeystrokesChanged,
              &RecordingSessionModel::showCameraChanged,
              &RecordingSessionModel::hideNotificationsChanged}) {
            connect(model, signal, bar, &ControlBar::refresh);
        }
        connect(model, &RecordingSessionModel::phaseChanged, bar, &ControlBar::refresh);
        connect(model, &RecordingSessionModel::elapsedChanged, bar, &ControlBar::refresh);
        connect(model, &RecordingSessionModel::formatChanged, bar, &ControlBar::refresh);
        connect(model, &RecordingSessionModel::hiddenAppsChanged, bar, &ControlBar::refresh);
        connect(model, &RecordingSessionModel::soundNoteChanged, bar, &ControlBar::refresh);
    }
    // Refreshed before sizing, so the panel is measured with the current row and notes before it
    // is placed.
    bar->refresh();
    panel_->adjustSize();

    const QPointF origin =
        controlPanelOrigin(QSizeF(panel_->size()), globalRegion(), visibleFrame(setup_));
    panel_->move(origin.toPoint());
    panel_->show();
    // The overlays come up after the panel is shown.
    if (overlays_) {
        overlays_->present(setup_);
    }
}

void RecordingWindows::showCountdown() {
    // No countdown after close(), and never a second one.
    if (closed_ || countdown_) {
        return;
    }
    countdown_ = new CountdownPanel(setup_.model);
    const QPointF origin = countdownPanelOrigin(QSizeF(CountdownPanel::side, CountdownPanel::side),
                                                globalRegion(), visibleFrame(setup_));
    countdown_->move(origin.toPoint());
    countdown_->show();
    // Over a short region the circle reaches down to the bar below it: the
    // bar stays on top, its seconds and its Cancel in sight.
    if (panel_) {
        panel_->raise();
    }
}

void RecordingWindows::hideCountdown() {
    if (countdown_) {
        countdown_->hide();
        // The pointer is cleared now, so a later showCountdown() can make a fresh panel while the
        // old one waits for deletion.
        countdown_->deleteLater();
        countdown_ = nullptr;
    }
}

void RecordingWindows::recordingStarted() {
    // After close() the frame pointer is null and its style is left alone.
    if (frame_) {
        frame_->setStyle(desktop::RegionFrameStyle::recording);
    }
    if (overlays_ && !closed_) {
        overlays_->recordingStarted();
    }
}

void RecordingWindows::regionMoved(const QRect& region) {
    // Stored so that later placements (the countdown's) use the moved region.
    setup_.region = region;
    if (frame_) {
        frame_->setRegion(QRectF(region));
    }
    if (overlays_ && !closed_) {
        overlays_->regionMoved(region);
    }
}

void RecordingWindows::cameraChanged(bool show) {
    if (overlays_ && !closed_) {
        overlays_->cameraChanged(show);
    }
}

void RecordingWindows::stopOverlays() {
    // No closed_ check: close() itself calls this to stop the overlays.
    if (overlays_) {
        overlays_->stop();
    }
}

QSet<std::uint32_t> RecordingWindows::recordedWindows() const {
    // An empty set when the session has no overlays.
    return overlays_ ? overlays_->windows() : QSet<std::uint32_t>();
}

void RecordingWindows::close() {
    // Runs once; the destructor's call after an explicit close() returns here.
    if (closed_) {
        return;
    }
    closed_ = true;
    stopOverlays();
    for (QWidget* window :
         {static_cast<QWidget*>(frame_.data()), static_cast<QWidget*>(panel_.data()),
          static_cast<QWidget*>(countdown_.data())}) {
        // A window whose pointer is already null is skipped.
        if (window) {
            window->hide();
            window->deleteLater();
        }
    }
    // Cleared so that later calls find no windows to change.
    frame_ = nullptr;
    panel_ = nullptr;
    countdown_ = nullptr;
}

} // namespace recording

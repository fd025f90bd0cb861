/*
 * Runs one selection from opening to outcome. It builds a SelectionMachine from the display
 * snapshots, shows one SelectionView per display and forwards each view's input to the machine.
 * Every Command the machine returns goes through run, which resyncs the views and then chooses,
 * cancels or does nothing. A choose either closes at once and reports the pick, or waits one
 * event-loop turn to cut the picture from the snapshots before closing. finish hands the outcome
 * to the completion once, queued, and clearing completion_ there turns later choose, cancel and
 * cursor calls into no-ops.
 */
#include "capture/selection/SelectionSession.h"

#include "capture/selection/SelectionView.h"
#include "desktop/PanelLeaves.h"
#include "desktop/ScreenGeometry.h"

#include "app/HotKeyCenter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <utility>

namespace capture {

namespace {

// One display per snapshot in the same order, so view i and snapshots_[i] refer to the same
// display.
std::vector<desktop::CaptureDisplay>
displaysOf(const std::vector<desktop::DisplaySnapshot>& snapshots) {
    std::vector<desktop::CaptureDisplay> displays;
    displays.reserve(snapshots.size());
    for (const desktop::DisplaySnapshot& snapshot : snapshots) {
        displays.push_back(snapshot.display());
    }
    return displays;
}

// Window refresh while window mode is on, so that windows that open, close or
// move are found.
constexpr int windowRefreshMs = 120;

// The longest wait, once a pick whose screen is read afterwards has taken the
// overlay down, for the windows beneath to paint over what it showed.
constexpr std::chrono::milliseconds screenReadRepaintLimit{500};

} // namespace

SelectionSession::SelectionSession(std::vector<desktop::DisplaySnapshot> snapshots,
                                   std::vector<desktop::WindowInfo> windows, Options options,
                                   Sources sources, app::HotKeyCenter& hotKeys, QObject* parent)
    : QObject(parent)
    , snapshots_(std::move(snapshots))
    , options_(std::move(options))
    , sources_(std::move(sources))
    , hotKeys_(hotKeys) {
    // The machine gets the same window source, so its refreshWindows rereads the list through it.
    machine_ = std::make_unique<SelectionMachine>(
        displaysOf(snapshots_), std::move(windows),
        SelectionMachine::Options{options_.mode, options_.showsMagnifier, options_.showsCrosshair,
                                  options_.hint},
        sources_.windows);
    // Created stopped; applyMode starts it only in window mode.
    windowRefresh_ = new QTimer(this);
    windowRefresh_->setInterval(windowRefreshMs);
    connect(windowRefresh_, &QTimer::timeout, this, &SelectionSession::refreshWindows);
}

SelectionSession::~SelectionSession() {
    // Dropped by its owner before the outcome: take the overlay down all the same.
    if (!overlays_.empty() || escape_) {
        close();
    }
}

QPoint SelectionSession::pointer() const {
    // A pointer source, when set, replaces the system cursor position.
    return sources_.pointer ? sources_.pointer() : QCursor::pos();
}

bool SelectionSession::isWindowRefreshRunning() const {
    return windowRefresh_->isActive();
}

void SelectionSession::begin(Completion completion) {
    completion_ = std::move(completion);
    // With no snapshots there is nothing to show; the failure still goes through finish, so it
    // reaches the completion queued.
    if (snapshots_.empty()) {
        finish(Outcome::failed(desktop::CaptureError::noDisplays));
        return;
    }
    const QPoint at = pointer();
    for (int i = 0; i < machine_->viewCount(); ++i) {
        // overlays_ holds QPointers, so a view deleted elsewhere reads as null and every loop over
        // it skips it.
        auto* view = new SelectionView(this, i, snapshots_[static_cast<std::size_t>(i)]);
        overlays_.emplace_back(view);
        view->show();
    }
    // The keyboard goes to the view whose display frame contains the pointer, or to the first view
    // if none does.
    int key = 0;
    for (int i = 0; i < machine_->viewCount(); ++i) {
        if (desktop::ScreenGeometry::frameContains(machine_->view(i).display.frame, at)) {
            key = i;
            break;
        }
    }
    overlays_[static_cast<std::size_t>(key)]->takeKeyboard();

    // The Escape hold may fire after the session is gone; the guarded pointer turns that into a
    // no-op.
    QPointer<SelectionSession> self(this);
    escape_ = hotKeys_.holdEscape([self] {
        if (self) {
            self->handleEscape();
        }
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &SelectionSession::screenRemoved);

    // The machine starts only once the views exist, since the syncViews right after it pushes its
    // first state to them.
    machine_->begin(at);
    syncViews();
    // Cursors are set again 50 and 350 ms after the views are shown.
    for (int delay : {50, 350}) {
        QTimer::singleShot(delay, this, &SelectionSession::refreshCursors);
    }
}

void SelectionSession::pointerMoved(QPointF global) {
    // Moves are dropped here once the picture is being taken; the other inputs are ignored by the
    // machine itself.
    if (machine_->isTakingPicture()) {
        return;
    }
    run(machine_->pointerMoved(global));
}

void SelectionSession::pointerLeft(int view) {
    run(machine_->pointerLeft(view));
}

void SelectionSession::pressed(int view, QPointF local, QPointF global) {
    run(machine_->pressed(view, local, global));
}

void SelectionSession::dragged(int view, QPointF local, bool shift) {
    run(machine_->dragged(view, local, shift));
}

void SelectionSession::released(int view) {
    run(machine_->released(view));
}

void SelectionSession::keyPressed(SelectionMachine::Key key) {
    run(machine_->keyPressed(key, pointer()));
}

void SelectionSession::cancel() {
    run(machine_->cancelRequested());
}

void SelectionSession::handleEscape() {
    cancel();
}

// Only a screen that one of the views stands on matters, and the machine's answer goes through run
// like any input.
void SelectionSession::screenRemoved(QScreen* screen) {
    for (int i = 0; i < machine_->viewCount(); ++i) {
        const desktop::CaptureDisplay& display = machine_->view(i).display;
        if (display.screen == screen) {
            run(machine_->displayRemoved(display.displayID));
            return;
        }
    }
}

void SelectionSession::refreshWindows() {
    machine_->refreshWindows(pointer());
    syncViews();
}

void SelectionSession::run(const SelectionMachine::Command& command) {
    // After close every command is dropped, so input that arrives while views await deletion
    // changes nothing.
    if (machine_->isClosed()) {
        return;
    }
    // Views are synced before acting, so the state behind the command is shown even when choose
    // then freezes input.
    syncViews();
    switch (command.kind) {
    case SelectionMachine::Command::Kind::none:
        break;
    case SelectionMachine::Command::Kind::choose:
        choose(*command.pick);
        break;
    case SelectionMachine::Command::Kind::cancel:
        // A cancel finishes only once: after finish has cleared completion_, another cancel does
        // nothing.
        if (completion_) {
            close();
            finish(Outcome::cancelled());
        }
        break;
    }
}

void SelectionSession::syncViews() {
    if (machine_->isClosed()) {
        return;
    }
    // The refresh timer is touched only when the mode actually changes.
    if (appliedMode_ != machine_->mode()) {
        appliedMode_ = machine_->mode();
        applyMode();
    }
    for (const QPointer<SelectionView>& view : overlays_) {
        if (view) {
            view->sync();
        }
    }
}

void SelectionSession::applyMode() {
    // The window list is refreshed only in window mode, and never while the picture is being
    // taken.
    if (machine_->mode() == Mode::window && !machine_->isTakingPicture()) {
        windowRefresh_->start();
    } else {
        windowRefresh_->stop();
    }
}

void SelectionSession::refreshCursors() {
    if (!completion_ || machine_->isTakingPicture()) {
        return;
    }
    for (const QPointer<SelectionView>& view : overlays_) {
        if (view) {
            view->setModeCursor();
        }
    }
}

void SelectionSession::choose(const Pick& pick) {
    // Guards against a second commit and against one after the session has finished.
    if (machine_->isTakingPicture() || !completion_) {
        return;
    }
    // From here on the machine ignores input and the window list stops changing, so the pick stays
    // as it was chosen.
    machine_->startTakingPicture();
    windowRefresh_->stop();
    for (const QPointer<SelectionView>& view : overlays_) {
        if (view) {
            view->stopAnimations();
        }
    }
    if (!options_.takesPictures) {
        // What the pick leads to reads the screen itself (a scrolling
        // capture's frames): where the overlay stood, the windows beneath
        // must have painted themselves again, or its first frame would show
        // the overlay's picture, the magnifier and all.
        QList<QWidget*> views;
        for (const QPointer<SelectionView>& view : overlays_) {
            if (view) {
                views.append(view.data());
            }
        }
        // screenReadRepaintLimit bounds how long this may wait before the outcome is reported.
        desktop::leaveBeforePicture(views, screenReadRepaintLimit);
        close();
        finish(Outcome::of(pick));
        return;
    }
    // After the event that committed has been handled; the overlay stays
    // frozen meanwhile and input is ignored.
    QTimer::singleShot(0, this, [this, pick] { takePicture(pick); });
}

void SelectionSession::takePicture(const Pick& pick) {
    std::variant<Picture, desktop::CaptureError> picture =
        takeSelectionPicture(pick, snapshots_, sources_.windowPicture);
    // Closed before finish on both paths, so the overlay is down before the completion runs.
    close();
    if (auto* taken = std::get_if<Picture>(&picture)) {
        finish(Outcome::of(pick, std::move(*taken)));
    } else {
        finish(Outcome::failed(std::get<desktop::CaptureError>(picture)));
    }
}

void SelectionSession::close() {
    windowRefresh_->stop();
    // The Escape hold is released only once; resetting escape_ makes a later close skip it.
    if (escape_) {
        hotKeys_.releaseEscape(*escape_);
        escape_.reset();
    }
    machine_->close();
    // Disconnected so that screens removed later no longer reach this session.
    disconnect(qApp, &QGuiApplication::screenRemoved, this, &SelectionSession::screenRemoved);
    for (const QPointer<SelectionView>& view : overlays_) {
        if (view) {
            view->stopAnimations();
            view->hide();
            // Not at once: the overlay may be inside one of its own event handlers.
            view->deleteLater();
        }
    }
    // An empty list also tells the destructor that the overlay is already down.
    overlays_.clear();
}

void SelectionSession::finish(Outcome outcome) {
    // Only the first outcome is delivered; the completion is moved out so later calls find it
    // empty.
    if (!completion_) {
        return;
    }
    Completion completion = std::exchange(completion_, nullptr);
    // Queued on the application object, so the completion runs after the current event, and it
    // still runs if the session is deleted meanwhile, since the lambda captures only the
    // completion and the outcome.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion), outcome = std::move(outcome)] { completion(outcome); },
        Qt::QueuedConnection);
}

} // namespace capture

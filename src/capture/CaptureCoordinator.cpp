/*
 * Turns capture actions into capture runs and allows one at a time. perform checks, in this order,
 * the recording or scrolling session an action may toggle or finish, a running self-timer, the
 * busy flag and the screen-capture permission. It then starts either a countdown or the capture
 * itself; start schedules runStep on the event loop, which takes the full-screen shot or opens a
 * selection whose outcome goes to the flow for its purpose. In this file isBusy_ is cleared only
 * by a failed step or a cancelled timer. Every failure ends in presentFailure, which builds the
 * alert's text.
 */
#include "capture/CaptureCoordinator.h"

#include "app/AlertPresenter.h"
#include "app/Bundle.h"
#include "app/Preferences.h"
#include "capture/CoordinatorTrace.h"
#include "capture/SelfTimerCountdown.h"
#include "capture/selection/SelectionOpening.h"
#include "desktop/EscapeKey.h"
#include "desktop/ScreenPermission.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace capture {

using app::CaptureAction;
using namespace std::chrono_literals;

namespace {

// The trace label is the action's raw value followed by fromMenu=true or fromMenu=false.
QString describe(CaptureAction action, bool fromMenu) {
    return app::rawValue(action) +
           (fromMenu ? QStringLiteral(" fromMenu=true") : QStringLiteral(" fromMenu=false"));
}

// finishing is returned after the switch so that every path gives a name.
QString phaseName(RecordingSessionControl::Phase phase) {
    switch (phase) {
    case RecordingSessionControl::Phase::setup:
        return QStringLiteral("setup");
    case RecordingSessionControl::Phase::countdown:
        return QStringLiteral("countdown");
    case RecordingSessionControl::Phase::recording:
        return QStringLiteral("recording");
    case RecordingSessionControl::Phase::finishing:
        break;
    }
    return QStringLiteral("finishing");
}

using platform::assertMainThread;

QString purposeName(CaptureCoordinator::Purpose purpose) {
    // The array is indexed by the enum's value, so these names must stay in the order of Purpose's
    // members.
    static const char* const names[] = {"screenshot", "scrolling", "text", "recording"};
    return QString::fromLatin1(names[static_cast<int>(purpose)]);
}

// What an action starts once it is past the gates: the full-screen shot, or
// a selection in a mode for a purpose.
struct Step {
    bool fullScreen = false;
    SelectionMode mode = SelectionMode::area;
    CaptureCoordinator::Purpose purpose = CaptureCoordinator::Purpose::screenshot;
};

// A copy action starts the same step as its saving counterpart; start sets the delivery that tells
// them apart. record, and any value the switch does not name, ends in a recording selection.
Step stepOf(CaptureAction action) {
    using Purpose = CaptureCoordinator::Purpose;
    switch (action) {
    case CaptureAction::fullscreen:
    case CaptureAction::fullscreenCopy:
        return {true, SelectionMode::area, Purpose::screenshot};
    case CaptureAction::area:
    case CaptureAction::areaCopy:
        return {false, SelectionMode::area, Purpose::screenshot};
    case CaptureAction::window:
    case CaptureAction::windowCopy:
        return {false, SelectionMode::window, Purpose::screenshot};
    case CaptureAction::scrolling:
        return {false, SelectionMode::area, Purpose::scrolling};
    case CaptureAction::text:
        return {false, SelectionMode::area, Purpose::text};
    case CaptureAction::record:
        break;
    }
    return {false, SelectionMode::area, Purpose::recording};
}

// The box deletes itself on close and is application-modal, but it is shown without exec, so the
// caller returns at once.
void showFailureAlert(const QString& message, const QString& detail) {
    auto* box = new QMessageBox(QMessageBox::Warning, app::Bundle::main().appDisplayName(), message,
                                QMessageBox::Ok);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    app::standAboveFloatingWindows(box);
    box->show();
    box->raise();
    box->activateWindow();
}

void showUnsavedAlert(const QString& message, const QString& detail,
                      std::function<void()> chooseFolder) {
    auto* box = new QMessageBox(QMessageBox::Warning, app::Bundle::main().appDisplayName(), message,
                                QMessageBox::NoButton);
    box->setInformativeText(detail);
    QPushButton* choose = nullptr;
    if (chooseFolder) {
        //: Button of the alert when a screenshot could not be saved: picks another save folder
        choose = box->addButton(CaptureCoordinator::tr("Choose Folder…"), QMessageBox::AcceptRole);
    }
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    // The first button answers Return and holds the focus; Escape is OK.
    box->setDefaultButton(choose != nullptr ? choose : ok);
    box->setEscapeButton(ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // The handler's context object is the box, so the handler goes away with the alert.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [choose, chooseFolder = std::move(chooseFolder)](QAbstractButton* clicked) {
                         // choose is null when no folder callback was given, so a click on OK
                         // never matches it.
                         if (clicked == choose && chooseFolder) {
                             // After the alert has gone: the chooser is a window of its own.
                             QMetaObject::invokeMethod(qApp, chooseFolder, Qt::QueuedConnection);
                         }
                     });
    app::keepDefaultButtonFocused(box);
    app::standAboveFloatingWindows(box);
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

CaptureCoordinator::Services CaptureCoordinator::defaultServices() {
    Services services;
    // The preference is 64-bit, and clamping it to the largest int keeps the narrowing from
    // wrapping: a stored 5000000000 becomes 2147483647. A negative value passes through unchanged,
    // and perform treats anything below 1 as no timer.
    services.captureTimer = [] {
        // A value set out of range stays as it is until the next start.
        const qint64 seconds = app::Preferences::shared().captureTimer();
        return static_cast<int>(std::min<qint64>(seconds, std::numeric_limits<int>::max()));
    };
    services.preflightScreenCapture = [] { return desktop::ScreenPermission::preflight(); };
    services.requestScreenCapture = [] { desktop::ScreenPermission::request(); };
    services.alert = showFailureAlert;
    services.unsavedAlert = showUnsavedAlert;
    services.openSelection = [](const SelectionRequest& request, SelectionCompletion completion) {
        return openCaptureSelection(request.mode, request.takesPictures, request.hint,
                                    std::move(completion));
    };
    // The constructor asserts that both of these pointers are set.
    services.scheduler = &desktop::mainScheduler();
    services.escapeKey = &desktop::globalEscapeKey();
    return services;
}

CaptureCoordinator::CaptureCoordinator(CaptureFlows flows, Services services, QObject* parent)
    : QObject(parent), flows_(std::move(flows)), services_(std::move(services)) {
    Q_ASSERT(services_.scheduler != nullptr && services_.escapeKey != nullptr &&
             services_.openSelection);
    Q_ASSERT(flows_.fullScreen && flows_.screenshot && flows_.scrolling && flows_.text &&
             flows_.recording);
}

// The timer's callback is unhooked and the selection is handed to deleteLater, so neither is
// destroyed inside its own call.
CaptureCoordinator::~CaptureCoordinator() {
    dropSelfTimer();
    letGoOfSelection();
}

QString CaptureCoordinator::selectionHint(Purpose purpose) {
    switch (purpose) {
    case Purpose::screenshot:
        break;
    case Purpose::scrolling:
        //: Instruction at the top of the screen while the user selects the area of a scrolling
        //: capture
        return tr("Select the area to scroll, then scroll it slowly");
    case Purpose::text:
        //: Instruction at the top of the screen while the user selects text to recognise
        return tr("Select the text to copy");
    case Purpose::recording:
        //: Instruction at the top of the screen while the user selects what to record
        return tr("Select the area to record. Space switches to windows; click the desktop for "
                  "the whole screen.");
    }
    return QString();
}

bool CaptureCoordinator::takesPictures(Purpose purpose) {
    return purpose == Purpose::screenshot || purpose == Purpose::text;
}

// Each action's index picks one bit of the mask; scrolling and record have no bit set, so they
// never wait for the countdown. The index must stay below 32 for the shift to be defined.
bool CaptureCoordinator::waitsForSelfTimer(CaptureAction action) {
    // area, window, fullscreen, text and the three copy actions.
    constexpr unsigned kMask = 0x1d7;
    return ((kMask >> app::index(action)) & 1U) != 0;
}

void CaptureCoordinator::perform(CaptureAction action, bool fromMenu) {
    assertMainThread();
    const QString what = describe(action, fromMenu);

    // While a recording session exists, record toggles it and starts no new capture. In setup it
    // starts the session, while recording it stops it, and in countdown or finishing the press is
    // ignored.
    if (action == CaptureAction::record && recording_) {
        const auto phase = recording_->phase();
        if (phase == RecordingSessionControl::Phase::setup) {
            traceCoordinator(what + QStringLiteral(" recording-start"));
            recording_->start();
        } else if (phase == RecordingSessionControl::Phase::recording) {
            traceCoordinator(what + QStringLiteral(" recording-stop"));
            recording_->stop();
        } else {
            traceCoordinator(what + QStringLiteral(" recording-ignored phase=") + phaseName(phase));
        }
        return;
    }

    // A second scrolling press finishes the session instead of starting another. setFinished marks
    // it at once, so later presses are ignored, while finish itself waits for the event loop.
    if (action == CaptureAction::scrolling && scrolling_) {
        if (scrolling_->isFinished()) {
            traceCoordinator(what + QStringLiteral(" scrolling-ignored"));
            return;
        }
        traceCoordinator(what + QStringLiteral(" scrolling-finish"));
        scrolling_->setFinished();
        // Through the weak pointer, the scheduled finish does nothing if the session is dropped
        // before it runs.
        const std::weak_ptr<ScrollingSessionControl> session = scrolling_;
        pendingScrollingFinish_ = services_.scheduler->after(0ms, [session] {
            if (const auto held = session.lock()) {
                held->finish();
            }
        });
        return;
    }

    // During a countdown, the same action cancels it and any other action is ignored; both cases
    // return before the busy check.
    if (selfTimer_) {
        if (selfTimer_->action() == action) {
            traceCoordinator(what + QStringLiteral(" self-timer-cancel"));
            selfTimer_->end(false);
        } else {
            traceCoordinator(what + QStringLiteral(" self-timer-ignored"));
        }
        return;
    }

    if (isBusy_) {
        traceCoordinator(what + QStringLiteral(" busy-ignored"));
        return;
    }

    // Without permission, the request and welcome hooks run, each only when it is set. Nothing
    // starts, and isBusy_ is left as it was.
    if (!services_.preflightScreenCapture()) {
        traceCoordinator(what + QStringLiteral(" permission-missing"));
        if (services_.requestScreenCapture) {
            services_.requestScreenCapture();
        }
        if (services_.showWelcome) {
            services_.showWelcome();
        }
        return;
    }

    // A missing timer service counts as zero seconds. With 3 seconds, area starts a three-second
    // countdown, while scrolling starts at once.
    const int seconds = services_.captureTimer ? services_.captureTimer() : 0;
    if (seconds >= 1 && waitsForSelfTimer(action)) {
        traceCoordinator(what + QStringLiteral(" self-timer-start seconds=") +
                         QString::number(seconds));
        startSelfTimer(seconds, action);
        return;
    }

    traceCoordinator(what + QStringLiteral(" start"));
    start(action, fromMenu);
}

void CaptureCoordinator::start(CaptureAction action, bool fromMenu) {
    // The coordinator is busy from here on. Copy actions are marked for clipboard-only delivery
    // before the step runs.
    isBusy_ = true;
    delivery_ = app::copiesOnly(action) ? Delivery::copyOnly : Delivery::standard;
    // Even without the menu's pause the step runs from the event loop, never
    // inside the caller's event handler.
    pendingStep_ =
        services_.scheduler->after(fromMenu ? menuDelay : 0ms, [this, action] { runStep(action); });
}

// A failure returned at once clears the busy flag and is shown; on success the flag stays set.
void CaptureCoordinator::runStep(CaptureAction action) {
    const QString what = app::rawValue(action);
    const Step step = stepOf(action);
    std::optional<CaptureFailure> failure;
    if (step.fullScreen) {
        traceCoordinator(what + QStringLiteral(" step full-screen"));
        failure = flows_.fullScreen->captureFullScreen(*this);
    } else {
        traceCoordinator(what + QStringLiteral(" step select ") +
                         (step.mode == SelectionMode::window ? QStringLiteral("window ")
                                                             : QStringLiteral("area ")) +
                         purposeName(step.purpose));
        failure = select(step.mode, step.purpose);
    }
    if (failure) {
        traceCoordinator(what + QStringLiteral(" step-failed"));
        isBusy_ = false;
        presentCaptureError(*failure);
    }
}

// The completion holds only a QPointer, so an outcome that arrives after the coordinator is gone
// is dropped. An error from openSelection goes back to runStep as a failure. On success, any
// earlier handle is released before the new one is stored, and then the flow is told the selection
// is open.
std::optional<CaptureFailure> CaptureCoordinator::select(SelectionMode mode, Purpose purpose) {
    // A flow that cannot run says so before the user picks anything.
    if (auto failure = flows_.of(purpose).unavailable()) {
        return failure;
    }
    const QPointer<CaptureCoordinator> self(this);
    auto opened = services_.openSelection({mode, takesPictures(purpose), selectionHint(purpose)},
                                          [self, purpose](const SelectionOutcome& outcome) {
                                              if (self) {
                                                  self->selectionEnded(outcome, purpose);
                                              }
                                          });
    if (const auto* error = std::get_if<desktop::CaptureError>(&opened)) {
        return CaptureFailure::of(*error);
    }
    letGoOfSelection();
    selection_ = std::move(std::get<SelectionHandle>(opened));
    flows_.of(purpose).selectionOpened();
    return std::nullopt;
}

// The handle is released before the flow sees the outcome, so no selection is held while the flow
// runs.
void CaptureCoordinator::selectionEnded(const SelectionOutcome& outcome, Purpose purpose) {
    letGoOfSelection();
    flows_.of(purpose).selectionEnded(*this, outcome);
}

void CaptureCoordinator::letGoOfSelection() {
    if (selection_) {
        // Never deleted from inside its own session's call.
        selection_.release()->deleteLater();
    }
}

// Any older countdown is dropped, with its callback cleared, before the new one takes its place.
// onEnd reaches the coordinator through a QPointer, so it does nothing once the coordinator is
// gone.
void CaptureCoordinator::startSelfTimer(int seconds, CaptureAction action) {
    isBusy_ = true;
    auto* countdown =
        new SelfTimerCountdown(seconds, action, *services_.scheduler, *services_.escapeKey, this);
    const QPointer<CaptureCoordinator> weak(this);
    countdown->onEnd = [weak, action](bool fired) {
        if (weak) {
            weak->runSelfTimerThenCapture(action, fired);
        }
    };
    dropSelfTimer();
    selfTimer_ = countdown;
    countdown->start();
}

// This runs from inside the countdown's own end, which is why dropSelfTimer defers the deletion. A
// fired timer goes through start with no menu delay.
void CaptureCoordinator::runSelfTimerThenCapture(CaptureAction action, bool fired) {
    dropSelfTimer();
    if (fired) {
        traceCoordinator(app::rawValue(action) + QStringLiteral(" self-timer-fired"));
        start(action, false);
    } else {
        traceCoordinator(app::rawValue(action) + QStringLiteral(" self-timer-cancelled"));
        isBusy_ = false;
    }
}

void CaptureCoordinator::dropSelfTimer() {
    if (selfTimer_) {
        // It may be the caller: its end hands over from inside its own code.
        selfTimer_->onEnd = nullptr;
        selfTimer_->deleteLater();
        selfTimer_ = nullptr;
    }
}

void CaptureCoordinator::presentCaptureError(const CaptureFailure& failure) {
    //: Title of the alert when a capture fails; the failure's own text follows
    presentFailure(tr("Vexlin Capture couldn’t take the screenshot"), failure);
}

// The order matters. A user cancellation shows nothing, and missing permission shows the welcome
// instead of an error. Next, an unsaved file gets its own message. Anything else gets the given
// title with the failure's description.
void CaptureCoordinator::presentFailure(const QString& title, const CaptureFailure& failure) {
    if (failure.isUserCancellation) {
        return;
    }
    if (!services_.preflightScreenCapture()) {
        if (services_.showWelcome) {
            services_.showWelcome();
        }
        return;
    }
    if (failure.unsaved) {
        const CaptureFailure::Unsaved& unsaved = *failure.unsaved;
        //: Title of the alert when a screenshot was taken but its file could not be written
        const QString message = tr("The screenshot was taken but couldn’t be saved");
        QString detail = failure.description;
        // The folder is put in front only when the reason does not already name it, so the path
        // appears once.
        if (!unsaved.folder.isEmpty() && !detail.contains(unsaved.folder)) {
            //: Begins the text of the alert when a screenshot could not be saved; %1 is the
            //: save folder's full path, the reason follows
            detail = tr("It was to be saved in the folder “%1”.").arg(unsaved.folder) +
                     QLatin1Char(' ') + detail;
        }
        if (unsaved.copied) {
            //: Ends the text of the alert when a screenshot could not be saved
            detail += QLatin1Char(' ') + tr("It is on the clipboard.");
        }
        if (unsaved.chooseAnotherFolder) {
            //: Ends the text of the alert when a screenshot could not be saved and another
            //: folder may take it
            detail += QLatin1Char(' ') + tr("Choose another folder to save it there.");
        }
        traceCoordinator(QStringLiteral("alert ") + message + QStringLiteral(" | ") + detail);
        // unsavedAlert receives the choose-folder callback, which is empty when no other folder
        // may take the file, and then no button appears. Without unsavedAlert, the plain alert
        // shows the same text.
        if (services_.unsavedAlert) {
            services_.unsavedAlert(message, detail, unsaved.chooseAnotherFolder);
        } else if (services_.alert) {
            services_.alert(message, detail);
        }
        return;
    }
    traceCoordinator(QStringLiteral("alert ") + title + QStringLiteral(" | ") +
                     failure.description);
    if (services_.alert) {
        services_.alert(title, failure.description);
    }
}

} // namespace capture

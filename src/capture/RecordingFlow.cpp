/*
 * Turns a recording selection into a running session, and the session's end into delivery.
 * selectionEnded checks the picked region and builds a Request, then asks makeSession for a
 * session, stores it in the coordinator and presents it. The session's completion calls
 * finishRecording, which detaches the session, clears the tray indicator and passes any recording
 * to deliverRecording; the settings then choose clipboard, save copy, editor or Quick Access. The
 * completion checks a weak handle to alive_ and a QPointer to the coordinator, while progress
 * checks only the coordinator.
 */
#include "capture/RecordingFlow.h"

#include "app/Preferences.h"
#include "capture/CaptureCoordinator.h"
#include "capture/CoordinatorTrace.h"
#include "capture/OutcomeRegion.h"
#include "desktop/ScreenGeometry.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace capture {

namespace {

// Formats a rect for the trace line: QRect(10, 20, 300, 200) gives "10,20 300x200".
QString describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace

// deliverRecording calls this through services.settings, so the switches are read when a recording
// is delivered.
RecordingDeliverySettings RecordingDeliverySettings::fromPreferences() {
    const app::Preferences& preferences = app::Preferences::shared();
    return {preferences.copyToClipboard(), preferences.saveToDisk(), preferences.openEditor(),
            preferences.showQuickAccess()};
}

CaptureFailure RecordingFlow::cannotRecord() {
    //: Failure alert text when the record action is used in a build that cannot record the screen
    return {QCoreApplication::translate("RecordingFlow",
                                        "Screen recording is not available in this version of "
                                        "Vexlin Capture yet. Nothing was recorded."),
            false};
}

// makeSession, openVideoEditor and showQuickAccess stay empty here. With no makeSession,
// unavailable() reports cannotRecord.
RecordingFlow::Services RecordingFlow::defaultServices() {
    Services services;
    services.recordWindowsAlone = [] { return app::Preferences::shared().recordWindowsAlone(); };
    services.settings = &RecordingDeliverySettings::fromPreferences;
    // Only the file's URL goes on the clipboard, not the movie's bytes. The clipboard takes
    // ownership of the QMimeData.
    services.copyFileReference = [](const QUrl& file) {
        auto* data = new QMimeData;
        data->setUrls({file});
        QGuiApplication::clipboard()->setMimeData(data);
    };
    // With these defaults a save request ends in this failure, which deliverRecording extends with
    // the movie's location.
    services.saveCopy = [](const app::Recording&) -> std::optional<CaptureFailure> {
        //: Failure alert text when a finished recording cannot be copied into the save folder in
        //: this build
        return CaptureFailure{
            QCoreApplication::translate("RecordingFlow",
                                        "Recordings can’t be saved into the screenshots folder "
                                        "in this version of Vexlin Capture yet."),
            false};
    };
    return services;
}

RecordingFlow::RecordingFlow(Services services) : services_(std::move(services)) {}

RecordingFlow::~RecordingFlow() = default;

std::optional<CaptureFailure> RecordingFlow::unavailable() const {
    if (!services_.makeSession) {
        return cannotRecord();
    }
    return std::nullopt;
}

void RecordingFlow::selectionEnded(CaptureCoordinator& coordinator,
                                   const SelectionOutcome& outcome) {
    // The session lives without the busy flag: screenshots go on working.
    coordinator.clearBusy();
    // A failed outcome gets the coordinator's alert and a cancelled one ends silently; only area,
    // window and display outcomes go on.
    switch (outcome.kind) {
    case SelectionOutcome::Kind::failed:
        coordinator.presentCaptureError(CaptureFailure::of(outcome));
        return;
    case SelectionOutcome::Kind::cancelled:
        return;
    case SelectionOutcome::Kind::area:
    case SelectionOutcome::Kind::window:
    case SelectionOutcome::Kind::display:
        break;
    }

    const std::optional<OutcomeRegion> target =
        regionOf(outcome, desktop::ScreenGeometry::captureDisplays());
    // A region under 16 points on either side is dropped. A window clipped to 12 points wide ends
    // here with only a trace line.
    if (!target || target->region.width() < minimumSide || target->region.height() < minimumSide) {
        traceCoordinator(QStringLiteral("recording region-dropped"));
        return;
    }
    // The factory is checked after the region, so a stray click stays silent even when recording
    // is unavailable.
    if (!services_.makeSession) {
        coordinator.presentCaptureError(cannotRecord());
        return;
    }

    Request request;
    request.display = target->display;
    // toAlignedRect rounds outward. (10.5, 20.2) sized 100×50 becomes (10, 20) sized 101×51, so no
    // picked pixel is lost.
    request.region = target->region.toAlignedRect();
    // A window ID is passed only for a window outcome when the setting is on; otherwise the
    // session records just the region.
    if (outcome.kind == SelectionOutcome::Kind::window && outcome.window &&
        services_.recordWindowsAlone && services_.recordWindowsAlone()) {
        request.windowID = outcome.window->id;
    }
    traceCoordinator(QStringLiteral("recording session region=") + describe(request.region) +
                     (request.windowID
                          ? QStringLiteral(" window=") + QString::number(*request.windowID)
                          : QString()));

    const std::weak_ptr<bool> alive = alive_;
    // Filled in once the session exists; its completion cannot come sooner
    // than its presentation.
    auto made = std::make_shared<std::weak_ptr<Session>>();
    // `this` is used only after the alive check, so a completion arriving after the flow is
    // destroyed does nothing. made->lock() may come back empty, and finishRecording accepts a null
    // session.
    Completion completion = [this, alive, owner = QPointer<CaptureCoordinator>(&coordinator),
                             made](const std::optional<app::Recording>& recording) {
        if (alive.expired() || !owner) {
            return;
        }
        finishRecording(*owner, made->lock(), recording);
    };
    // Progress touches only the coordinator, never the flow, so it needs no alive check.
    Progress progress = [owner = QPointer<CaptureCoordinator>(&coordinator)](
                            const std::optional<QString>& elapsed) {
        if (owner) {
            reportRecordingProgress(*owner, elapsed);
        }
    };
    std::shared_ptr<Session> session =
        services_.makeSession(request, std::move(completion), std::move(progress));
    // A factory that returns no session gets the same alert as having no factory.
    if (!session) {
        coordinator.presentCaptureError(cannotRecord());
        return;
    }
    *made = session;
    // The session is stored before present(), so the record action can already reach it during
    // setup.
    coordinator.setRecording(session);
    session->present();
}

void RecordingFlow::finishRecording(CaptureCoordinator& coordinator,
                                    std::shared_ptr<Session> session,
                                    const std::optional<app::Recording>& recording) {
    traceCoordinator(recording ? QStringLiteral("recording finished")
                               : QStringLiteral("recording ended without a recording"));
    // Only the coordinator's current session is cleared. A completion from an older session leaves
    // a newer one in place.
    if (session && coordinator.recording() == session.get()) {
        coordinator.setRecording(nullptr);
    }
    // The coordinator's reference is gone and made holds only a weak one, so this queued lambda
    // can be the last owner; it releases the session on the next pass of the event loop.
    if (session) {
        // The session may be the caller: it goes once its own call is over.
        QTimer::singleShot(0, QCoreApplication::instance(), [held = std::move(session)] {});
    }
    // The indicator is cleared whether or not a recording came back.
    if (coordinator.recordingIndicator) {
        coordinator.recordingIndicator(std::nullopt);
    }
    // No recording (cancelled or not kept) means nothing is delivered.
    if (recording) {
        deliverRecording(coordinator, *recording);
    }
}

void RecordingFlow::reportRecordingProgress(CaptureCoordinator& coordinator,
                                            const std::optional<QString>& elapsed) {
    if (coordinator.recordingIndicator) {
        coordinator.recordingIndicator(elapsed);
    }
}

void RecordingFlow::deliverRecording(CaptureCoordinator& coordinator,
                                     const app::Recording& recording) {
    // Without a settings service, the struct's defaults apply: copy on, save off, editor off,
    // Quick Access on.
    const RecordingDeliverySettings settings =
        services_.settings ? services_.settings() : RecordingDeliverySettings{};
    if (settings.copyToClipboard && services_.copyFileReference) {
        services_.copyFileReference(recording.url);
    }
    if (settings.saveToDisk && services_.saveCopy) {
        // The copy's failure text gains the movie's native path, so the alert says both what
        // failed and where the file stays.
        if (std::optional<CaptureFailure> failure = services_.saveCopy(recording)) {
            // The movie is made: say what failed and where it is.
            //: After why a recording could not be copied; the argument is where the movie is
            failure->description +=
                QLatin1Char(' ') +
                QCoreApplication::translate("RecordingFlow", "The movie is kept in “%1”.")
                    .arg(QDir::toNativeSeparators(recording.url.toLocalFile()));
            //: Title of the alert when a finished recording cannot be copied into the save folder
            coordinator.presentFailure(
                QCoreApplication::translate(
                    "RecordingFlow", "The recording couldn’t be copied into the save folder"),
                *failure);
        }
    }
    // The editor is used only for the video format. Video with openEditor on but no editor service
    // shows nothing, and Quick Access is skipped as well. Any other format falls through to Quick
    // Access.
    if (settings.openEditor && recording.format == app::Recording::Format::video) {
        if (services_.openVideoEditor) {
            services_.openVideoEditor(recording);
        }
    } else if (settings.showQuickAccess && services_.showQuickAccess) {
        services_.showQuickAccess(recording);
    }
}

} // namespace capture

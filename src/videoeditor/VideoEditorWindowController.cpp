/*
 * Opens, runs and closes video editor windows. Each open recording gets a controller, kept alive
 * by a shared list until its window closes; the controller creates the window, view and player,
 * holds the model, and receives the view's clicks through callbacks that check it still exists.
 * Copy, Save, Save As and Share all pass through runAction, which plans an export from the trim
 * and the model, then either hands the recording on as it is or runs the export on the thread
 * pool, and finish delivers the result on the main thread. A shared atomic abandoned flag tells
 * running exports to give up when the controller is destroyed, all editors close or the
 * application quits.
 */
#include "videoeditor/VideoEditorWindowController.h"

#include "app/AlertPresenter.h"
#include "app/AppPresence.h"
#include "app/MainMenu.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "delivery/SharePicker.h"
#include "desktop/PointerScreen.h"
#include "platform/MainThread.h"
#include "platform/MovieReader.h"
#include "recording/RecordingFiles.h"
#include "videoeditor/TrimBar.h"
#include "videoeditor/VideoEditorView.h"
#include "videoeditor/VideoEditorWindow.h"
#include "videoeditor/VideoPlayer.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QScreen>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

namespace videoeditor {

namespace {

// The strong references that keep every open editor alive; a controller leaves the list in
// windowWillClose or closeAll.
std::vector<std::shared_ptr<VideoEditorWindowController>>& editors() {
    static std::vector<std::shared_ptr<VideoEditorWindowController>> list;
    return list;
}

// The view's least content size, the same as firstContentRect's default.
constexpr QSize minimumContent{640, 420};

// Runs `work` on the thread pool and hands its result to `done` on the main
// thread. `done` (and what it holds) lives on the main thread only.
template <typename Result>
void onWorker(std::function<Result()> work, std::function<void(const Result&)> done) {
    // Parented to qApp, so the watcher outlives any window. Its finished signal arrives on the
    // thread that created it, the main thread for every caller here, and that is where done runs.
    auto* watcher = new QFutureWatcher<Result>(qApp);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, watcher,
                     [watcher, done = std::move(done)] {
                         // The result is ready once finished fires; the watcher is deleted later,
                         // as it is still emitting.
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace

// The outside services the controller calls. They are held in one static table and returned by
// reference, so a caller can replace single entries.
VideoEditorWindowController::Services& VideoEditorWindowController::services() {
    static Services current{
        .share = [](const QString& file,
                    QWidget* anchor) { delivery::SharePicker::show(file, anchor); },
        .saveAs =
            [](const app::Recording& recording, QWidget* window,
               std::function<void(std::optional<QString>)> done) {
                recording::saveAs(recording, window, done);
            },
        .recordingsFolder = [] { return recording::recordingsFolder(); },
        .preferences = []() -> app::Preferences& { return app::Preferences::shared(); },
    };
    return current;
}

// Only video recordings open an editor. The controller enters the list before its window shows, so
// something keeps it alive while the window is up.
void VideoEditorWindowController::open(const app::Recording& recording) {
    platform::assertMainThread();
    if (recording.format != app::Recording::Format::video) {
        return; // a GIF has no video editor
    }
    auto controller = std::make_shared<VideoEditorWindowController>(recording);
    editors().push_back(controller);
    app::appWindowDidOpen();
    controller->window_->show();
    app::bringWindowToFront(controller->window_);
}

void VideoEditorWindowController::openFile(const QString& path, const QDateTime& date,
                                           double scale) {
    platform::assertMainThread();
    app::Recording recording;
    recording.url = QUrl::fromLocalFile(path);
    recording.format = app::Recording::Format::video;
    // A scale of zero or less falls back to 1, and an invalid date to the current time.
    recording.scale = scale > 0 ? scale : 1;
    recording.date = date.isValid() ? date : QDateTime::currentDateTime();
    // The movie's length and a poster frame are read off the main thread. For an 8 s movie the
    // poster is taken at min(4, 0.1) = 0.1 s. If the reader cannot open the file, the recording
    // keeps duration 0 and no thumbnail, and open still makes an editor for it.
    onWorker<app::Recording>(
        [recording]() mutable {
            if (const std::unique_ptr<platform::MovieReader> reader =
                    platform::MovieReader::open(recording.url.toLocalFile())) {
                recording.duration = reader->duration().value_or(0);
                recording.thumbnail =
                    reader->frameAt(posterTime(recording.duration), QSize(1200, 1200));
            }
            return recording;
        },
        [](const app::Recording& described) { open(described); });
}

// Plain pointers for looking only: the list keeps the ownership, and a pointer lasts only as long
// as its entry.
std::vector<VideoEditorWindowController*> VideoEditorWindowController::openEditors() {
    std::vector<VideoEditorWindowController*> open;
    for (const auto& editor : editors()) {
        open.push_back(editor.get());
    }
    return open;
}

// The list is taken whole and cleared, and each window loses its owner before it is deleted, so
// nothing the window does while dying calls back into its controller. A copy or save still running
// keeps its controller through its own shared pointer, and the abandoned flag set here tells its
// export to stop.
void VideoEditorWindowController::closeAll() {
    platform::assertMainThread();
    std::vector<std::shared_ptr<VideoEditorWindowController>> open = std::move(editors());
    editors().clear();
    for (const std::shared_ptr<VideoEditorWindowController>& editor : open) {
        editor->abandoned_->store(true);
        // At once, not later: no event loop turns after this.
        if (VideoEditorWindow* window = editor->window_) {
            window->setOwner(nullptr);
            delete window;
        }
    }
}

VideoEditorWindowController::VideoEditorWindowController(app::Recording recording)
    : recording_(std::move(recording)) {
    // Created without a parent; the view takes it over.
    player_ = new VideoPlayer(recording_.url.toLocalFile());
    // Quit ends the program at once: an export still running is given up,
    // its file unwritten, rather than holding the ending process (and the
    // hot keys a new start needs) until it is done.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [abandoned = abandoned_] { abandoned->store(true); });

    window_ = new VideoEditorWindow;
    // The window forwards its menu commands and its close to this owner until the owner is
    // cleared.
    window_->setOwner(this);
    window_->setWindowTitle(app::recordingFileName(recording_));

    // Each callback holds a QPointer, so a click that comes after the controller is gone does
    // nothing.
    const QPointer<VideoEditorWindowController> weak(this);
    VideoEditorActions actions;
    actions.trim = [weak] {
        if (weak) {
            weak->trim();
        }
    };
    actions.copy = [weak] {
        if (weak) {
            weak->copy();
        }
    };
    actions.save = [weak] {
        if (weak) {
            weak->save();
        }
    };
    actions.share = [weak](QWidget* anchor) {
        if (weak) {
            weak->share(anchor);
        }
    };
    view_ = new VideoEditorView(model_, player_, std::move(actions), window_);
    view_->setMinimumSize(minimumContent);
    // Room for the longest length text, worked out from the recording's stored duration: a 75 s
    // recording reserves "1:15 (trimmed)".
    view_->reserveLengthRoom(longestTrimmedText(recording_.duration));
    window_->layout()->addWidget(view_);
    app::MainMenu::installIn(window_);

    // The first size: from the thumbnail, on the screen under the pointer,
    // and wide enough for the bar's controls, so that the window is centred
    // as it stands and does not grow to one side once shown.
    QRectF visible(0, 0, 1280, 800);
    // Without any screen, the 1280 × 800 rectangle at the origin is used.
    if (QScreen* screen = desktop::screenUnderPointerOrFirst()) {
        visible = screen->availableGeometry();
    }
    // Makes the layout compute its hints before the window shows, so the least size counts the
    // bar's controls and the reserved length text.
    window_->layout()->activate();
    // The larger of the set least size and the hint in each direction: 640 × 420 with a hint of
    // 700 × 300 gives 700 × 420.
    const QSize least = view_->minimumSize().expandedTo(view_->minimumSizeHint());
    const QRect content =
        firstContentRect(visible, recording_.thumbnail, recording_.scale, QSizeF(least))
            .toAlignedRect();
    // The menu bar sits above the content inside the window, so the window grows by its height and
    // moves up by it, and the content stays where firstContentRect centred it.
    const int menuHeight =
        window_->layout()->menuBar() ? window_->layout()->menuBar()->sizeHint().height() : 0;
    window_->resize(content.width(), content.height() + menuHeight);
    window_->move(content.x(), content.y() - menuHeight);

    TrimBar* trimBar = view_->trimBar();
    trimBar->timeline()->setMovie(recording_.url.toLocalFile());
    // Dragging a handle seeks the player, so the picture at that time shows.
    connect(trimBar->timeline(), &TrimTimeline::handleMoved, this,
            [this](double seconds) { player_->seek(seconds); });
    // A confirmed trim stores both ends, limits playback to them and rewrites the length text.
    connect(trimBar, &TrimBar::trimmed, this, [this](double start, double end) {
        platform::assertMainThread();
        trimStart_ = start;
        trimEnd_ = end;
        view_->showTrimming(false);
        player_->setPlayableRange(start, end);
        updateDurationText();
    });
    connect(trimBar, &TrimBar::cancelled, this, [this] {
        platform::assertMainThread();
        // The range stays as it was before trimming began.
        view_->showTrimming(false);
        // Before the player knows its length the range is not finite, and playback is left as it
        // is.
        const TrimRange range = trimmedRange();
        if (range.isFinite()) {
            player_->setPlayableRange(range.start, range.end());
        }
        updateDurationText();
    });

    // A missing duration means the movie cannot be read. A length of 0 or less enables no
    // trimming. The length text waits for the audio check, which also writes it, so whichever of
    // the two finishes last writes it with the known length.
    connect(player_, &VideoPlayer::opened, this, [this](std::optional<double> duration) {
        if (!duration) {
            movieUnreadable();
            return;
        }
        if (*duration > 0) {
            knownDuration_ = duration;
            model_.setCanTrim(true);
            if (audioChecked_) {
                updateDurationText();
            }
        }
    });

    // The audio check, off the main thread.
    const QString path = recording_.url.toLocalFile();
    // A file that cannot be opened counts as having no audio.
    onWorker<bool>(
        [path] {
            const std::unique_ptr<platform::MovieReader> reader = platform::MovieReader::open(path);
            return reader && reader->hasAudio();
        },
        [weak](const bool& hasAudio) {
            if (!weak) {
                return;
            }
            weak->audioChecked_ = true;
            weak->model_.setHasAudio(hasAudio);
            weak->updateDurationText();
        });
}

// Tells any export still running to stop, clears the window's owner so it forwards nothing more,
// and deletes the window at a later event-loop turn.
VideoEditorWindowController::~VideoEditorWindowController() {
    abandoned_->store(true);
    if (window_) {
        window_->setOwner(nullptr);
        window_->deleteLater();
    }
}

app::Preferences& VideoEditorWindowController::preferences() const {
    return services().preferences();
}

// The start falls back to 0, and the end to the trimmed end, then the player's length, then NaN,
// which leaves the range not finite. With no trim and a known length of 12.4 s the range is {0,
// 12.4}; a trim from 2 to 9 gives {2, 7}.
TrimRange VideoEditorWindowController::trimmedRange() const {
    const double start = trimStart_.value_or(0);
    double end = std::numeric_limits<double>::quiet_NaN();
    if (trimEnd_) {
        end = *trimEnd_;
    } else if (knownDuration_) {
        end = *knownDuration_;
    }
    return TrimRange{start, end - start};
}

// A missing file does not count as damaged; the action that needs the file reports it later. An
// existing file that the player cannot read marks the editor damaged, and each later action then
// shows this alert instead of running.
void VideoEditorWindowController::movieUnreadable() {
    platform::assertMainThread();
    const QString file = recording_.url.toLocalFile();
    if (!QFileInfo(file).isFile()) {
        // A recording that went away says so when an action needs it.
        return;
    }
    damaged_ = true;
    showError(damagedText());
}

QString VideoEditorWindowController::damagedText() {
    //: Alert when the video editor opens a recording whose movie cannot be played
    return tr("The recording is damaged or incomplete, so it cannot be played or exported.");
}

void VideoEditorWindowController::updateDurationText() {
    // The text compares the range with the recording's stored duration, not with the length the
    // player reported.
    model_.setTrimmedText(trimmedText(trimmedRange(), recording_.duration));
}

void VideoEditorWindowController::trim() {
    platform::assertMainThread();
    // Refuses until the player knows a length, and while an action runs.
    if (!knownDuration_ || !model_.canTrim() || busy_) {
        return; // the player cannot trim yet
    }
    player_->pause();
    const TrimRange range = trimmedRange();
    // The handles show any picture of the recording while they move.
    player_->setPlayableRange(0, *knownDuration_);
    TrimBar* bar = view_->trimBar();
    // The timeline spans the whole length, with its handles at the current range: 0 to the full
    // length when nothing was trimmed yet.
    bar->timeline()->setRange(*knownDuration_, range.start, range.end());
    view_->showTrimming(true);
    bar->timeline()->setFocus();
}

void VideoEditorWindowController::copy() {
    runAction(Action::copy, nullptr);
}

void VideoEditorWindowController::save() {
    runAction(Action::save, nullptr);
}

void VideoEditorWindowController::saveAs() {
    runAction(Action::saveAs, nullptr);
}

void VideoEditorWindowController::share(QWidget* anchor) {
    runAction(Action::share, anchor);
}

void VideoEditorWindowController::runAction(Action action, QPointer<QWidget> anchor) {
    platform::assertMainThread();
    // Busy from this moment on, before any export is even planned: a second
    // action in quick succession finds the editor busy and does nothing.
    if (busy_ || model_.busyMessage()) {
        return;
    }
    if (damaged_) {
        // Nothing is handed on as if it were a recording: no copy of a
        // broken file, no export that could only fail.
        showError(damagedText());
        return;
    }
    // busy_ is set at once, but the busy message only for a real export, so handing on the
    // recording as it is shows no busy text.
    busy_ = true;
    app::Preferences& settings = preferences();
    // The plan is made from the range at this moment; a later trim does not change an export
    // already running.
    const ExportPlan plan =
        planExport(trimmedRange(), recording_, model_.format(), model_.removeAudio(),
                   int(settings.gifFPS()), int(settings.gifMaxWidth()));
    if (plan.kind == ExportPlan::Kind::source) {
        // Nothing to make: no busy text. A recording whose file went away
        // has nothing to hand on either.
        const QString file = recording_.url.toLocalFile();
        if (!QFileInfo(file).isFile()) {
            // A missing file goes through finish as an error, so endAction still clears busy_.
            finish(action, exportFailure(app::FileError::noSuchFile(file).description()), anchor);
            return;
        }
        finish(action, recording_, anchor);
        return;
    }
    model_.setBusyMessage(plan.kind == ExportPlan::Kind::gif
                              //: Shown in the video editor while a GIF is made
                              ? tr("Creating GIF…")
                              //: Shown in the video editor while a video is exported
                              : tr("Exporting…"));
    // The worker gets its own copies of the recording, the folder and the flag, and nothing of the
    // controller's main-thread state.
    const app::Recording source = recording_;
    const QString folder = services().recordingsFolder();
    const std::shared_ptr<std::atomic<bool>> abandoned = abandoned_;
    std::function<ExportResult()> work = [plan, source, folder, abandoned] {
        return runExport(plan, source, folder, abandoned.get());
    };
    if (action == Action::copy || action == Action::save) {
        // These finish even when the window closed meanwhile.
        std::shared_ptr<VideoEditorWindowController> self = shared_from_this();
        onWorker<ExportResult>(std::move(work), [self, action, anchor](const ExportResult& result) {
            self->finish(action, result, anchor);
        });
    } else {
        // Save As and Share need the controller's window and services, so their result is dropped
        // once the controller is gone.
        const QPointer<VideoEditorWindowController> weak(this);
        onWorker<ExportResult>(std::move(work), [weak, action, anchor](const ExportResult& result) {
            if (weak) {
                weak->finish(action, result, anchor);
            }
        });
    }
}

void VideoEditorWindowController::endAction() {
    // Each branch of finish calls this exactly once, so no action leaves the editor busy.
    busy_ = false;
    model_.setBusyMessage(std::nullopt);
    Q_EMIT actionEnded();
}

void VideoEditorWindowController::showError(const QString& message) {
    // Alerts are shown only on an open window.
    if (!window_ || closed_) {
        return; // the window is gone: nothing to show it on
    }
    app::Alert alert;
    alert.message = message;
    alert.critical = true;
    app::AlertPresenter::current().show(alert, window_);
}

void VideoEditorWindowController::closeIfWanted() {
    // Closing follows the preference. close() runs closeEvent at once, which calls windowWillClose
    // and sets closed_, so callers can read closed_ straight afterwards.
    if (preferences().closeEditorAfterExport() && window_ && !closed_) {
        window_->close();
    }
}

void VideoEditorWindowController::finish(Action action, const ExportResult& result,
                                         QPointer<QWidget> anchor) {
    platform::assertMainThread();
    // A writer error ends the action and shows its message.
    if (const auto* error = std::get_if<recording::WriterError>(&result)) {
        endAction();
        showError(error->description());
        return;
    }
    const app::Recording& made = std::get<app::Recording>(result);
    const QString file = made.url.toLocalFile();
    switch (action) {
    case Action::copy: {
        // The clipboard gets the file's URL, not its bytes, and takes ownership of the MIME data.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file)});
        QGuiApplication::clipboard()->setMimeData(data);
        // Closes first: if the window closed, closed_ is now set and no confirmation is shown on a
        // view that is going away.
        closeIfWanted();
        endAction();
        if (!closed_) {
            //: Confirmation after copying, in Quick Access and the editor
            view_->showConfirmation(tr("Copied"));
        }
        return;
    }
    case Action::save: {
        const app::Result<QString> saved = app::SaveLocation::withFolder(
            [&made](const QString& folder) { return recording::saveCopy(made, folder); });
        // A cancellation by the user ends the action quietly; any other failure shows its message.
        if (!saved) {
            const bool cancelled = app::SaveLocation::isUserCancellation(saved.error());
            endAction();
            if (!cancelled) {
                showError(saved.error().description());
            }
            return;
        }
        closeIfWanted();
        endAction();
        if (!closed_) {
            //: Confirmation after saving, in Quick Access and the editor
            view_->showConfirmation(tr("Saved"));
        }
        return;
    }
    case Action::saveAs: {
        // The action ends before the dialog, so the editor is not busy while the dialog is open;
        // the window closes afterwards only when a path was chosen and the preference asks for it.
        endAction();
        const QPointer<VideoEditorWindowController> weak(this);
        services().saveAs(made, window_, [weak](std::optional<QString> saved) {
            if (weak) {
                weak->closeAfterExportIfNeeded(saved);
            }
        });
        return;
    }
    case Action::share: {
        endAction();
        // The share picker receives the file that recording::shareCopy returns for the made
        // recording and the recordings folder, anchored at the widget the click came from.
        services().share(recording::shareCopy(made, services().recordingsFolder()), anchor);
        return;
    }
    }
}

void VideoEditorWindowController::closeAfterExportIfNeeded(const std::optional<QString>& saved) {
    if (saved) {
        closeIfWanted();
    }
}

void VideoEditorWindowController::windowWillClose() {
    platform::assertMainThread();
    // Runs only once per controller; a second close returns here.
    if (closed_) {
        return;
    }
    closed_ = true;
    player_->pause();
    std::vector<std::shared_ptr<VideoEditorWindowController>>& list = editors();
    std::shared_ptr<VideoEditorWindowController> kept;
    // Every entry for this controller is erased, and the last one is moved into kept.
    for (auto it = list.begin(); it != list.end();) {
        if (it->get() == this) {
            kept = std::move(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    app::appWindowDidClose();
    // Let go of one event-loop turn later: the window is still inside its
    // close event now.
    if (kept) {
        QMetaObject::invokeMethod(
            qApp, [kept = std::move(kept)]() mutable { kept.reset(); }, Qt::QueuedConnection);
    }
}

// A top-level window with a bare vertical layout; the controller adds the view and the main menu
// to it.
VideoEditorWindow::VideoEditorWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("videoEditorWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Menu commands are allowed, whatever the slot, only while the window has an owner.
bool VideoEditorWindow::validateCommand(const QByteArray& slotSignature) const {
    Q_UNUSED(slotSignature);
    return owner_ != nullptr;
}

void VideoEditorWindow::saveDocument() {
    if (owner_) {
        owner_->save();
    }
}

void VideoEditorWindow::saveDocumentAs() {
    if (owner_) {
        owner_->saveAs();
    }
}

void VideoEditorWindow::copy() {
    if (owner_) {
        owner_->copy();
    }
}

// The close is always accepted; the owner hears of it first.
void VideoEditorWindow::closeEvent(QCloseEvent* event) {
    if (owner_) {
        owner_->windowWillClose();
    }
    event->accept();
}

} // namespace videoeditor

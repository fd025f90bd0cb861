/*
 * Controls one editor window. It builds the window, the toolbar groups, the content view and the
 * recent strip, and it holds the model with the document and the file that are shown. Every open
 * editor is kept in a static list: open() adds a controller and windowWillClose removes it;
 * frontmost() and openContent() choose among the list. Files come in through ContentLoader, and a
 * ticket makes sure only the newest answer is applied. Before a document with unsaved changes is
 * replaced or closed, askBeforeLosingChanges asks the user. When the window is destroyed, the
 * controller deletes itself.
 */
#include "editor/EditorWindowController.h"

#include "annotation/CustomColors.h"
#include "annotation/EditorDocument.h"
#include "app/AlertPresenter.h"
#include "app/AppPresence.h"
#include "app/Bundle.h"
#include "app/FileError.h"
#include "app/FilePanels.h"
#include "app/MainMenu.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "app/WindowFit.h"
#include "delivery/RecentCaptures.h"
#include "delivery/RecentCapturesStrip.h"
#include "desktop/PointerScreen.h"
#include "editor/ContentLoader.h"
#include "editor/EditorServices.h"
#include "editor/EditorWindow.h"
#include "editor/canvas/CanvasView.h"
#include "editor/views/ConfirmationBadge.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// Controllers in the order they were opened. frontmost() falls back to the first one, and
// openContent() reuses the first empty one.
std::vector<EditorWindowController*>& editors() {
    static std::vector<EditorWindowController*> list;
    return list;
}

EditorServices& services() {
    return EditorServices::current();
}

void call(const std::function<void()>& f) {
    if (f) {
        f();
    }
}

void beep() {
    call(services().beep);
}

// When the services leave recentLibrary null, the program's shared recent-captures listing is
// used.
delivery::RecentLibrary& recentLibrary() {
    delivery::RecentLibrary* library = services().recentLibrary;
    return library ? *library : delivery::RecentCaptures::shared();
}

bool showsRecent() {
    return app::SaveLocation::preferences().editorShowsRecent();
}

// Deletes the document once every widget that showed it is gone: they keep
// a reference to it until then.
void releaseAfter(std::unique_ptr<annotation::EditorDocument> document,
                  const QList<QPointer<QWidget>>& widgets) {
    // A null document needs no release.
    if (!document) {
        return;
    }
    annotation::EditorDocument* released = document.release();
    // A count of the widgets still alive that is shared by all their destroyed handlers. The
    // handler that brings it to zero schedules the document's deletion. Using the document as the
    // connection's context drops the handler if the document is already gone.
    auto remaining = std::make_shared<int>(0);
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget) {
            ++*remaining;
            QObject::connect(widget, &QObject::destroyed, released, [released, remaining] {
                if (--*remaining == 0) {
                    released->deleteLater();
                }
            });
            widget->deleteLater();
        }
    }
    // With no live widget (as with the empty lists passed in this file), the document is deleted
    // on the next turn of the event loop, not at once.
    if (*remaining == 0) {
        released->deleteLater();
    }
}

} // namespace

// ---- building ------------------------------------------------------------

QRectF EditorWindowController::initialFrame(QSizeF contentSize, const QRectF& visibleFrame,
                                            bool withRecentStrip) {
    // The recent strip adds 97 points. The chrome, everything above and below the picture, is 156
    // points plus the strip. The empty editor is 860 by 520 points plus the strip, and 56 points
    // go beside the picture.
    const double strip = withRecentStrip ? 97 : 0;
    const double chrome = strip + 156;
    double width = 860;
    double height = strip + 520;
    const double w = contentSize.width();
    const double h = contentSize.height();
    // Without content (a zero or empty size), the window keeps the empty editor's size.
    if (w > 0 && h > 0) {
        // The picture is never enlarged, and the window never smaller than
        // the empty editor.
        const double k = std::min({1.0, (0.82 * visibleFrame.width() - 56) / w,
                                   (0.85 * visibleFrame.height() - chrome) / h});
        width = std::max(860.0, k * w + 56);
        height = std::max(chrome + k * h, strip + 520);
    }
    const QPointF centre = visibleFrame.center();
    // The frame is centred on the visible area.
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

EditorWindowController::EditorWindowController(std::optional<EditorContent> content) {
    platform::assertMainThread();
    QSizeF contentSize;
    if (content) {
        // The scale is pixels per point, and a non-positive scale counts as 1. A 2880×1800 image
        // at scale 2 measures 1440×900 points.
        const double scale = content->capture.scale > 0 ? content->capture.scale : 1;
        contentSize =
            QSizeF(content->capture.image.width() / scale, content->capture.image.height() / scale);
        model_.setDocument(
            std::make_unique<annotation::EditorDocument>(content->capture, content->state));
        model_.setFile(content->file);
    }

    QScreen* screen = desktop::screenUnderPointerOrFirst();
    // With no screen at all, a 1440×875 area is assumed.
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1440, 875);
    const QRectF frame = initialFrame(contentSize, visible, showsRecent());

    window_ = new EditorWindow(*this);
    // Closing the window destroys it, and the destroyed handler below then deletes this
    // controller.
    window_->setAttribute(Qt::WA_DeleteOnClose);
    // "[*]" is where Qt shows the modified mark once setWindowModified(true) is called.
    window_->setWindowTitle(app::Bundle::main().appDisplayName() + QStringLiteral("[*]"));
    window_->setMinimumSize(760, 460);
    app::MainMenu::installIn(window_);

    // The export has to exist before makeActions and buildContent, because both hand out calls
    // into export_.
    export_ = std::make_unique<EditorExport>(*this, model_.badge());
    actions_ = makeActions();
    buildContent();

    // The frame is the content's; the menu bar and the toolbar come on top
    // of it, as a title bar does. On a screen too small for it (a small
    // display at a large scale) the window, its frame included, is cut to
    // the screen and kept on it, so that its title bar can still be reached.
    int bars = window_->toolBar()->sizeHint().height();
    if (QMenuBar* menu = window_->findChild<QMenuBar*>()) {
        bars += menu->sizeHint().height();
    }
    // Example: a frame of 1180.8×718.4 with 70 points of bars becomes 1181×788. That is cut to the
    // room on the screen and then raised to at least 760×460. Because expandedTo comes last, the
    // minimum size wins over the screen's room.
    const QSize size =
        QSize(int(std::lround(frame.width())), int(std::lround(frame.height())) + bars)
            .boundedTo(app::roomOnScreen(window_, screen))
            .expandedTo(window_->minimumSize());
    window_->resize(size);
    // The window is centred on the frame, but its top-left corner never goes above or to the left
    // of the visible area's.
    window_->move(
        std::max(int(std::lround(frame.center().x() - size.width() / 2.0)), int(visible.left())),
        std::max(int(std::lround(frame.center().y() - size.height() / 2.0)), int(visible.top())));

    // This runs however the window goes. windowWillClose runs at most once, and the controller is
    // deleted later, outside the signal.
    connect(window_, &QObject::destroyed, this, [this] {
        if (!closed_) {
            windowWillClose();
        }
        deleteLater();
    });

    // Paired with editorClosed in windowWillClose.
    call(services().editorOpened);
    call(services().refreshRecent);
    // Connects the document's signals, and sets the first modified mark and menu state.
    watchDocument();
}

EditorWindowController::~EditorWindowController() {
    platform::assertMainThread();
    if (!closed_) {
        windowWillClose();
    }
    if (window_) {
        // Cut off first, so the destroyed handler cannot call windowWillClose or deleteLater on a
        // controller that is already being destroyed.
        window_->disconnect(this);
        // The window's widgets show the model's document: they go first.
        delete window_.data();
    }
    // Keeps the model from signalling the views as its document is taken away during destruction.
    model_.blockSignals(true);
    // The document handed back is deleted on a later turn of the event loop.
    releaseAfter(model_.setDocument(nullptr), {});
}

const std::vector<EditorWindowController*>& EditorWindowController::openEditors() {
    return editors();
}

QMainWindow* EditorWindowController::window() const {
    return window_;
}

// Acts only when the canvas belongs to this window and the keyboard focus is somewhere inside the
// canvas.
void EditorWindowController::finishTextEditing() {
    // An open text field only loses the keyboard; its text is in the
    // document already. The keyboard elsewhere stays: Copy or Save pressed
    // with Space keeps it on the button, from where Tab goes on.
    if (canvas_ && canvas_->window() == window_ &&
        canvas_->isAncestorOf(QApplication::focusWidget())) {
        canvas_->setFocus(Qt::OtherFocusReason);
    }
}

EditorActions EditorWindowController::makeActions() {
    // The actions can outlive the controller. Through the QPointer they do nothing once it is
    // gone, and dragItem then returns empty data instead of null.
    const QPointer<EditorWindowController> self(this);
    const auto on = [self](auto action) {
        return [self, action] {
            if (self) {
                action(*self->export_);
            }
        };
    };
    EditorActions actions;
    actions.copy = on([](EditorExport& e) { e.copy(); });
    actions.save = on([](EditorExport& e) { e.save(); });
    actions.saveAs = on([](EditorExport& e) { e.saveAs(); });
    actions.pin = on([](EditorExport& e) { e.pin(); });
    actions.share = [self](QWidget* anchor) {
        if (self) {
            self->export_->share(anchor);
        }
    };
    actions.dragItem = [self]() -> std::unique_ptr<QMimeData> {
        return self ? self->export_->dragData() : std::make_unique<QMimeData>();
    };
    actions.openRecent = [self](const app::RecentFile& file) {
        if (self) {
            self->openRecent(file);
        }
    };
    return actions;
}

CanvasView* EditorWindowController::makeCanvas(annotation::EditorDocument& document) {
    auto* canvas = new CanvasView(document);
    const QPointer<EditorWindowController> self(this);
    canvas->setOnCopyImage([self] {
        if (self) {
            self->export_->copy();
        }
    });
    // Remembered so that showDocument and finishTextEditing can reach the canvas of the current
    // document.
    canvas_ = canvas;
    return canvas;
}

void EditorWindowController::buildContent() {
    app::Preferences& preferences = app::SaveLocation::preferences();
    // The toolbar's groups: the tools in the middle, undo, redo and the
    // panel toggles at the end.
    tools_ = new ToolStripView;
    window_->toolsGroup()->layout()->addWidget(tools_);
    trailing_ = new ToolbarTrailingView(preferences);
    window_->trailingGroup()->layout()->addWidget(trailing_);

    // The view asks makeCanvas for a canvas for each document it is given.
    auto* view = new EditorContentView(
        preferences, annotation::CustomColors::shared(),
        [this](annotation::EditorDocument& document) { return makeCanvas(document); }, window_);
    content_ = view;
    window_->setCentralWidget(view);
    view->setBackdropColor(CanvasView::backdropColor(view->palette().color(QPalette::Window)));

    const QPointer<EditorWindowController> self(this);
    connect(view, &EditorContentView::copyRequested, this, [this] { export_->copy(); });
    connect(view, &EditorContentView::saveRequested, this, [this] { export_->save(); });
    connect(view, &EditorContentView::pinRequested, this, [this] { export_->pin(); });
    connect(view, &EditorContentView::shareRequested, this,
            [this](QWidget* anchor) { export_->share(anchor); });
    // The view takes ownership of the raw QMimeData. It gets null once the controller is gone.
    view->setDragItemProvider(
        [self]() -> QMimeData* { return self ? self->export_->dragData().release() : nullptr; });
    // After the click is over: the panel's choice may replace this content.
    connect(view, &EditorContentView::openImageRequested, this,
            &EditorWindowController::chooseImageToAnnotate, Qt::QueuedConnection);

    // The badge the export shows, over the canvas.
    model_.badge().setAnnouncer(view->confirmationBadge());
    // Mirrors the model's confirmation onto the view: it shows the id and text, or clears the
    // badge when there is none.
    connect(&model_, &EditorWindowModel::confirmationChanged, view, [this] {
        if (const std::optional<EditorConfirmation>& shown = model_.confirmation()) {
            content_->showConfirmation(shown->id, shown->text);
        } else {
            content_->clearConfirmation();
        }
    });

    // The recent captures under the canvas; whether their place shows
    // follows what the listing knows, the ring the file shown here. A chosen
    // file opens after the click is over, as it may replace this content.
    delivery::RecentLibrary& recent = recentLibrary();
    // Run once now and again on each change to the listing's files or access. It tells the view
    // whether there is anything to list and whether the folder can be read.
    const auto libraryState = [view, &recent] {
        view->setRecentLibraryState(!recent.files().empty(), recent.isAccessible());
    };
    connect(&recent, &delivery::RecentLibrary::filesChanged, view, libraryState);
    connect(&recent, &delivery::RecentLibrary::isAccessibleChanged, view, libraryState);
    libraryState();
    auto* strip =
        new delivery::RecentCapturesStrip(recent, shownPath(), [self](const app::RecentFile& file) {
            if (!self) {
                return;
            }
            // self is checked again inside the queued call, because the controller may go between
            // the click and the call.
            QMetaObject::invokeMethod(
                self.data(),
                [self, file] {
                    if (self) {
                        self->openRecent(file);
                    }
                },
                Qt::QueuedConnection);
        });
    view->setRecentStrip(strip);
    // The strip's ring follows the file the model shows.
    connect(&model_, &EditorWindowModel::fileChanged, strip,
            [this, strip] { strip->setCurrentPath(shownPath()); });

    // Hands the current document (null for an empty editor) to the views that have just been
    // built.
    showDocument();
}

// ---- content ---------------------------------------------------------------

std::optional<QString> EditorWindowController::shownPath() const {
    // A capture that has no file gives none, and the strip then marks nothing.
    if (const std::optional<EditorFile>& file = model_.file()) {
        return file->path;
    }
    return std::nullopt;
}

void EditorWindowController::showDocument() {
    annotation::EditorDocument* document = model_.document();
    // Views that have not been built yet are skipped.
    if (tools_) {
        tools_->setDocument(document);
    }
    if (trailing_) {
        trailing_->setDocument(document);
    }
    if (content_) {
        content_->setDocument(document);
    }
    // The tool letters and the arrow keys work at once (from the window's
    // next activation when it is not the active one).
    if (canvas_) {
        canvas_->setFocus(Qt::OtherFocusReason);
    }
}

void EditorWindowController::setDocument(std::unique_ptr<annotation::EditorDocument> document) {
    // Cleared first, so that showDocument focuses a canvas only if makeCanvas has set a new one
    // for the new document.
    canvas_ = nullptr;
    std::unique_ptr<annotation::EditorDocument> old = model_.setDocument(std::move(document));
    // The views let go of the old document before it goes, with its history.
    showDocument();
    releaseAfter(std::move(old), {});
    // Connects the new document, and refreshes the modified mark and the Edit menu for it.
    watchDocument();
}

void EditorWindowController::load(EditorContent content) {
    platform::assertMainThread();
    // A confirmed close belonged to the old document; changes to the new one count as unsaved
    // again.
    closingConfirmed_ = false;
    setDocument(std::make_unique<annotation::EditorDocument>(std::move(content.capture),
                                                             std::move(content.state)));
    model_.setFile(content.file);
}

void EditorWindowController::loadFile(const QString& path) {
    platform::assertMainThread();
    // The document shown now, and what it holds: the user may go on
    // working on it while the file comes in.
    const quint64 ticket = ++loadTicket_;
    // The QPointer turns null if the shown document is deleted while the file is being read.
    const QPointer<annotation::EditorDocument> shown(model_.document());
    std::optional<annotation::EditorState> shownState;
    if (shown) {
        shownState = shown->state();
    }
    // With this controller as the context, the answer is dropped once the controller is gone. A
    // stale answer is dropped too: the ticket no longer matches when a later load has started, the
    // model's document differs when other content came in, and hadDocument catches a shown
    // document that was deleted while the model's is also null.
    ContentLoader::load(path, *services().store, this,
                        [this, ticket, shown, hadDocument = shown != nullptr,
                         shownState = std::move(shownState)](std::optional<EditorContent> content) {
                            // A later choice, or content put here meanwhile, wins.
                            if (ticket != loadTicket_ || shown != model_.document() ||
                                hadDocument != (shown != nullptr)) {
                                return;
                            }
                            // A file that cannot be opened beeps, and the content shown stays.
                            if (!content) {
                                beep();
                                return;
                            }
                            if (shown && shown->state() != *shownState) {
                                // Changed while the file was read: asked again, so that
                                // nothing done meanwhile goes unasked.
                                auto pending = std::make_shared<EditorContent>(std::move(*content));
                                const QPointer<EditorWindowController> self(this);
                                confirmDiscard([self, ticket, pending] {
                                    // The ticket is checked again, since another file may have
                                    // been chosen while the question was open.
                                    if (self && ticket == self->loadTicket_) {
                                        self->load(std::move(*pending));
                                    }
                                });
                                return;
                            }
                            load(std::move(*content));
                        });
}

void EditorWindowController::openRecent(const app::RecentFile& file) {
    platform::assertMainThread();
    switch (file.kind) {
    case app::RecentFile::Kind::image: {
        const auto& shown = model_.file();
        // Compares absolute paths, so a relative and an absolute spelling of the same file count
        // as one.
        if (model_.document() != nullptr && shown &&
            QFileInfo(shown->path).absoluteFilePath() == QFileInfo(file.path).absoluteFilePath()) {
            return; // already open here
        }
        const QPointer<EditorWindowController> self(this);
        const QString path = file.path;
        // When there are no unsaved changes, the load starts at once, inside this call.
        confirmDiscard([self, path] {
            if (self) {
                self->loadFile(path);
            }
        });
        return;
    }
    case app::RecentFile::Kind::video:
        if (services().openVideo) {
            // The video opens at this window's device pixel ratio, or at 2 when there is no
            // window.
            const double scale = window_ ? window_->devicePixelRatioF() : 2;
            services().openVideo(file, scale);
        } else {
            beep();
        }
        return;
    case app::RecentFile::Kind::gif: {
        // Where no program shows GIFs the user learns why nothing opened.
        const QPointer<EditorWindowController> self(this);
        const QString path = file.path;
        // Shows the error panel only when nothing opened and the controller still exists.
        const auto opened = [self, path](bool done) {
            if (!done && self) {
                app::FilePanels::current().showError(self->window_,
                                                     app::FileError::cannotOpenFile(path));
            }
        };
        if (services().openWithDefaultApp) {
            services().openWithDefaultApp(path, opened);
        } else {
            // Without the service, the GIF counts as not opened and the error is shown.
            opened(false);
        }
        return;
    }
    }
}

// ---- opening ---------------------------------------------------------------

EditorWindowController* EditorWindowController::open(std::optional<EditorContent> content) {
    platform::assertMainThread();
    auto* controller = new EditorWindowController(std::move(content));
    editors().push_back(controller);
    // counted_ marks that appWindowDidOpen was called, so that windowWillClose calls
    // appWindowDidClose exactly once to match it.
    controller->counted_ = true;
    app::appWindowDidOpen();
    controller->showAndActivate();
    return controller;
}

void EditorWindowController::openContent(EditorContent content) {
    platform::assertMainThread();
    // An empty editor takes it; one that shows anything is never reused.
    for (EditorWindowController* controller : editors()) {
        // The first controller in the list that has no document takes the content. An editor that
        // shows anything is never reused.
        if (controller->model().document() == nullptr) {
            controller->load(std::move(content));
            controller->showAndActivate();
            return;
        }
    }
    open(std::move(content));
}

void EditorWindowController::open(const QString& imagePath) {
    platform::assertMainThread();
    // There is no context, so the answer arrives even if no editor exists by then.
    ContentLoader::load(imagePath, *services().store, nullptr,
                        [](std::optional<EditorContent> content) {
                            if (!content) {
                                beep();
                                return;
                            }
                            openContent(std::move(*content));
                        });
}

void EditorWindowController::chooseImageToAnnotate() {
    platform::assertMainThread();
    if (const std::optional<QString> path = app::FilePanels::current().chooseImageToAnnotate()) {
        open(*path);
    }
}

void EditorWindowController::openLatest() {
    platform::assertMainThread();
    // An editor opened while the folder was listed, or the file read, is
    // the one to show.
    const auto showOrOpen = [](std::optional<EditorContent> content) {
        if (EditorWindowController* front = frontmost()) {
            front->showAndActivate();
            return;
        }
        open(std::move(content));
    };
    const auto whenListed = [showOrOpen](std::optional<QString> newest) {
        // When there is no newest image, or an editor already exists, no file is read.
        if (!newest || frontmost() != nullptr) {
            showOrOpen(std::nullopt);
            return;
        }
        // A file that fails to load gives none, so an empty editor opens, without a beep.
        ContentLoader::load(*newest, *services().store, nullptr, showOrOpen);
    };
    if (services().newestCapture) {
        services().newestCapture(whenListed);
    } else {
        // Without the service, it behaves as if the save folder were empty.
        whenListed(std::nullopt);
    }
}

EditorWindowController* EditorWindowController::frontmost() {
    platform::assertMainThread();
    const auto& list = editors();
    if (list.empty()) {
        return nullptr;
    }
    const std::vector<WId> order =
        services().windowOrder ? services().windowOrder() : std::vector<WId>{};
    // A controller's position is the index of its window in the order. A hidden window, a missing
    // window, or a window not found in the order all get order.size(), which puts them behind
    // every window that was found.
    const auto position = [&order](const EditorWindowController* controller) {
        if (!controller->window_ || !controller->window_->isVisible()) {
            return order.size();
        }
        const WId id = controller->window_->winId();
        return std::size_t(std::find(order.begin(), order.end(), id) - order.begin());
    };
    EditorWindowController* candidate = list.front();
    std::size_t best = position(candidate);
    for (EditorWindowController* controller : list) {
        const std::size_t at = position(controller);
        // The comparison is strict, so ties go to the earlier controller. With an empty order,
        // every controller ties and the first opened is returned.
        if (at < best) {
            candidate = controller;
            best = at;
        }
    }
    return candidate;
}

void EditorWindowController::showAndActivate() {
    platform::assertMainThread();
    if (!window_) {
        return;
    }
    // A minimised window is restored with showNormal; show() alone does not restore it.
    if (window_->isMinimized()) {
        window_->showNormal();
    } else {
        window_->show();
    }
    app::bringWindowToFront(window_);
}

// ---- unsaved changes and closing -------------------------------------------

bool EditorWindowController::hasUnsavedChanges() const {
    const annotation::EditorDocument* document = model_.document();
    // Once a close has been confirmed, the document no longer counts as unsaved, so the modified
    // mark clears and the question is not asked again.
    return !closingConfirmed_ && document != nullptr && document->hasUnsavedChanges();
}

void EditorWindowController::watchDocument() {
    if (annotation::EditorDocument* document = model_.document()) {
        // A text field opening over a blank text, or closing, changes what
        // counts as unsaved.
        for (auto signal : {&annotation::EditorDocument::stateChanged,
                            &annotation::EditorDocument::exportedStateChanged,
                            &annotation::EditorDocument::undoStackChanged,
                            &annotation::EditorDocument::editingTextIDChanged}) {
            // Every signal recomputes the modified mark from hasUnsavedChanges.
            connect(document, signal, this, &EditorWindowController::updateEdited);
        }
        // What the Edit menu offers follows the document too.
        for (auto signal : {&annotation::EditorDocument::undoStackChanged,
                            &annotation::EditorDocument::redoStackChanged,
                            &annotation::EditorDocument::selectedIDChanged,
                            &annotation::EditorDocument::editingTextIDChanged}) {
            connect(document, signal, this, &EditorWindowController::validateMenuSoon);
        }
    }
    updateEdited();
    validateMenuSoon();
}

void EditorWindowController::updateEdited() {
    if (window_) {
        window_->setWindowModified(hasUnsavedChanges());
    }
}

// Collapses a burst of signals into one validate on the next turn of the event loop.
// validatePending_ stays true until that call runs.
void EditorWindowController::validateMenuSoon() {
    if (validatePending_) {
        return;
    }
    validatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            validatePending_ = false;
            if (app::MainMenu* menu = app::MainMenu::shared()) {
                menu->validate();
            }
        },
        Qt::QueuedConnection);
}

void EditorWindowController::askBeforeLosingChanges(std::function<void()> proceed) {
    platform::assertMainThread();
    // With no window there is nowhere to ask, so the action goes ahead.
    if (!hasUnsavedChanges() || !window_) {
        proceed();
        return;
    }
    if (question_) {
        // One question at a time; the one asked already stands.
        question_->raise();
        question_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(window_);
    box->setObjectName(QStringLiteral("closeQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(app::Bundle::main().appDisplayName());
    //: Question before an edited capture is closed or replaced
    box->setText(tr("Close without saving?"));
    box->setInformativeText(tr("Your annotations have not been copied or saved."));
    //: Alert button: save the image, then close the editor
    QPushButton* save = box->addButton(tr("&Save"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    //: Alert button: close the editor and lose the annotations
    QPushButton* discard = box->addButton(tr("&Don’t Save"), QMessageBox::DestructiveRole);
    box->setDefaultButton(save);
    box->setEscapeButton(cancel);
    app::keepDefaultButtonFocused(box);
    // Window-modal: the question blocks only this editor window, not the others.
    box->setWindowModality(Qt::WindowModal);
    // Cancel or Escape falls through both branches, so proceed is dropped and nothing changes.
    connect(box, &QMessageBox::finished, this,
            [this, box, save, discard, proceed = std::move(proceed)] {
                QAbstractButton* answer = box->clickedButton();
                if (answer == save) {
                    // A failed or cancelled save keeps everything as it was.
                    if (export_->writeImage()) {
                        proceed();
                    }
                } else if (answer == discard) {
                    proceed();
                }
            });
    // Remembered, so that further calls bring this box to the front instead of opening a second
    // one.
    question_ = box;
    box->open();
}

void EditorWindowController::confirmClose() {
    const QPointer<EditorWindowController> self(this);
    askBeforeLosingChanges([self] {
        if (self) {
            self->closeConfirmed();
        }
    });
}

void EditorWindowController::confirmDiscard(std::function<void()> then) {
    askBeforeLosingChanges(std::move(then));
}

void EditorWindowController::closeConfirmed() {
    platform::assertMainThread();
    // From here on hasUnsavedChanges is false, so updateEdited clears the mark before the window
    // closes.
    closingConfirmed_ = true;
    updateEdited();
    if (window_) {
        window_->close();
    }
}

void EditorWindowController::windowWillClose() {
    // Runs once, whether it is reached from the window's destroyed handler or from the destructor.
    if (closed_) {
        return;
    }
    closed_ = true;
    auto& list = editors();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Paired with editorOpened, so the listing can stop watching the save folder once no editor is
    // left.
    call(services().editorClosed);
    if (counted_) {
        app::appWindowDidClose();
    }
}

void EditorWindowController::windowDidBecomeKey() {
    // Coming to the front makes the recent listing list the folder again.
    call(services().refreshRecent);
}

} // namespace editor

/*
 * Turns the open document into an image and delivers it by copy, save, save as, pin, share or
 * drag. Each action first finishes text editing and renders the current state, showing an alert
 * when rendering fails. Copy, save and save as then mark that state exported, show a confirmation
 * badge and close the editor if the preference asks. Save uses decideSave to write nothing,
 * overwrite the editor's file, or write a new unique file in the save folder. It then records the
 * file on the host, plus an edit record when annotations are kept editable. ExportServices holds
 * the hooks each action calls, so they can be replaced.
 */
#include "editor/export/EditorExport.h"

#include "annotation/EditStore.h"
#include "annotation/EditorDocument.h"
#include "annotation/Renderer.h"
#include "app/AlertPresenter.h"
#include "app/ContentKey.h"
#include "app/FilePanels.h"
#include "app/ImageEncoding.h"
#include "app/ImageFiles.h"
#include "app/PasteboardCopy.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "app/SavePanel.h"
#include "delivery/RecentCaptures.h"
#include "editor/export/SaveDecision.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace editor {

namespace {

// The export preferences are those held by the save location.
app::Preferences& preferences() {
    return app::SaveLocation::preferences();
}

// A file in the save folder is reached through the save folder, as every
// access to it is; any other file directly.
template <typename Body> auto atFile(const QString& path, Body&& body) {
    if (app::SaveLocation::contains(path)) {
        return app::SaveLocation::withFolder(std::forward<Body>(body));
    }
    return body(QFileInfo(path).absolutePath());
}

} // namespace

// Built once on the first call. Pin and share are left empty, so those actions do nothing with
// these services.
ExportServices& ExportServices::shared() {
    static ExportServices services{
        .copyImage = [](const QImage& image,
                        double scale) { app::copyImageToPasteboard(image, std::nullopt, scale); },
        .pin = {},
        .share = {},
        .refreshRecent = [] { delivery::RecentCaptures::shared().refresh(); },
        .editStore = &annotation::EditStore::shared(),
        .now = [] { return QDateTime::currentDateTime(); },
    };
    return services;
}

EditorExport::EditorExport(ExportHost& host, ConfirmationBadgeModel& badge, ExportServices services,
                           QObject* parent)
    : QObject(parent), host_(host), badge_(badge), services_(std::move(services)) {}

EditorExport::~EditorExport() = default;

QString EditorExport::copiedText() {
    //: Confirmation after copying, in Quick Access and the editor
    return QCoreApplication::translate("EditorExport", "Copied");
}

QString EditorExport::savedText() {
    //: Confirmation after saving, in Quick Access and the editor
    return QCoreApplication::translate("EditorExport", "Saved");
}

// Text editing is finished before the state is read, so the text being typed is included. The
// state is copied into Rendered, so marking it exported later refers to exactly what was rendered.
std::optional<EditorExport::Rendered> EditorExport::render(bool sayWhy) {
    platform::assertMainThread();
    annotation::EditorDocument* document = host_.document();
    if (!document) {
        return std::nullopt;
    }
    host_.finishTextEditing();
    Rendered rendered{document, document->state(), {}};
    std::optional<QImage> image = renderState(rendered.state, *document, sayWhy);
    if (!image) {
        return std::nullopt;
    }
    rendered.image = std::move(*image);
    return rendered;
}

std::optional<QImage> EditorExport::renderState(const annotation::EditorState& state,
                                                annotation::EditorDocument& document, bool sayWhy) {
    // Starts as emptyCanvas, and the renderer is given its address to report why it failed.
    annotation::RenderFailure failure = annotation::RenderFailure::emptyCanvas;
    std::optional<QImage> image = annotation::renderer::render(state, document.sources(), &failure);
    // A background around a tall picture, widened to an aspect ratio, can
    // ask for more pixels than the editor makes: Copy and Save would do
    // nothing at all without a word.
    if (!image && sayWhy) {
        app::Alert alert;
        alert.message = annotation::describe(failure);
        if (failure == annotation::RenderFailure::tooLarge) {
            //: Advice under the alert that an edited screenshot is too large to export
            alert.informativeText = QCoreApplication::translate(
                "EditorExport", "Turn the background off, make its padding smaller or set its "
                                "aspect ratio to Auto.");
        }
        alert.buttons = {QCoreApplication::translate("EditorExport", "OK")};
        // The single OK button also answers Escape.
        alert.escapeButton = 0;
        alert.warning = true;
        app::AlertPresenter::current().show(alert, host_.window());
    }
    return image;
}

std::optional<QImage> EditorExport::renderedImage() {
    std::optional<Rendered> rendered = render();
    if (!rendered) {
        return std::nullopt;
    }
    return std::move(rendered->image);
}

void EditorExport::closeIfAsked() {
    if (preferences().closeEditorAfterExport()) {
        host_.closeAfterExport();
    }
}

// An empty copyImage hook copies nothing, yet the state is still marked exported and the badge is
// shown.
void EditorExport::copy() {
    const std::optional<Rendered> rendered = render();
    if (!rendered) {
        return;
    }
    if (services_.copyImage) {
        services_.copyImage(rendered->image, rendered->document->capture().scale);
    }
    rendered->document->markExported(rendered->state);
    badge_.show(copiedText());
    closeIfAsked();
}

void EditorExport::save() {
    if (writeImage()) {
        badge_.show(savedText());
        closeIfAsked();
    }
}

// Returns true when the file on disk holds the current state, whether that took a write or not. A
// failed probe leaves disk default-constructed, and the decision is made without it.
bool EditorExport::writeImage() {
    platform::assertMainThread();
    annotation::EditorDocument* document = host_.document();
    if (!document) {
        return false;
    }
    host_.finishTextEditing();
    const annotation::EditorState state = document->state();
    const std::optional<EditorFile> file = host_.file();

    FileOnDisk disk;
    if (file) {
        // The bytes are only read when they can spare the write.
        const bool unchanged = file->savedState == state;
        const app::Result<FileOnDisk> probed =
            atFile(file->path, [&](const QString&) -> app::Result<FileOnDisk> {
                return probeFile(file->path, unchanged);
            });
        if (probed) {
            disk = probed.value();
        }
    }
    // The action and format depend on the editor's file, the state, what the probe found and the
    // preferred format.
    const SaveDecision decision = decideSave(file, state, disk, preferences().imageFormat());
    // The file already holds this state, so there is nothing to write, yet it counts as a save and
    // the badge is shown.
    if (decision.action == SaveDecision::Action::nothing) {
        document->markExported(state);
        return true;
    }

    const std::optional<QImage> image = renderState(state, *document, true);
    if (!image) {
        return false;
    }
    const app::Capture& capture = document->capture();
    // Encoded once before the route is chosen. A failure is reported with the file's path when
    // overwriting and without one otherwise.
    const std::optional<QByteArray> bytes =
        app::encodeImage(*image, decision.format, capture.scale);
    // An overwrite writes back to the file's own path, through the save folder when it lies inside
    // it. Any other save writes a new uniquely named file in the save folder, named from the
    // capture date.
    const auto write = [&]() -> app::Result<QString> {
        if (decision.action == SaveDecision::Action::overwrite) {
            if (!bytes) {
                return app::FileError::encodingFailed(file->path);
            }
            return atFile(file->path, [&](const QString&) -> app::Result<QString> {
                const app::Result<app::Done> done =
                    app::writeDataAtomicallyOrDirect(*bytes, file->path);
                if (!done) {
                    return done.error();
                }
                return file->path;
            });
        }
        if (!bytes) {
            return app::FileError::encodingFailed();
        }
        return app::SaveLocation::withFolder([&](const QString& folder) {
            return app::writeUniqueFile(*bytes, folder, capture.date, decision.format);
        });
    };
    const app::Result<QString> written = write();
    if (!written) {
        // A cancellation shows no error panel, but either way the save fails and no badge appears.
        if (!app::SaveLocation::isUserCancellation(written.error())) {
            app::FilePanels::current().showError(host_.window(), written.error());
        }
        return false;
    }
    // Reached only after a successful write, which needs bytes. Passing true lets the new record
    // take over from the previous file's record.
    recordSavedFile(written.value(), *bytes, *document, state, true);
    document->markExported(state);
    if (services_.refreshRecent) {
        services_.refreshRecent();
    }
    return true;
}

// When annotations are kept editable and a store exists, saves a record with the capture, the
// original pixels, the state, the written bytes, the path, the key to take over and the time. The
// host's file always becomes the new path with its content key and state. Its original data is set
// only when the state is the default, because the bytes then are the unedited pixels.
void EditorExport::recordSavedFile(const QString& path, const QByteArray& data,
                                   const annotation::EditorDocument& document,
                                   const annotation::EditorState& state, bool replacing) {
    platform::assertMainThread();
    const std::optional<EditorFile> previous = host_.file();
    if (preferences().keepAnnotationsEditable() && services_.editStore) {
        const annotation::EditStore& store = *services_.editStore;
        std::optional<QByteArray> original;
        // With no previous file, no original is passed to the store.
        if (previous) {
            original = previous->originalData;
            if (!original && !previous->key.isEmpty()) {
                const app::Result<QByteArray> kept =
                    app::readData(store.recordFolder(previous->key) + QStringLiteral("/original"));
                if (kept) {
                    original = kept.value();
                }
            }
        }
        // The record under the previous key is this document's only when the
        // document was opened from it. With the original at hand the document
        // started from the file's own pixels: a record left there (damaged, or
        // written by a newer version) holds another original, and moving it
        // along would reopen the file without the marks its pixels show.
        std::optional<QString> previousKey;
        if (replacing && previous && !previous->originalData) {
            previousKey = previous->key;
        }
        store.save(annotation::EditStore::Save{
            document.capture(), original, state, data, path, previousKey,
            services_.now ? services_.now() : QDateTime::currentDateTime()});
    }
    host_.setFile(EditorFile{path, app::contentKey(data), state,
                             state.isDefault() ? std::optional<QByteArray>(data) : std::nullopt});
}

// The panel answers later. The QPointers keep the callback from using an export or a document that
// no longer exists, and the rendered state is captured by value. A cancelled panel gives no path
// and nothing happens.
void EditorExport::saveAs() {
    const std::optional<Rendered> rendered = render();
    if (!rendered) {
        return;
    }
    const app::Capture& capture = rendered->document->capture();
    QPointer<EditorExport> self(this);
    QPointer<annotation::EditorDocument> document(rendered->document);
    app::saveImageWithPanel(
        rendered->image, capture.date, host_.window(), capture.scale,
        [self, document, state = rendered->state](const std::optional<QString>& path) {
            if (self && path) {
                self->didSave(*path, document, state);
            }
        });
}

void EditorExport::didSave(const QString& path,
                           const QPointer<annotation::EditorDocument>& document,
                           const annotation::EditorState& state) {
    // The window may show another document by now; the file is not its.
    if (!document || document != host_.document()) {
        return;
    }
    // The panel encoded and wrote the file itself, so the bytes are read back. If reading fails,
    // no record is saved, but the state is still marked exported.
    if (const app::Result<QByteArray> data = app::readData(path)) {
        // The file the editor had before keeps its own record.
        recordSavedFile(path, data.value(), *document, state, false);
    }
    document->markExported(state);
    if (services_.refreshRecent) {
        services_.refreshRecent();
    }
    badge_.show(savedText());
    closeIfAsked();
}

void EditorExport::pin() {
    const std::optional<Rendered> rendered = render();
    if (!rendered || !services_.pin) {
        return;
    }
    const app::Capture& source = rendered->document->capture();
    app::Capture pinned;
    pinned.id = QUuid::createUuid();
    pinned.image = rendered->image;
    pinned.scale = std::max(source.scale, 1.0);
    pinned.date = source.date;
    services_.pin(pinned);
}

// Writes the image to a drag file and hands its path to the share hook, with no badge.
void EditorExport::share(QWidget* anchor) {
    const std::optional<Rendered> rendered = render();
    if (!rendered || !services_.share) {
        return;
    }
    const app::Capture& capture = rendered->document->capture();
    const std::optional<QString> file =
        app::writeDragFile(rendered->image, capture.date, capture.scale);
    if (file) {
        services_.share(*file, anchor);
    }
}

// Always returns mime data, which stays empty when rendering or writing fails. Passing false keeps
// a failed render from raising an alert during a drag.
std::unique_ptr<QMimeData> EditorExport::dragData() {
    auto data = std::make_unique<QMimeData>();
    const std::optional<Rendered> rendered = render(false);
    if (!rendered) {
        return data;
    }
    const app::Capture& capture = rendered->document->capture();
    // Encoded once: the file written is the bytes carried, not read back.
    const std::optional<QByteArray> png =
        app::encodeImage(rendered->image, app::ImageFormat::png, capture.scale);
    const std::optional<QString> file = png ? app::writeDragFile(*png, capture.date) : std::nullopt;
    if (!file) {
        return data;
    }
    // The file is what most programs take; the bytes serve those that take
    // only an image.
    data->setUrls({QUrl::fromLocalFile(*file)});
    data->setData(app::mimeType(app::ImageFormat::png), *png);
    return data;
}

} // namespace editor

#include "editor/EditorContent.h"

#include "annotation/EditStore.h"
#include "annotation/Renderer.h"
#include "app/ContentKey.h"
#include "app/ImageFileRead.h"
#include "app/ImageFiles.h"
#include "app/SaveLocation.h"
#include "platform/MainThread.h"

#include <algorithm>

namespace editor {

namespace {

// Room for a header, a colour profile and other metadata beside the pixels.
constexpr qint64 kMetadataBytes = qint64{16} << 20;

} // namespace

std::optional<QByteArray> EditorContent::readFile(const QString& path, qint64 maxBytes) {
    platform::assertMainThread();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const auto read = [maxBytes](const QString& file) -> app::Result<QByteArray> {
        return app::readData(file, maxBytes);
    };
    const app::Result<QByteArray> bytes =
        app::SaveLocation::contains(path)
            ? app::SaveLocation::withFolder([&](const QString&) { return read(path); })
            : read(path);
    if (!bytes) {
        return std::nullopt;
    }
    return bytes.value();
}

EditorContent EditorContent::forCapture(app::Capture capture) {
    platform::assertMainThread();
    EditorContent content{std::move(capture), annotation::EditorState{}, std::nullopt};
    if (content.capture.filePath) {
        // The file holds this capture's pixels, so it is no larger than
        // they are uncompressed, at most eight bytes each; anything larger
        // (the file was replaced meanwhile) is not read on this thread.
        const QImage& image = content.capture.image;
        const qint64 maxBytes = std::min(
            app::kMaxImageFileBytes, qint64(image.width()) * image.height() * 8 + kMetadataBytes);
        if (const auto bytes = readFile(*content.capture.filePath, maxBytes)) {
            content.file = EditorFile{*content.capture.filePath, app::contentKey(*bytes),
                                      annotation::EditorState{}, *bytes};
        }
    }
    return content;
}

std::optional<EditorContent> EditorContent::fromFile(const QString& path,
                                                     const annotation::EditStore& store,
                                                     const std::atomic<bool>* stop) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const app::Result<QByteArray> read =
        app::readImageFile(path, app::kMaxImageFileBytes, app::kMaxImagePixels, stop);
    if (!read) {
        return std::nullopt;
    }
    const QByteArray* bytes = &read.value();
    static const std::atomic<bool> never{false};
    const std::optional<QString> hashed = app::contentKey(*bytes, stop != nullptr ? *stop : never);
    if (!hashed) {
        return std::nullopt;
    }
    const QString& key = *hashed;
    if (std::optional<annotation::EditStore::Edit> edit = store.load(key)) {
        // The file's own pixels already hold the marks; the record has the
        // image underneath them.
        edit->capture.filePath = path;
        return EditorContent{std::move(edit->capture), edit->state,
                             EditorFile{path, key, edit->state, std::nullopt}};
    }
    std::optional<app::Capture> capture =
        app::Capture::fromData(*bytes, path, annotation::kMaxRenderPixels, stop);
    if (!capture) {
        return std::nullopt;
    }
    return EditorContent{std::move(*capture), annotation::EditorState{},
                         EditorFile{path, key, annotation::EditorState{}, *bytes}};
}

} // namespace editor

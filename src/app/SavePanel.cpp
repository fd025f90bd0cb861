/*
 * Saves a captured image where the user picks in a save panel. The panel proposes a name built
 * from the capture date and the preferred format's extension, and opens in the resolved save
 * folder. Once a path is chosen, the image is encoded in the format that path's extension implies
 * and written with SafeFile. Any failure is shown through the panel and passed on as nullopt;
 * success passes on the written path.
 */
#include "app/SavePanel.h"

#include "app/CaptureFileName.h"
#include "app/FilePanels.h"
#include "app/ImageEncoding.h"
#include "app/ImageFiles.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QWidget>

namespace app {

namespace {

// Case does not matter, so "Shot.JPEG" gives jpeg. Any other extension, or none (for example
// "shot.webp"), is written as PNG even though the name stays as chosen.
ImageFormat formatForChosenName(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")
               ? ImageFormat::jpeg
               : ImageFormat::png;
}

} // namespace

void saveImageWithPanel(const QImage& image, const QDateTime& date, QWidget* window, double scale,
                        std::function<void(std::optional<QString>)> completion) {
    FilePanels::SaveRequest request;
    request.fileName = captureFileName(date) + QLatin1Char('.') +
                       fileExtension(SaveLocation::preferences().imageFormat());
    // Without a resolved folder the directory is left unset, so the panel picks its own.
    if (const auto folder = SaveLocation::resolvedFolder()) {
        request.directory = folder->folder;
    }
    FilePanels& panels = FilePanels::current();
    // If the window is destroyed while the panel is open, owner becomes null and errors are shown
    // without it.
    QPointer<QWidget> owner(window);
    panels.runSavePanel(request, window,
                        [image, scale, owner, &panels,
                         completion = std::move(completion)](std::optional<QString> path) {
                            // No path means nothing is written and no error is shown.
                            if (!path) {
                                completion(std::nullopt);
                                return;
                            }
                            const std::optional<QByteArray> bytes =
                                encodeImage(image, formatForChosenName(*path), scale);
                            // The user confirmed the panel: a failure from here on is said,
                            // the encoding's as much as the write's.
                            if (!bytes) {
                                panels.showError(owner, FileError::encodingFailed(*path));
                                completion(std::nullopt);
                                return;
                            }
                            if (const std::error_code error =
                                    platform::SafeFile().replace(*path, *bytes)) {
                                // A pipe, a device or a folder chosen by name is
                                // left as it is, and said so.
                                panels.showError(owner, isOtherThanAFile(*path)
                                                            ? FileError::notAFile(*path)
                                                            : FileError::writeFailed(*path, error));
                                completion(std::nullopt);
                                return;
                            }
                            // The completion gets the path only after the file was replaced.
                            completion(path);
                        });
}

void saveQuickAccessImageWithPanel(const QImage& image, const QDateTime& date, QWidget* window,
                                   QPointer<QObject> card, double scale,
                                   std::function<void(std::optional<QString>)> finished) {
    // The save runs even if the card is gone; only the report is dropped then.
    saveImageWithPanel(image, date, window, scale,
                       [card, finished = std::move(finished)](std::optional<QString> path) {
                           if (card) {
                               finished(std::move(path));
                           }
                       });
}

} // namespace app

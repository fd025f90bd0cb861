/*
 * Hands a finished screenshot on through a set of optional service functions, skipping each step
 * whose function is unset. deliver works on pixels and encodes at most once, so a PNG copy and a
 * PNG file share one set of bytes. deliverEncoded works on bytes made as the screen was read; it
 * falls back to decoding and deliver when the settings read at that moment want pixels. A failed
 * save becomes a CaptureFailure whose retry closure holds its own copy of this delivery and the
 * bytes, and reports through the same alert if the retry fails too. Each delivery reads the
 * settings once and asks for freed memory to be returned when it ends.
 */
#include "capture/ScreenshotDelivery.h"

#include "app/CaptureSound.h"
#include "app/ImageEncoding.h"
#include "app/ImageFiles.h"
#include "app/PasteboardCopy.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "app/StoredCapture.h"

#include "capture/CoordinatorTrace.h"

#include "platform/MemoryRelease.h"

#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

namespace capture {

// Copies the six values out of the store, so a delivery keeps what they were when it started even
// if the store changes while it runs.
DeliverySettings DeliverySettings::fromPreferences() {
    const app::Preferences& preferences = app::Preferences::shared();
    DeliverySettings settings;
    settings.playSounds = preferences.playSounds();
    settings.copyToClipboard = preferences.copyToClipboard();
    settings.saveToDisk = preferences.saveToDisk();
    settings.openEditor = preferences.openEditor();
    settings.showQuickAccess = preferences.showQuickAccess();
    settings.imageFormat = preferences.imageFormat();
    return settings;
}

// openEditor, showQuickAccess and showEncodedQuickAccess stay empty here, so deliver skips the
// editor and the card until the shell sets them.
ScreenshotDelivery::Services ScreenshotDelivery::defaultServices() {
    Services services;
    services.settings = &DeliverySettings::fromPreferences;
    services.playSound = [] { app::captureSound().play(); };
    services.copyToClipboard = [](const QImage& image, double scale,
                                  const std::optional<QByteArray>& png) {
        app::PasteboardWriter::shared().copy(image, std::nullopt, scale, png);
        traceCoordinator(QStringLiteral("clipboard taken"));
    };
    services.copyPngToClipboard = [](const QByteArray& png, QSize pixels, double scale) {
        app::PasteboardWriter::shared().copyPng(png, pixels, scale);
        traceCoordinator(QStringLiteral("clipboard taken"));
    };
    services.encode = [](const QImage& image, app::ImageFormat format, double scale) {
        return app::encodeImage(image, format, scale);
    };
    services.chooseFolder = [] { return app::SaveLocation::chooseFolder(); };
    services.saveFolder = []() -> std::optional<QString> {
        if (const auto resolved = app::SaveLocation::resolvedFolder()) {
            return resolved->folder;
        }
        return std::nullopt;
    };
    services.save = [](const QByteArray& bytes, const QDateTime& date, app::ImageFormat format) {
        return app::SaveLocation::withFolder([&](const QString& folder) {
            return app::writeUniqueFile(bytes, folder, date, format);
        });
    };
    return services;
}

// The second field marks the user's cancellation, which unsavedFailure returns without any unsaved
// details or retry.
CaptureFailure ScreenshotDelivery::failureOf(const app::FileError& error) {
    return {error.description(), app::SaveLocation::isUserCancellation(error)};
}

CaptureFailure ScreenshotDelivery::unsavedFailure(const app::FileError& error, bool copied,
                                                  std::optional<QByteArray> bytes,
                                                  const QDateTime& date, app::ImageFormat format,
                                                  const FailureAlert& alert) const {
    // A cancelled save returns bare: no folder, no copied flag and no offer of another folder.
    CaptureFailure failure = failureOf(error);
    if (failure.isUserCancellation) {
        return failure;
    }
    CaptureFailure::Unsaved unsaved;
    unsaved.copied = copied;
    // An empty folder name stands for no save folder, or for no saveFolder service.
    if (services_.saveFolder) {
        unsaved.folder = services_.saveFolder().value_or(QString());
    }
    // The retry needs bytes. An encoding failure passes none, so that report offers no other
    // folder. Both services must be set as well.
    if (bytes && services_.chooseFolder && services_.save) {
        // A copy of the services: the delivery may be long gone when the
        // user answers.
        unsaved.chooseAnotherFolder = [delivery = *this, bytes = *std::move(bytes), date, format,
                                       copied, alert] {
            // Cancelling the chooser ends the retry quietly, with no second alert.
            if (!delivery.services_.chooseFolder()) {
                return;
            }
            const app::Result<QString> saved = delivery.services_.save(bytes, date, format);
            // A retry that fails builds another failure with its own retry, so the user can keep
            // choosing folders. A success stays silent.
            if (!saved && alert) {
                alert(delivery.unsavedFailure(saved.error(), copied, bytes, date, format, alert));
            }
        };
        // The alert offers another folder itself; the reason alone comes
        // before that offer, not advice that says it again.
        failure.description = error.descriptionWithoutAdvice();
    }
    // Held through a pointer to const, so copies of the failure share one set of details,
    // including the retry closure.
    failure.unsaved = std::make_shared<const CaptureFailure::Unsaved>(std::move(unsaved));
    return failure;
}

DeliverySettings ScreenshotDelivery::settingsNow() const {
    // Without a settings service the defaults apply: sound, clipboard and Quick Access on, no
    // file, PNG.
    return services_.settings ? services_.settings() : DeliverySettings();
}

void ScreenshotDelivery::playSound(const DeliverySettings& settings) const {
    if (settings.playSounds && services_.playSound) {
        services_.playSound();
    }
}

// The QPointer turns null once the coordinator is destroyed, so a failure reported later, for
// example by a retry the user answers afterwards, is dropped.
ScreenshotDelivery::FailureAlert ScreenshotDelivery::alertOf(CaptureCoordinator& coordinator) {
    return [owner = QPointer<CaptureCoordinator>(&coordinator)](const CaptureFailure& failure) {
        if (owner) {
            owner->presentCaptureError(failure);
        }
    };
}

// Missing bytes mean either the encoding failed or no encode service is set; both are reported as
// an encoding failure with no retry. A missing save service returns nothing without any report.
std::optional<QString> ScreenshotDelivery::saveFile(const std::optional<QByteArray>& bytes,
                                                    bool copied, const QDateTime& date,
                                                    app::ImageFormat format,
                                                    const FailureAlert& alert) const {
    const auto fail = [&alert](const CaptureFailure& failure) {
        if (alert) {
            alert(failure);
        }
    };
    if (!bytes) {
        fail(unsavedFailure(app::FileError::encodingFailed(), copied, std::nullopt, date, format,
                            alert));
        return std::nullopt;
    }
    if (!services_.save) {
        return std::nullopt;
    }
    const app::Result<QString> saved = services_.save(*bytes, date, format);
    if (!saved) {
        fail(unsavedFailure(saved.error(), copied, bytes, date, format, alert));
        return std::nullopt;
    }
    return saved.value();
}

void ScreenshotDelivery::deliver(app::Capture capture, CaptureCoordinator& coordinator) const {
    deliver(std::move(capture), coordinator.delivery(), alertOf(coordinator));
}

void ScreenshotDelivery::deliver(app::Capture capture, CaptureCoordinator::Delivery mode,
                                 const FailureAlert& alert) const {
    // The picture and its encodings are freed over the next moments; what
    // they took goes back to the system once the workers are done.
    const auto release = qScopeGuard([] { platform::returnFreeMemorySoon(); });
    // Read once, so every step below acts on the same settings.
    const DeliverySettings settings = settingsNow();

    playSound(settings);
    // Copy-only ignores the save, editor and card settings; the sound has already played.
    if (mode == CaptureCoordinator::Delivery::copyOnly) {
        if (services_.copyToClipboard) {
            services_.copyToClipboard(capture.image, capture.scale, std::nullopt);
        }
        return;
    }

    // The file's bytes; made before the copy when the clipboard can use them.
    std::optional<QByteArray> bytes;
    // The flag makes encoding run at most once, even when it yields nothing, so a failed encoding
    // is not tried again for the file.
    bool encoded = false;
    const auto encode = [&] {
        if (!encoded) {
            encoded = true;
            if (services_.encode) {
                bytes = services_.encode(capture.image, settings.imageFormat, capture.scale);
            }
        }
    };
    // True only when the clipboard step actually runs. The failure report carries it, so it can
    // say whether the picture was still copied.
    const bool copied = settings.copyToClipboard && services_.copyToClipboard;
    if (copied) {
        // With PNG and saving on, the bytes are made before the copy and both the clipboard and
        // the file use them. With any other format, or with saving off, the clipboard gets none
        // and makes its own PNG.
        const bool sharesPng = settings.saveToDisk && settings.imageFormat == app::ImageFormat::png;
        if (sharesPng) {
            encode();
        }
        services_.copyToClipboard(capture.image, capture.scale,
                                  sharesPng ? bytes : std::optional<QByteArray>());
    }
    if (settings.saveToDisk) {
        encode();
        // The path is set before the editor or the card sees the capture; after a failed save it
        // stays empty.
        capture.filePath = saveFile(bytes, copied, capture.date, settings.imageFormat, alert);
    }
    // The editor takes precedence over the card: with openEditor set, no card is shown, even when
    // no editor service exists.
    if (settings.openEditor) {
        if (services_.openEditor) {
            services_.openEditor(capture);
        }
        return;
    }
    if (settings.showQuickAccess && services_.showQuickAccess) {
        // The card gets bytes only for PNG. They are still none when saving is off, because
        // nothing called encode, or when the encoding failed.
        const bool png = settings.imageFormat == app::ImageFormat::png;
        services_.showQuickAccess(capture, png ? bytes : std::optional<QByteArray>());
    }
}

bool ScreenshotDelivery::takesEncodedWith(const DeliverySettings& settings) {
    // The editor needs pixels, and a file in another format must be encoded from pixels, so either
    // case rules out the bytes-only path.
    return settings.imageFormat == app::ImageFormat::png && !settings.openEditor;
}

bool ScreenshotDelivery::takesEncoded(CaptureCoordinator::Delivery mode) const {
    // A copy-only delivery reads no settings here, because its only step takes PNG.
    return mode == CaptureCoordinator::Delivery::copyOnly || takesEncodedWith(settingsNow());
}

void ScreenshotDelivery::deliverEncoded(app::EncodedShot shot, const QDateTime& date,
                                        CaptureCoordinator& coordinator) const {
    deliverEncoded(std::move(shot), date, coordinator.delivery(), alertOf(coordinator));
}

void ScreenshotDelivery::deliverEncoded(app::EncodedShot shot, const QDateTime& date,
                                        CaptureCoordinator::Delivery mode,
                                        const FailureAlert& alert) const {
    const auto release = qScopeGuard([] { platform::returnFreeMemorySoon(); });
    const DeliverySettings settings = settingsNow();
    const bool copyOnly = mode == CaptureCoordinator::Delivery::copyOnly;

    // The capture gets an id, a scale and a date but no image; the shot's bytes stand in for the
    // image everywhere below.
    app::Capture capture;
    capture.id = QUuid::createUuid();
    capture.scale = shot.scale;
    capture.date = date;
    bool wantsEditor = false;
    // Suppose the grab chose bytes because the format was PNG with no editor, and the editor was
    // turned on before this ran. Then the settings now want pixels, so the bytes are decoded and
    // go through deliver.
    if (!copyOnly && !takesEncodedWith(settings)) {
        // The settings changed after the grab chose to encode: the pixels,
        // back as the grab would have held them, go the picture's way.
        std::optional<app::Capture> decoded =
            app::StoredCapture(capture, shot.png, shot.pixels).capture();
        if (decoded) {
            // Drops this function's hold on the PNG before the pixels go on through deliver.
            shot = {};
            deliver(*std::move(decoded), mode, alert);
            return;
        }
        // The bytes do not give the pixels back (no memory left for them):
        // they are all there is, so they are copied and saved as the PNG they
        // are, and a card stands in for the editor.
        wantsEditor = settings.openEditor;
    }

    playSound(settings);
    if (copyOnly) {
        if (services_.copyPngToClipboard) {
            services_.copyPngToClipboard(shot.png, shot.pixels, shot.scale);
        }
        return;
    }
    const bool copied = settings.copyToClipboard && services_.copyPngToClipboard;
    if (copied) {
        services_.copyPngToClipboard(shot.png, shot.pixels, shot.scale);
    }
    if (settings.saveToDisk) {
        // Always PNG here, even when decoding failed and the settings name another format, because
        // these bytes are the only ones there are.
        capture.filePath = saveFile(shot.png, copied, date, app::ImageFormat::png, alert);
    }
    // When decoding failed and the editor was wanted, the encoded card is shown in its place.
    if ((settings.showQuickAccess || wantsEditor) && services_.showEncodedQuickAccess) {
        services_.showEncodedQuickAccess(capture, shot);
    }
}

} // namespace capture

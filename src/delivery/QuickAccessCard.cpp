/*
 * Holds one capture, a screenshot or a recording, as a Quick Access card: it builds the card's
 * thumbnail, badge and action closures, then a view and a window to show them. Hover, Save As and
 * notes drive one auto-close timer and a note timer; both end in dismissAnimated, which asks the
 * manager to dismiss the card. The manager places the card with appear and slideTo, and slideOut
 * hides it and ends in release, which deletes the card once its view is idle. The action closures
 * hold the card only through a QPointer, so they skip card work once it is gone.
 */
#include "delivery/QuickAccessCard.h"

#include "app/CaptureFileName.h"
#include "app/FilePanels.h"
#include "app/ImageEncoding.h"
#include "app/ImageFiles.h"
#include "app/PasteboardCopy.h"
#include "app/Preferences.h"
#include "app/SaveLocation.h"
#include "app/SavePanel.h"
#include "app/StoredCapture.h"
#include "app/Workspace.h"
#include "delivery/QuickAccessCardView.h"
#include "delivery/QuickAccessCardWindow.h"
#include "delivery/QuickAccessManager.h"
#include "delivery/QuickAccessStack.h"
#include "delivery/QuickAccessThumbnail.h"
#include "recording/RecordingFiles.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <system_error>

namespace delivery {

namespace {

QString copiedText() {
    //: Confirmation after copying, in Quick Access and the editor
    return QCoreApplication::translate("QuickAccess", "Copied");
}
QString savedText() {
    //: Confirmation after saving, in Quick Access and the editor
    return QCoreApplication::translate("QuickAccess", "Saved");
}
QString annotateHelp() {
    //: Quick Access button: open the screenshot in the editor
    return QCoreApplication::translate("QuickAccess", "Annotate");
}
QString pinHelp() {
    return QCoreApplication::translate("QuickAccess", "Pin to Screen");
}
QString editVideoHelp() {
    return QCoreApplication::translate("QuickAccess", "Edit Video");
}
QString playHelp() {
    //: Quick Access button: play the recording
    return QCoreApplication::translate("QuickAccess", "Play");
}

// Builds a single cubic segment from (0,0) to (1,1) with the two given control points, so the
// curve spans the whole animation.
QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// Callers pass a Curve cast to int: 0 gives the appear curve, 1 the ease-out, and every other
// value the dismiss curve. The three curves are built once, on the first call.
const QEasingCurve& easing(int which) {
    static const QEasingCurve appear = bezier({0.16, 1.0}, {0.3, 1.0});
    static const QEasingCurve easeOut = bezier({0.0, 0.0}, {0.58, 1.0});
    static const QEasingCurve dismiss = bezier({0.5, 0.0}, {0.75, 0.0});
    switch (which) {
    case 0:
        return appear;
    case 1:
        return easeOut;
    default:
        return dismiss;
    }
}

// A file for other programs: its URL, and the name it would like to be
// given where it is dropped.
std::unique_ptr<QMimeData> fileData(const QString& file, const QString& suggestedName) {
    // setUrls makes a URI list that file managers take as the file; the extra type carries the
    // wanted name as UTF-8 bytes.
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(file)});
    data->setData(QStringLiteral("application/x-kde-suggestedfilename"), suggestedName.toUtf8());
    return data;
}

QString recordingName(const app::Recording& recording) {
    return app::recordingFileName(recording);
}

// A save that did not happen is said, unless the user cancelled it.
void reportUnlessCancelled(const app::FileError& error) {
    if (!app::SaveLocation::isUserCancellation(error)) {
        app::FilePanels::current().showError(nullptr, error);
    }
}

// The pixels of a stored screenshot for an action that needs them. Decoding
// them again fails only when there is no memory left for them, which is said.
std::optional<app::Capture> picture(const app::StoredCapture& stored) {
    // stored.capture() gives nullopt when the pixels cannot be decoded. The error names the
    // screenshot by its date-based file name with .png, as a read failure for lack of memory;
    // callers then just return, since the user has already been told.
    std::optional<app::Capture> capture = stored.capture();
    if (!capture) {
        const QString name = app::captureFileName(stored.date()) + QStringLiteral(".png");
        app::FilePanels::current().showError(
            nullptr,
            app::FileError::readFailed(name, std::make_error_code(std::errc::not_enough_memory)));
    }
    return capture;
}

// `image` is what the card draws; `points` is the picture's size in points, from which
// thumbnailSize derives the tile.
struct Thumbnail {
    QImage image;
    QSizeF points;
};

// The highest device pixel ratio among the screens, never below 1, even when there are no screens.
qreal sharpestRatio() {
    qreal sharpest = 1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        sharpest = std::max(sharpest, screen->devicePixelRatio());
    }
    return sharpest;
}

// The cropped picture, no larger than its tile shows it on the sharpest
// screen, so that the card keeps no more than that of the pixels.
Thumbnail screenshotThumbnail(const app::Capture& capture) {
    // The image is cropped when thumbnailCropRect finds a rect, and kept whole when it finds none
    // or the copy comes out null. Points are taken after the crop, so the tile fits the cropped
    // content: a 2000×1200 crop at scale 2 is 1000×600 points.
    QImage image = capture.image;
    if (const std::optional<QRect> crop = thumbnailCropRect(image)) {
        const QImage cropped = image.copy(*crop);
        if (!cropped.isNull()) {
            image = cropped;
        }
    }
    // A scale of zero or less is taken as 1.
    const double scale = capture.scale > 0 ? capture.scale : 1.0;
    const QSizeF points = QSizeF(image.size()) / scale;
    const QSize largest = thumbnailPixels(image.size(), thumbnailSize(points), sharpestRatio());
    // The image is only ever shrunk: when thumbnailPixels asks for a width at least the image's
    // own, it is kept as it is. The target size is used exactly, so its own proportions decide the
    // result.
    if (!largest.isEmpty() && largest.width() < image.width()) {
        const QImage reduced =
            image.scaled(largest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!reduced.isNull()) {
            image = reduced;
        }
    }
    return {image, points};
}

// A screenshot whose pixels were never held: its reduced copy stands in for
// them, brought to the very tile and pixels the picture would have had, so
// its card looks and weighs the same. It is opaque, so there is no margin to
// crop.
Thumbnail previewThumbnail(const app::QuickAccessScreenshot& screenshot) {
    // Points come from the full picture's pixel size, not the preview's, so the tile is the one
    // the real picture would get.
    const double scale = screenshot.capture.scale > 0 ? screenshot.capture.scale : 1.0;
    const QSizeF points = QSizeF(screenshot.pixels) / scale;
    QImage image = screenshot.preview;
    const QSize largest =
        thumbnailPixels(screenshot.pixels, thumbnailSize(points), sharpestRatio());
    // A preview smaller than that is shown as it is rather than blown up.
    if (!largest.isEmpty() && largest != image.size() && largest.width() <= image.width() &&
        largest.height() <= image.height()) {
        const QImage reduced =
            image.scaled(largest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!reduced.isNull()) {
            image = reduced;
        }
    }
    return {image, points};
}

Thumbnail recordingThumbnail(const app::Recording& recording) {
    // With no thumbnail the card gets an empty image in a 220×140 point tile.
    if (recording.thumbnail.isNull()) {
        return {QImage(), QSizeF(220, 140)};
    }
    const double scale = recording.scale > 0 ? recording.scale : 1.0;
    return {recording.thumbnail, QSizeF(recording.thumbnail.size()) / scale};
}

} // namespace

// Three cases: a screenshot with no pixels but PNG bytes gets its preview as the thumbnail and a
// StoredCapture that also keeps the pixel size; any other screenshot is thumbnailed from its
// capture; otherwise the item must hold a Recording, or std::get throws. The item's fields are
// moved into the StoredCapture. `manager` must not be null, since its services and preferences are
// read here, and it parents the card.
QuickAccessCard::QuickAccessCard(app::QuickAccessItem item, QuickAccessManager* manager)
    : QObject(manager)
    , manager_(manager)
    , scheduler_(manager->services().scheduler)
    , preferences_(&manager->preferences())
    , share_(manager->services().share) {
    Thumbnail thumbnail;
    std::optional<QuickAccessCardView::Badge> badge;
    if (auto* screenshot = std::get_if<app::QuickAccessScreenshot>(&item);
        screenshot && !screenshot->hasPixels() && screenshot->png) {
        thumbnail = previewThumbnail(*screenshot);
        actions_ = makeScreenshotActions(std::make_shared<const app::StoredCapture>(
            std::move(screenshot->capture), *std::move(screenshot->png), screenshot->pixels));
    } else if (screenshot) {
        thumbnail = screenshotThumbnail(screenshot->capture);
        actions_ = makeScreenshotActions(std::make_shared<const app::StoredCapture>(
            std::move(screenshot->capture), std::move(screenshot->png)));
    } else {
        const auto& recording = std::get<app::Recording>(item);
        thumbnail = recordingThumbnail(recording);
        // A GIF badge carries no text; a video badge shows the duration.
        badge = recording.format == app::Recording::Format::gif
                    ? QuickAccessCardView::Badge{QuickAccessCardView::Badge::Kind::gif, {}}
                    : QuickAccessCardView::Badge{QuickAccessCardView::Badge::Kind::video,
                                                 app::durationText(recording.duration)};
        actions_ = makeRecordingActions(recording);
    }
    // A surfaceKind service, when set, decides instead of detecting the surface now; a translucent
    // kind also tells the view to draw for translucency.
    const desktop::PanelSurface::Kind kind = manager->services().surfaceKind
                                                 ? manager->services().surfaceKind()
                                                 : desktop::PanelSurface::kindNow();
    auto* view =
        new QuickAccessCardView(thumbnail.image, thumbnailSize(thumbnail.points), badge, &model_,
                                actions_, kind == desktop::PanelSurface::Kind::translucent);
    window_ = std::make_unique<QuickAccessCardWindow>(view, kind);
    // The window's hover reports drive the auto-close timer through setPointerInside.
    connect(window_.get(), &QuickAccessCardWindow::hoverChanged, this,
            &QuickAccessCard::setPointerInside);
}

QuickAccessCard::~QuickAccessCard() {
    // Both scheduled callbacks are let go before the rest of the card is torn down; each also
    // checks a QPointer to the card before acting.
    autoClose_.reset();
    noteDismissal_.reset();
}

QuickAccessCardView* QuickAccessCard::view() const {
    return window_->view();
}

void QuickAccessCard::scheduleAutoClose() {
    // Any pending close is cancelled first, so at most one runs; with auto-close off the card
    // stays until something else dismisses it.
    autoClose_.reset();
    if (!preferences_->quickAccessAutoClose()) {
        return;
    }
    // The delay is whole seconds from the preferences, restarted in full on each call: leaving the
    // card with a 5-second setting closes it 5 s later.
    const std::chrono::seconds after(preferences_->quickAccessCloseAfter());
    QPointer<QuickAccessCard> self(this);
    autoClose_ = scheduler_->after(after, [self] {
        if (self) {
            self->dismissAnimated();
        }
    });
}

void QuickAccessCard::stopAutoClose() {
    autoClose_.reset();
}

void QuickAccessCard::dismissAnimated() {
    // Without a manager nothing happens; with one, the manager dismisses the card, animated.
    if (manager_) {
        manager_->dismiss(this, true);
    }
}

void QuickAccessCard::showNote(const QString& text) {
    model_.setNote(text);
    QPointer<QuickAccessCard> self(this);
    // Assigning replaces any earlier note timer, so a second note restarts the wait. The
    // auto-close timer is not touched, so whichever fires first dismisses the card.
    noteDismissal_ = scheduler_->after(noteShownFor, [self] {
        if (self) {
            self->dismissAnimated();
        }
    });
}

void QuickAccessCard::setPointerInside(bool inside) {
    // Once the card is leaving, hover no longer changes the model or the timer.
    if (leaving_) {
        return;
    }
    model_.setHovering(inside);
    if (inSaveAs_) {
        // The panel's end restarts the timer; nothing to do until then.
        return;
    }
    // Entering stops the close timer; leaving starts it again from its full length.
    if (inside) {
        stopAutoClose();
    } else {
        scheduleAutoClose();
    }
}

// While Save As runs, hover changes leave the timer alone (see setPointerInside).
void QuickAccessCard::beginSaveAs() {
    stopAutoClose();
    inSaveAs_ = true;
}

void QuickAccessCard::saveAsFinished(const std::optional<QString>& path) {
    inSaveAs_ = false;
    // A chosen path dismisses the card; nullopt, a cancelled panel, restarts the timer from its
    // full length.
    if (path) {
        dismissAnimated();
    } else {
        scheduleAutoClose();
    }
}

std::optional<QString> QuickAccessCard::dragFile(const app::StoredCapture& capture) {
    // The PNG is written once and its path cached, so dragging and sharing reuse the same file.
    // While writing has not yet given a path, each call tries again.
    if (!dragFile_) {
        if (const std::optional<QByteArray> png = capture.png()) {
            dragFile_ = app::writeDragFile(*png, capture.date());
        }
    }
    return dragFile_;
}

QuickAccessActions
QuickAccessCard::makeScreenshotActions(std::shared_ptr<const app::StoredCapture> stored) {
    // The StoredCapture is shared by every closure and outlives the card; `preferences` is a raw
    // pointer read only when Save runs.
    QPointer<QuickAccessCard> self(this);
    QPointer<QuickAccessManager> manager(manager_);
    app::Preferences* preferences = preferences_;
    QuickAccessActions actions;
    actions.copy = [self, stored] {
        // A capture that keeps its pixels is copied as an image; otherwise its PNG bytes go to the
        // pasteboard with its pixel size and scale, without decoding.
        if (stored->keepsPixels()) {
            if (const std::optional<app::Capture> capture = stored->capture()) {
                app::copyImageToPasteboard(capture->image, std::nullopt, capture->scale);
            }
        } else if (const std::optional<QByteArray> png = stored->png()) {
            app::PasteboardWriter::shared().copyPng(*png, stored->pixelSize(), stored->scale());
        }
        if (self) {
            self->showNote(copiedText());
        }
    };
    actions.save = [self, stored, preferences] {
        const app::ImageFormat format = preferences->imageFormat();
        std::optional<QByteArray> bytes;
        // PNG saves write the stored bytes as they are; other formats decode the pixels and encode
        // them, and a failed decode has already been reported, so it just returns.
        if (format == app::ImageFormat::png) {
            bytes = stored->png();
        } else if (const std::optional<app::Capture> capture = picture(*stored)) {
            bytes = app::encodeImage(capture->image, format, capture->scale);
        } else {
            return;
        }
        // Missing bytes become an encoding error; a cancelled folder choice is not reported
        // (reportUnlessCancelled).
        const app::Result<QString> written =
            bytes ? app::SaveLocation::withFolder([&](const QString& folder) {
                return app::writeUniqueFile(*bytes, folder, stored->date(), format);
            })
                  : app::Result<QString>(app::FileError::encodingFailed());
        if (!written) {
            reportUnlessCancelled(written.error());
            return;
        }
        if (self) {
            self->showNote(savedText());
        }
    };
    actions.saveAs = [self, stored] {
        const std::optional<app::Capture> capture = picture(*stored);
        if (!capture) {
            return;
        }
        // The timer is paused before the panel opens; the card is passed as a QPointer context for
        // the panel, and the result comes back through saveAsFinished.
        if (self) {
            self->beginSaveAs();
        }
        app::saveQuickAccessImageWithPanel(capture->image, capture->date, nullptr,
                                           QPointer<QObject>(self.data()), capture->scale,
                                           [self](std::optional<QString> path) {
                                               if (self) {
                                                   self->saveAsFinished(path);
                                               }
                                           });
    };
    // The card is dismissed only once the pixels are decoded, then the capture goes to the editor;
    // a failed decode leaves the card up.
    actions.edit = CornerAction{QStringLiteral("pencil"), annotateHelp(), [self, manager, stored] {
                                    if (!self || !manager) {
                                        return;
                                    }
                                    const std::optional<app::Capture> capture = picture(*stored);
                                    if (!capture) {
                                        return;
                                    }
                                    manager->dismiss(self, true);
                                    if (manager->onEdit) {
                                        manager->onEdit(*capture);
                                    }
                                }};
    actions.secondary =
        CornerAction{QStringLiteral("pin.fill"), pinHelp(), [self, manager, stored] {
                         if (!self || !manager) {
                             return;
                         }
                         const std::optional<app::Capture> capture = picture(*stored);
                         if (!capture) {
                             return;
                         }
                         manager->dismiss(self, true);
                         if (manager->onPin) {
                             manager->onPin(*capture);
                         }
                     }};
    actions.share = [self, stored](QWidget* anchor) {
        if (!self) {
            return;
        }
        // Sharing uses the same cached drag file; nothing happens when no file could be written or
        // no share service is set.
        if (const std::optional<QString> file = self->dragFile(*stored); file && self->share_) {
            self->share_(*file, anchor);
        }
    };
    actions.close = [self] {
        if (self) {
            self->dismissAnimated();
        }
    };
    // An empty QMimeData is returned when the card is gone or no file exists, so the drag carries
    // nothing. The suggested name is the file name without any extensions.
    actions.dragItem = [self, stored]() -> std::unique_ptr<QMimeData> {
        if (!self) {
            return std::make_unique<QMimeData>();
        }
        const std::optional<QString> file = self->dragFile(*stored);
        if (!file) {
            return std::make_unique<QMimeData>();
        }
        return fileData(*file, QFileInfo(*file).completeBaseName());
    };
    return actions;
}

QuickAccessActions QuickAccessCard::makeRecordingActions(const app::Recording& recording) {
    QPointer<QuickAccessCard> self(this);
    QPointer<QuickAccessManager> manager(manager_);
    QuickAccessActions actions;
    actions.copy = [self, recording] {
        // The URL list serves programs that take URIs; the clipboard takes ownership of the
        // released data.
        auto data = std::make_unique<QMimeData>();
        data->setUrls({recording.url});
        // File managers paste this as the file itself.
        data->setData(QStringLiteral("x-special/gnome-copied-files"),
                      "copy\n" + recording.url.toEncoded());
        QGuiApplication::clipboard()->setMimeData(data.release());
        if (self) {
            self->showNote(copiedText());
        }
    };
    actions.save = [self, recording] {
        // The folder comes from SaveLocation; recording::saveCopy writes the copy there.
        const app::Result<QString> saved = app::SaveLocation::withFolder(
            [&](const QString& folder) { return recording::saveCopy(recording, folder); });
        if (!saved) {
            reportUnlessCancelled(saved.error());
            return;
        }
        if (self) {
            self->showNote(savedText());
        }
    };
    actions.saveAs = [self, recording] {
        if (self) {
            self->beginSaveAs();
        }
        recording::saveAs(recording, nullptr, [self](std::optional<QString> path) {
            if (self) {
                self->saveAsFinished(path);
            }
        });
    };
    // Only videos get the editing corner action; a GIF has no edit action.
    if (recording.format == app::Recording::Format::video) {
        actions.edit =
            CornerAction{QStringLiteral("scissors"), editVideoHelp(), [self, manager, recording] {
                             if (!self || !manager) {
                                 return;
                             }
                             manager->dismiss(self, true);
                             if (manager->onEditRecording) {
                                 manager->onEditRecording(recording);
                             }
                         }};
    }
    actions.secondary = CornerAction{QStringLiteral("play.fill"), playHelp(), [recording] {
                                         // The card stays, its timer running.
                                         app::Workspace::openFile(recording.url.toLocalFile());
                                     }};
    // The share function is copied into the closure, not reached through the card, so Share keeps
    // working after the card is gone.
    actions.share = [share = share_, recording](QWidget* anchor) {
        if (share) {
            share(recording::shareCopy(recording), anchor);
        }
    };
    actions.close = [self] {
        if (self) {
            self->dismissAnimated();
        }
    };
    actions.dragItem = [recording]() -> std::unique_ptr<QMimeData> {
        // File managers name a dropped file after its URL and pass over the
        // suggested name: the working file's name is a UUID, so the drag
        // carries the link under the recording's name that Share hands out.
        return fileData(recording::shareCopy(recording), recordingName(recording));
    };
    return actions;
}

QPropertyAnimation* QuickAccessCard::runAnimation(const QByteArray& property, const QVariant& to,
                                                  std::chrono::milliseconds duration, Curve curve) {
    // The animation is parented to the window and deletes itself when stopped; with no start value
    // set, it starts from the property's current value.
    auto* animation = new QPropertyAnimation(window_.get(), property, window_.get());
    animation->setDuration(static_cast<int>(duration.count()));
    animation->setEndValue(to);
    animation->setEasingCurve(easing(static_cast<int>(curve)));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QVariantAnimation* QuickAccessCard::runSlide(const QPoint& to, std::chrono::milliseconds duration,
                                             Curve curve) {
    // Each step moves the window with slideFrame; only a slide that reaches its end calls
    // settle(to), as stop() does not emit finished.
    QuickAccessCardWindow* window = window_.get();
    auto* animation = new QVariantAnimation(window);
    animation->setDuration(static_cast<int>(duration.count()));
    animation->setStartValue(window->shownAt());
    animation->setEndValue(to);
    animation->setEasingCurve(easing(static_cast<int>(curve)));
    connect(animation, &QVariantAnimation::valueChanged, window,
            [window](const QVariant& at) { window->slideFrame(at.toPoint()); });
    connect(animation, &QVariantAnimation::finished, window, [window, to] { window->settle(to); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

void QuickAccessCard::appear(const QPoint& from, const QPoint& to, bool animate) {
    // target_ is recorded first so that a later slideTo to the same place is skipped.
    target_ = to;
    if (!animate) {
        window_->move(to);
        window_->show();
        return;
    }
    window_->move(from);
    // Fading in is done only on a translucent surface; otherwise the card just slides. Slide and
    // fade share the appear duration and curve.
    const bool fades = window_->surface().isTranslucent();
    if (fades) {
        window_->setWindowOpacity(0);
    }
    window_->show();
    slide_ = runSlide(to, QuickAccessManager::appearDuration, Curve::appear);
    if (fades) {
        fade_ =
            runAnimation("windowOpacity", 1.0, QuickAccessManager::appearDuration, Curve::appear);
    }
}

void QuickAccessCard::slideTo(const QPoint& to, bool animate) {
    // Skipped while leaving, or when `to` is already the target and a slide is running or the
    // window already stands there.
    if (leaving_ || (to == target_ && (slide_ || window_->shownAt() == to))) {
        return;
    }
    target_ = to;
    if (slide_) {
        // The running slide is stopped, and the new one starts from where the window stands now,
        // so a restack in mid-slide carries on from there.
        slide_->stop();
    }
    if (!animate) {
        window_->settle(to);
        return;
    }
    slide_ = runSlide(to, QuickAccessManager::restackDuration, Curve::restack);
}

void QuickAccessCard::slideOut(app::ScreenCorner corner, bool animate) {
    if (leaving_) {
        return;
    }
    // Runs once: the timers, the note and any slide or fade are stopped before leaving.
    leaving_ = true;
    stopAutoClose();
    noteDismissal_.reset();
    if (slide_) {
        slide_->stop();
    }
    if (fade_) {
        fade_->stop();
    }
    if (!animate) {
        window_->hide();
        release();
        return;
    }
    // The offstage point is worked out from where the window stands, its width and the corner.
    const QPoint to = QuickAccessStack::offstage(window_->shownAt(), window_->width(), corner);
    QVariantAnimation* out = runSlide(to, QuickAccessManager::dismissDuration, Curve::dismiss);
    if (window_->surface().isTranslucent()) {
        runAnimation("windowOpacity", 0.0, QuickAccessManager::dismissDuration, Curve::dismiss);
    }
    // Only the slide's end hides the window and releases the card; the fade, if any, runs
    // alongside it.
    connect(out, &QVariantAnimation::finished, this, [this] {
        window_->hide();
        release();
    });
}

void QuickAccessCard::release() {
    // A modal panel or a drag started from the view runs its own event loop
    // inside the view's handler; the card goes once that has returned.
    if (view()->isBusy()) {
        // Queued, so the deletion is scheduled only after the view's signal handler has returned.
        connect(view(), &QuickAccessCardView::becameIdle, this, &QObject::deleteLater,
                Qt::QueuedConnection);
        return;
    }
    deleteLater();
}

} // namespace delivery

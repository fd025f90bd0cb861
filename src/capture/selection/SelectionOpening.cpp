/*
 * Opens an interactive capture selection. It first checks that there are displays, then freezes
 * one picture per screen and reads the window list, and hands both to a SelectionSession together
 * with the user's magnifier and crosshair preferences. The running session comes back as an owned
 * QObject. A CaptureError comes back instead when there are no displays or the snapshots fail. The
 * completion goes to the session's begin and gets the outcome later. The window-picture source
 * decides, per window, whether the frozen snapshots still show that window or the screen must be
 * read again.
 */
#include "capture/selection/SelectionOpening.h"

#include "app/HotKeyCenter.h"
#include "app/Preferences.h"
#include "capture/ScreenCapturer.h"
#include "capture/selection/SelectionSession.h"
#include "desktop/ScreenGeometry.h"
#include "desktop/WindowList.h"

#include <QGuiApplication>

#include <algorithm>

namespace capture {

std::variant<std::unique_ptr<QObject>, desktop::CaptureError>
openCaptureSelection(SelectionMode mode, bool takesPictures, const QString& hint,
                     std::function<void(const SelectionOutcome&)> completion) {
    // Checked before any snapshot is taken, so an empty layout fails early with noDisplays.
    if (desktop::ScreenGeometry::captureDisplays().isEmpty()) {
        return desktop::CaptureError::noDisplays;
    }
    // These frozen pictures are what each overlay view shows and what area and display picks are
    // cut from; an error from the capturer is returned unchanged.
    auto taken = ScreenCapturer::displaySnapshots(QGuiApplication::screens(), false,
                                                  ScreenCapturer::keepSet());
    if (const auto* error = std::get_if<desktop::CaptureError>(&taken)) {
        return *error;
    }
    std::vector<desktop::DisplaySnapshot> snapshots =
        std::move(std::get<std::vector<desktop::DisplaySnapshot>>(taken));

    // The list as it stood when the snapshots were taken; it seeds the machine and is also kept by
    // the lambda below to tell moved windows apart.
    std::vector<desktop::WindowInfo> atOpening = desktop::WindowList::copyWindowInfo();

    SelectionSession::Sources sources;
    // Read afresh on each call, unlike atOpening.
    sources.windows = [] { return desktop::WindowList::copyWindowInfo(); };
    sources.windowPicture = [snapshots,
                             atOpening](std::uint32_t id) -> std::optional<SelectionPicture> {
        // The pictures taken at opening show the window only where it stood
        // then: one that opened or moved since is read from the screen now.
        const std::optional<QRectF> now = desktop::WindowList::bounds(id);
        // A window counts as unmoved only if one with the same id had exactly this frame at
        // opening; a window with no bounds now is never unmoved.
        const bool unmoved = now && std::any_of(atOpening.begin(), atOpening.end(),
                                                [&](const desktop::WindowInfo& window) {
                                                    return window.id == id && window.frame == *now;
                                                });
        // Handing windowImage an empty snapshot list is what makes it read the screen now rather
        // than the frozen pictures.
        auto picture = ScreenCapturer::windowImage(
            id, unmoved ? snapshots : std::vector<desktop::DisplaySnapshot>{});
        // Any other result gives nullopt, and takeSelectionPicture then falls back to cropping the
        // clicked display's snapshot.
        if (auto* alone = std::get_if<WindowPicture>(&picture)) {
            return SelectionPicture{alone->image, alone->scale, alone->alone};
        }
        return std::nullopt;
    };
    const app::Preferences& preferences = app::Preferences::shared();
    SelectionSession::Options options;
    options.mode = mode;
    options.showsMagnifier = preferences.showMagnifier();
    options.showsCrosshair = preferences.showCrosshair();
    options.takesPictures = takesPictures;
    options.hint = hint;

    // The lambda above holds its own copies of snapshots and atOpening, so both can be moved into
    // the session here.
    auto session =
        std::make_unique<SelectionSession>(std::move(snapshots), std::move(atOpening), options,
                                           std::move(sources), app::HotKeyCenter::shared());
    session->begin(std::move(completion));
    // Ownership passes to the caller; dropping the session before its outcome still takes the
    // overlay down, through its destructor.
    return std::unique_ptr<QObject>(session.release());
}

} // namespace capture

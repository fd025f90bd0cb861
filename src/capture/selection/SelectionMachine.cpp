/*
 * Keeps the selection overlay's state for every display at once and turns pointer, key and display
 * events into commands (choose a pick, or cancel), along with repaint damage for each view. Each
 * display has a SelectionViewState that holds its pointer and drag corners in view coordinates.
 * Window mode also tracks a single hovered window, taken from a list that can be reloaded through
 * windowSource_. Every change to a view passes through changeView, which records what was drawn
 * before and after the change; the views collect this with takeDamage. After startTakingPicture or
 * close, most events return an empty command.
 */
#include "capture/selection/SelectionMachine.h"

#include "capture/selection/SelectionGeometry.h"
#include "desktop/ScreenGeometry.h"
#include "desktop/WindowList.h"

#include <algorithm>
#include <utility>

namespace capture {

namespace {

// Equal only when both lists have the same length and each pair, in order, has the same id and
// frame. Other fields are not compared, so a change only in those leaves windows_ as it was.
bool sameIdsAndFrames(const std::vector<desktop::WindowInfo>& a,
                      const std::vector<desktop::WindowInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const desktop::WindowInfo& x, const desktop::WindowInfo& y) {
                          return x.id == y.id && QRectF(x.frame) == QRectF(y.frame);
                      });
}

QRectF grown(const QRectF& r, qreal by) {
    return r.adjusted(-by, -by, by, by);
}

} // namespace

QRectF SelectionViewState::selection() const {
    // Empty while no drag is under way. During a drag the rectangle is normalised, so dragging up
    // and to the left still gives a positive width and height.
    return isDragging() ? selection::rectBetween(*dragOrigin, *dragPoint) : QRectF();
}

QRectF SelectionViewState::bounds() const {
    return QRectF(QPointF(0, 0), selection::displaySize(display));
}

// damage_ is sized from displays before the loop moves each display into views_. The two vectors
// therefore hold one entry per display at the same index.
SelectionMachine::SelectionMachine(std::vector<desktop::CaptureDisplay> displays,
                                   std::vector<desktop::WindowInfo> windows, Options options,
                                   WindowSource windowSource)
    : damage_(displays.size())
    , windows_(std::move(windows))
    , options_(std::move(options))
    , windowSource_(std::move(windowSource))
    , mode_(options_.mode) {
    views_.reserve(displays.size());
    for (desktop::CaptureDisplay& display : displays) {
        views_.push_back(SelectionViewState{std::move(display), false, {}, {}, {}});
    }
}

// Builds the first state in order: hover, then each view's pointer, then the mode. In window mode
// the mode step reloads the list; in either mode it clears any drag and marks every view for a
// full repaint, so the first paint draws everything.
void SelectionMachine::begin(QPointF pointer) {
    updateHover(pointer, false);
    for (int i = 0; i < viewCount(); ++i) {
        movePointer(i, pointer);
    }
    applyMode(pointer);
}

template <typename Change> void SelectionMachine::changeView(int view, Change change) {
    // Damage is taken both before and after the change: the areas the old state drew must be
    // repainted to erase it, and those of the new state to show it. Rects only pile up until
    // takeDamage empties them.
    std::vector<QRectF> before = dirtyRects(view);
    change(views_[view]);
    std::vector<QRectF> after = dirtyRects(view);
    std::vector<QRectF>& rects = damage_[view].rects;
    rects.insert(rects.end(), before.begin(), before.end());
    rects.insert(rects.end(), after.begin(), after.end());
}

void SelectionMachine::updateHover(QPointF global, bool force) {
    std::optional<quint32> display;
    // The first view whose frame holds the point wins; if none does, display stays empty.
    for (const SelectionViewState& view : views_) {
        if (desktop::ScreenGeometry::frameContains(view.display.frame, global)) {
            display = view.display.displayID;
            break;
        }
    }
    std::optional<desktop::WindowInfo> window;
    // Outside window mode no window is looked up, so hoveredWindow_ becomes empty.
    if (mode_ == SelectionMode::window) {
        window = windowAt(global);
    }
    // A change of display counts only when the window is the same, so crossing from one display to
    // another over a single window still causes a repaint.
    const bool changed =
        window != hoveredWindow_ || (window == hoveredWindow_ && display != hoveredDisplay_);
    hoveredWindow_ = std::move(window);
    hoveredDisplay_ = display;
    // In window mode every view is repainted whole, because the highlighted window can span
    // displays. force asks for this even when nothing changed.
    if ((changed || force) && mode_ == SelectionMode::window) {
        for (Damage& damage : damage_) {
            damage.whole = true;
        }
    }
}

QList<desktop::CaptureDisplay> SelectionMachine::displays() const {
    QList<desktop::CaptureDisplay> displays;
    for (const SelectionViewState& view : views_) {
        displays.append(view.display);
    }
    return displays;
}

std::optional<desktop::WindowInfo> SelectionMachine::windowAt(QPointF global) const {
    const QList<desktop::CaptureDisplay> all = displays();
    // On a display, each window is tested in that display's local coordinates, in list order, and
    // the first one holding the point wins. A point on a display but over no window gives no
    // window. Only a point outside every display falls back to WindowList::window with global
    // coordinates.
    for (const SelectionViewState& view : views_) {
        if (!desktop::ScreenGeometry::frameContains(view.display.frame, global)) {
            continue;
        }
        // On the display under the pointer, where each window stands on it.
        const QPointF local = global - view.display.frame.topLeft();
        for (const desktop::WindowInfo& candidate : windows_) {
            if (desktop::ScreenGeometry::frameContains(
                    desktop::ScreenGeometry::toLocalAcross(view.display, candidate.frame, all),
                    local)) {
                return candidate;
            }
        }
        return std::nullopt;
    }
    return desktop::WindowList::window(global, windows_);
}

std::optional<QRectF> SelectionMachine::hoveredWindowIn(int view) const {
    if (!hoveredWindow_) {
        return std::nullopt;
    }
    return desktop::ScreenGeometry::toLocalAcross(views_.at(view).display, hoveredWindow_->frame,
                                                  displays());
}

void SelectionMachine::movePointer(int view, QPointF global) {
    const QRectF frame(views_[view].display.frame);
    std::optional<QPointF> pointer;
    // A view whose frame does not hold the point gets an empty pointer, which hides its crosshair
    // and magnifier.
    if (desktop::ScreenGeometry::frameContains(frame, global)) {
        pointer = global - frame.topLeft();
    }
    changeView(view, [&](SelectionViewState& state) { state.pointer = pointer; });
}

void SelectionMachine::clearDrag(int view) {
    changeView(view, [](SelectionViewState& state) {
        state.dragOrigin.reset();
        state.dragPoint.reset();
    });
}

void SelectionMachine::applyMode(QPointF global) {
    if (mode_ == SelectionMode::window) {
        // The reload here skips its own hover update, because the forced updateHover just after it
        // covers that. Then every view drops any drag under way and is repainted whole.
        reloadWindows(global, false);
    }
    updateHover(global, true);
    for (int i = 0; i < viewCount(); ++i) {
        clearDrag(i);
        damage_[i].whole = true;
    }
}

void SelectionMachine::reloadWindows(QPointF global, bool alwaysHover) {
    // With no source, the list reloads as empty. An unchanged list returns early, so hover and
    // damage stay as they were.
    std::vector<desktop::WindowInfo> fresh =
        windowSource_ ? windowSource_() : std::vector<desktop::WindowInfo>{};
    if (sameIdsAndFrames(fresh, windows_)) {
        return;
    }
    windows_ = std::move(fresh);
    if (alwaysHover) {
        updateHover(global, true);
    }
}

SelectionMachine::Command SelectionMachine::pointerMoved(QPointF global) {
    if (isTakingPicture_ || isClosed_) {
        return {};
    }
    updateHover(global, false);
    // Every view, not only the one under the pointer: a view that missed its
    // leave event would otherwise keep a stale crosshair.
    for (int i = 0; i < viewCount(); ++i) {
        movePointer(i, global);
    }
    return {};
}

SelectionMachine::Command SelectionMachine::pointerLeft(int view) {
    if (isClosed_) {
        return {};
    }
    // Only this view's pointer is cleared. Because isTakingPicture_ is not checked, a leave still
    // clears the pointer while the picture is being taken.
    changeView(view, [](SelectionViewState& state) { state.pointer.reset(); });
    return {};
}

SelectionMachine::Command SelectionMachine::pressed(int view, QPointF local, QPointF global) {
    if (isTakingPicture_ || isClosed_) {
        return {};
    }
    SelectionViewState& state = views_[view];
    if (mode_ == SelectionMode::area) {
        // In area mode a press starts a drag at the snapped corner, with origin and point equal,
        // which is an empty selection.
        const QPointF p = selection::dragCorner(local, state.bounds().size(), state.display.scale);
        changeView(view, [&](SelectionViewState& s) {
            s.dragOrigin = p;
            s.dragPoint = p;
        });
        return {};
    }
    // Window mode picks on the press, against the windows of this moment.
    reloadWindows(global, true);
    // The hover update is not forced, since reloadWindows already forced one if the list changed.
    // With no window under the pointer, the whole display is chosen.
    updateHover(global, false);
    if (hoveredWindow_) {
        return Command::choose(SelectionPick::ofWindow(*hoveredWindow_, state.display));
    }
    return Command::choose(SelectionPick::ofDisplay(state.display));
}

SelectionMachine::Command SelectionMachine::dragged(int view, QPointF local, bool shift) {
    SelectionViewState& state = views_[view];
    // Ignored unless pressed gave this view a drag origin.
    if (mode_ != SelectionMode::area || !state.dragOrigin || isTakingPicture_ || isClosed_) {
        return {};
    }
    const QSizeF size = state.bounds().size();
    // The crosshair, magnifier and coordinates stay on the pointer's pixel
    // where the area's corner goes on to the display's edge.
    QPointF corner = selection::dragCorner(local, size, state.display.scale);
    QPointF pointer = selection::clampToBounds(local, size);
    // With Shift held, the corner and the pointer are each squared from the same origin. The
    // pointer then stays on its pixel while the corner can still reach the display's edge.
    if (shift) {
        corner = selection::squareCorner(*state.dragOrigin, corner, size);
        pointer = selection::squareCorner(*state.dragOrigin, pointer, size);
    }
    changeView(view, [&](SelectionViewState& s) {
        s.dragPoint = corner;
        s.pointer = pointer;
    });
    return {};
}

SelectionMachine::Command SelectionMachine::released(int view) {
    SelectionViewState& state = views_[view];
    if (mode_ != SelectionMode::area || !state.isDragging() || isTakingPicture_ || isClosed_) {
        return {};
    }
    const QRectF rect = state.selection();
    // A selection under 4 pt on either side counts as a click: the drag is dropped and the overlay
    // stays open.
    if (rect.width() >= 4 && rect.height() >= 4) {
        return Command::choose(SelectionPick::area(state.display, rect));
    }
    clearDrag(view);
    return {};
}

SelectionMachine::Command SelectionMachine::keyPressed(Key key, QPointF global) {
    switch (key) {
    case Key::space:
        if (isTakingPicture_ || isClosed_) {
            return {};
        }
        // Space toggles between area and window mode.
        mode_ = mode_ == SelectionMode::area ? SelectionMode::window : SelectionMode::area;
        applyMode(global);
        return {};
    case Key::escape:
        return cancelRequested();
    case Key::other:
        return {};
    }
    // Reached only for a value outside the enumeration.
    return {};
}

SelectionMachine::Command SelectionMachine::cancelRequested() const {
    if (isTakingPicture_ || isClosed_) {
        return {};
    }
    return Command::cancel();
}

void SelectionMachine::refreshWindows(QPointF global) {
    if (isTakingPicture_ || isClosed_) {
        return;
    }
    reloadWindows(global, true);
}

SelectionMachine::Command SelectionMachine::displayRemoved(quint32 displayID) const {
    // Removing a display that has a view requests a cancel; displays without a view are ignored.
    if (viewOf(displayID) < 0 || isClosed_) {
        return {};
    }
    return cancelRequested();
}

void SelectionMachine::startTakingPicture() {
    // From here on most events are ignored and the crosshair and magnifier are hidden, but the
    // views are not marked closed.
    isTakingPicture_ = true;
}

void SelectionMachine::close() {
    isClosed_ = true;
    for (SelectionViewState& view : views_) {
        view.isClosed = true;
    }
}

int SelectionMachine::viewOf(quint32 displayID) const {
    for (int i = 0; i < viewCount(); ++i) {
        if (views_[i].display.displayID == displayID) {
            return i;
        }
    }
    return -1;
}

bool SelectionMachine::isCrosshairShown(int view) const {
    const SelectionViewState& state = views_.at(view);
    // The crosshair hides during a drag, but the magnifier stays shown then and follows the
    // clamped pointer.
    return !state.isClosed && options_.showsCrosshair && mode_ == SelectionMode::area &&
           !state.isDragging() && state.pointer && !isTakingPicture_;
}

bool SelectionMachine::isMagnifierShown(int view) const {
    const SelectionViewState& state = views_.at(view);
    return !state.isClosed && options_.showsMagnifier && mode_ == SelectionMode::area &&
           state.pointer && !isTakingPicture_;
}

std::vector<QRectF> SelectionMachine::occluders(int view) const {
    std::vector<QRectF> result;
    if (!hoveredWindow_) {
        return result;
    }
    const QList<desktop::CaptureDisplay> all = displays();
    // Each frame that WindowList::windows gives for the hovered window is converted into this
    // view's coordinates. The result is empty when no window is hovered.
    for (const auto& frame : desktop::WindowList::windows(*hoveredWindow_, windows_)) {
        result.push_back(
            desktop::ScreenGeometry::toLocalAcross(views_.at(view).display, QRectF(frame), all));
    }
    return result;
}

std::vector<QRectF> SelectionMachine::dirtyRects(int view) const {
    const SelectionViewState& state = views_.at(view);
    const QRectF bounds = state.bounds();
    // In window mode every change repaints the whole view.
    if (mode_ == SelectionMode::window) {
        return {bounds};
    }
    std::vector<QRectF> rects;
    // Before a drag only the crosshair's two bands are needed. During a drag it is the selection
    // grown by 3 pt and its size label grown by 2 pt, since the crosshair is hidden then.
    if (!state.isDragging()) {
        if (isCrosshairShown(view)) {
            for (const QRectF& band :
                 selection::crosshairRects(*state.pointer, bounds, state.display.scale)) {
                rects.push_back(band);
            }
        }
    } else {
        const QRectF selectionRect = state.selection();
        rects.push_back(grown(selectionRect, 3));
        rects.push_back(grown(selection::sizeLabelFrame(selectionRect, bounds.size()), 2));
    }
    if (isMagnifierShown(view) && state.pointer) {
        // The magnifier's frame is grown by 16 pt.
        rects.push_back(grown(selection::magnifierFrame(*state.pointer, bounds.size()), 16));
    }
    // Whenever there is a hint, its pill is included, so every change repaints it too.
    if (!options_.hint.isEmpty()) {
        rects.push_back(grown(selection::hintPillFrame(options_.hint, bounds.width()), 2));
    }
    return rects;
}

SelectionMachine::Damage SelectionMachine::takeDamage(int view) {
    // Hands over the damage gathered so far and leaves an empty Damage in its place, so each rect
    // is reported only once.
    return std::exchange(damage_.at(view), Damage{});
}

} // namespace capture

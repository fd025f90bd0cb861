/*
 * Turns pointer and key input on the canvas into edits of the EditorDocument. mouseDown chooses
 * what a press does by ordered rules: crop tool, then a handle of the selected mark, then a mark
 * under the pointer, then a new mark. The chosen Gesture is held in gesture_, fed by mouseDragged
 * and finished by mouseUp. Document changes are opened with beginChange before a resize, move, new
 * mark or text edit, and commitTextEditing closes a text edit with endChange. The host supplies
 * the view size, focus and the floating text field.
 */
#include "editor/canvas/CanvasController.h"

#include "annotation/AnnotationGeometry.h"
#include "annotation/EditorDocument.h"
#include "annotation/Tool.h"
#include "platform/MainThread.h"

#include <cmath>

namespace editor {

using annotation::Annotation;
using annotation::EditorDocument;
using annotation::Point;
using annotation::Rect;
using annotation::ShapeKind;
using annotation::Tool;

namespace {

// Reach of a mark's handles and tolerance of the hit test, in view points.
constexpr double kHandleReach = 8.0;
// markAt divides this by the zoom scale, so the tolerance stays 6 view points: at scale 2 it is 3
// image points.
constexpr double kHitTolerance = 6.0;
// Beyond this margin around the canvas the pointer is the plain arrow.
constexpr double kCursorMargin = 12.0;

// The result is in the same unit as the inputs; handleNear passes view points.
double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The topmost mark under the image point.
std::optional<Annotation> markAt(const EditorDocument& doc, Point p, double scale) {
    // Searched from the back of the list, so a later mark wins over an earlier one at the same
    // point.
    const std::vector<Annotation>& marks = doc.state().annotations;
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (annotation::contains(*it, p, kHitTolerance / scale)) {
            return *it;
        }
    }
    return std::nullopt;
}

std::optional<annotation::Handle> handleNear(const EditorDocument& doc, const CanvasGeometry& g,
                                             Point v) {
    // Only the selected mark has handles; with nothing selected no handle is ever hit.
    const std::optional<Annotation> selected = doc.selectedAnnotation();
    if (!selected) {
        return std::nullopt;
    }
    for (const auto& [handle, at] : annotation::handles(*selected)) {
        // Handle positions are converted to view points, so the 8-point reach does not change with
        // zoom; the first handle within reach, in the order handles() lists them, wins.
        if (distance(g.toView(at), v) <= kHandleReach) {
            return handle;
        }
    }
    return std::nullopt;
}

bool isText(const std::optional<Annotation>& a) {
    // No annotation counts as not text.
    return a && a->shape.kind() == ShapeKind::text;
}

} // namespace

CanvasController::CanvasController(EditorDocument& document, CanvasHost& host)
    : document_(document), host_(host) {}

CanvasController::~CanvasController() = default;

CanvasGeometry CanvasController::geometry() const {
    // Rebuilt on every call from the document and the current view size, so it follows zoom and
    // resizing.
    return CanvasGeometry::of(document_, host_.viewSize());
}

std::optional<Gesture::Kind> CanvasController::gesture() const {
    if (!gesture_) {
        return std::nullopt;
    }
    return gesture_->kind();
}

// ---- mouse ------------------------------------------------------------------

std::optional<CanvasCursor> CanvasController::mouseDown(const PointerInput& input) {
    platform::assertMainThread();
    // A click while a text is typed only ends the typing.
    if (host_.hasTextField()) {
        commitTextEditing();
        return std::nullopt;
    }
    host_.focusCanvas();
    // A gesture left open (the mouse went up outside the window, unseen)
    // ends before the next one begins.
    if (gesture_) {
        const CanvasGeometry g = geometry();
        GestureContext context{document_, g};
        // Moved out first, so gesture_ is already empty while finish runs.
        std::unique_ptr<Gesture> stale = std::move(gesture_);
        stale->finish(context);
    }
    // Taken again after the stale gesture finished, since that finish may have changed the
    // document.
    const CanvasGeometry g = geometry();
    const Point v = input.view;
    const Point p = g.toImage(v);

    // The rules in order; the first that applies decides.
    if (document_.tool() == Tool::crop) {
        GestureContext context{document_, g};
        // The crop tool takes every press, even one on a mark or a handle.
        gesture_ = cropGesture(context, v, p);
        return std::nullopt;
    }
    if (startAtHandle(g, v)) {
        return std::nullopt;
    }
    if (startOnMark(g, input, p)) {
        // The closed hand is returned only when a move gesture began; a double-click that opened a
        // text field returns no cursor.
        return gesture_ ? std::optional(CanvasCursor::closedHand) : std::nullopt;
    }
    startNewMark(g, v, p);
    return std::nullopt;
}

// The selected mark's handles win over any mark on top of them.
bool CanvasController::startAtHandle(const CanvasGeometry& g, Point v) {
    const std::optional<annotation::Handle> handle = handleNear(document_, g, v);
    if (!handle) {
        return false;
    }
    document_.beginChange();
    // handleNear found a handle, so a mark is selected and its ID is present.
    gesture_ = resizeGesture(*document_.selectedID(), *handle);
    return true;
}

bool CanvasController::startOnMark(const CanvasGeometry& g, const PointerInput& input, Point p) {
    const std::optional<Annotation> hit = markAt(document_, p, g.scale);
    if (!hit) {
        return false;
    }
    // Selecting and opening a change come first, for both the text edit and the move below.
    document_.select(hit->id);
    document_.beginChange();
    // Only a double-click on a text opens its field; a single click, or a double-click on any
    // other shape, moves the mark.
    if (input.clickCount == 2 && hit->shape.kind() == ShapeKind::text) {
        startTextEditing(hit->id);
        return true;
    }
    gesture_ = moveGesture(hit->id, p);
    return true;
}

void CanvasController::startNewMark(const CanvasGeometry& g, Point v, Point p) {
    // Deselects first, so a press on empty space clears the selection even when no mark is made.
    document_.select(std::nullopt);
    // The margin around the canvas only deselects.
    if (!g.canvasRect().contains(v)) {
        return;
    }
    // When the document makes no mark at this point, the press only deselected.
    const std::optional<Annotation> mark = document_.newAnnotation(p);
    if (!mark) {
        return;
    }
    const ShapeKind kind = mark->shape.kind();
    // Texts and counters are placed by one click; the other shapes are drawn out by dragging.
    const bool placed = kind == ShapeKind::text || kind == ShapeKind::counter;
    // Texts and counters are drawn clipped to the shown image: one placed on
    // the background would never be seen.
    if (placed && !g.layout.crop.contains(p)) {
        return;
    }
    // The change opens before the add, so the new mark and its drag or typing become one undo
    // step.
    document_.beginChange();
    document_.addAnnotation(*mark);
    if (kind == ShapeKind::counter) {
        // The badge just placed follows the mouse.
        document_.setSelectedID(mark->id);
        gesture_ = moveGesture(mark->id, p);
    } else if (kind == ShapeKind::text) {
        document_.setSelectedID(mark->id);
        startTextEditing(mark->id);
    } else {
        // Other shapes grow from p as the mouse drags.
        gesture_ = createGesture(mark->id, p);
    }
}

void CanvasController::mouseDragged(const PointerInput& input) {
    platform::assertMainThread();
    if (!gesture_) {
        return;
    }
    const CanvasGeometry g = geometry();
    GestureContext context{document_, g};
    // The drag point is converted to image points; Shift goes to the gesture unchanged.
    gesture_->drag(context, g.toImage(input.view), input.shift);
}

CanvasCursor CanvasController::mouseUp(const PointerInput& input) {
    platform::assertMainThread();
    if (gesture_) {
        const CanvasGeometry g = geometry();
        GestureContext context{document_, g};
        // As in mouseDown, gesture_ is cleared before finish runs.
        std::unique_ptr<Gesture> finished = std::move(gesture_);
        finished->finish(context);
    }
    // The cursor reflects the document after the gesture finished.
    return cursorAt(input.view);
}

CanvasCursor CanvasController::cursorAt(Point v) const {
    const CanvasGeometry g = geometry();
    // Example: for a canvas spanning x 0 to 100, a pointer at x 110 is still inside the 12-point
    // margin and gets no arrow.
    if (!g.canvasRect().outsetBy(kCursorMargin).contains(v)) {
        return CanvasCursor::arrow;
    }
    if (document_.tool() == Tool::crop) {
        return CanvasCursor::crosshair;
    }
    // Same precedence as mouseDown: handles, then marks, then the tool.
    if (handleNear(document_, g, v)) {
        return CanvasCursor::crosshair;
    }
    if (markAt(document_, g.toImage(v), g.scale)) {
        return CanvasCursor::openHand;
    }
    return document_.tool() == Tool::text ? CanvasCursor::iBeam : CanvasCursor::crosshair;
}

// ---- keys and commands -----------------------------------------------------

bool CanvasController::keyPress(const KeyInput& input) {
    platform::assertMainThread();
    // Masked to the four modifiers so other flags (such as the keypad flag) do not spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers mods = input.modifiers & (Qt::ShiftModifier | Qt::ControlModifier |
                                                          Qt::AltModifier | Qt::MetaModifier);
    // The editor's commands, for a window without a menu that takes them.
    if (mods == Qt::ControlModifier && input.key == Qt::Key_Z) {
        perform(CanvasCommand::undo);
        return true;
    }
    // Exact matches: Ctrl+Alt+Z is neither undo nor redo.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && input.key == Qt::Key_Z) {
        perform(CanvasCommand::redo);
        return true;
    }
    if (mods == Qt::ControlModifier && input.key == Qt::Key_C) {
        perform(CanvasCommand::copy);
        return true;
    }

    const std::optional<QUuid> selected = document_.selectedID();
    switch (input.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return is consumed even when there is no crop and no text selected.
        if (document_.tool() == Tool::crop) {
            document_.applyCrop();
        } else if (isText(document_.selectedAnnotation())) {
            document_.beginChange();
            // Opens a change for the edit; commitTextEditing ends it.
            startTextEditing(*selected);
        }
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (selected) {
            // Delete and Backspace are consumed even with nothing selected.
            document_.removeAnnotation(*selected);
        }
        return true;
    case Qt::Key_Escape:
        // Escape is always consumed.
        if (document_.tool() == Tool::crop) {
            // Leaving the crop tool drops the draft.
            document_.setTool(document_.previousTool());
        } else {
            document_.select(std::nullopt);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (selected) {
            // Shift moves ten times farther: Shift+Left gives dx -10, dy 0.
            const double step = (mods & Qt::ShiftModifier) ? 10 : 1;
            const double dx = input.key == Qt::Key_Left    ? -step
                              : input.key == Qt::Key_Right ? step
                                                           : 0;
            const double dy = input.key == Qt::Key_Up     ? -step
                              : input.key == Qt::Key_Down ? step
                                                          : 0;
            document_.moveAnnotation(*selected, dx, dy);
            return true;
        }
        // An arrow with nothing selected goes on to the tool letters below.
        break;
    default:
        break;
    }

    // A tool's letter, as the key types it in the current layout; Shift does
    // not stop it, the other modifiers do.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    // Keys that type nothing cannot pick a tool.
    if (input.text.isEmpty()) {
        return false;
    }
    // Lowercased, so Shift+R picks the same tool as r; the first tool in allCases order with that
    // letter wins.
    const QString letter = input.text.left(1).toLower();
    for (Tool tool : annotation::tools::allCases()) {
        if (annotation::shortcutKey(tool) == letter) {
            document_.setTool(tool);
            return true;
        }
    }
    return false;
}

void CanvasController::perform(CanvasCommand command) {
    platform::assertMainThread();
    switch (command) {
    case CanvasCommand::undo:
        // Undo and redo are ignored while a gesture is open, as isEnabled reports.
        if (!gesture_) {
            document_.undo();
        }
        break;
    case CanvasCommand::redo:
        if (!gesture_) {
            document_.redo();
        }
        break;
    case CanvasCommand::copy:
        // Copy is left to the callback; with none set the command does nothing.
        if (onCopyImage_) {
            onCopyImage_();
        }
        break;
    case CanvasCommand::deleteSelection:
        if (const std::optional<QUuid> selected = document_.selectedID()) {
            document_.removeAnnotation(*selected);
        }
        break;
    }
}

bool CanvasController::isEnabled(CanvasCommand command) const {
    switch (command) {
    // A drag under way is one step, undone once it ends: undo in the middle
    // of it would cut the rest into a step for every move of the mouse.
    case CanvasCommand::undo:
        // Undo needs both no open gesture and a non-empty undo stack.
        return !gesture_ && !document_.undoStack().empty();
    case CanvasCommand::redo:
        return !gesture_ && !document_.redoStack().empty();
    case CanvasCommand::copy:
        return true;
    case CanvasCommand::deleteSelection:
        return document_.selectedID().has_value();
    }
    // Reached only for a value outside the listed commands.
    return true;
}

// ---- the text field ----------------------------------------------------------

void CanvasController::startTextEditing(const QUuid& id) {
    platform::assertMainThread();
    const std::optional<Annotation> mark = document_.annotation(id);
    // Only text marks open a field; for any other ID nothing changes.
    if (!isText(mark)) {
        return;
    }
    // A field still open for another text is committed first, so only one text is edited at a
    // time.
    commitTextEditing();
    document_.setEditingTextID(id);
    // isText above guarantees the label exists; the field opens with the current text.
    host_.openTextField(mark->shape.textLabel()->string);
}

void CanvasController::commitTextEditing() {
    platform::assertMainThread();
    if (!host_.hasTextField()) {
        return;
    }
    // The field closes before the edited ID is cleared.
    host_.closeTextField();
    if (const std::optional<QUuid> id = document_.editingTextID()) {
        document_.setEditingTextID(std::nullopt);
        const std::optional<Annotation> mark = document_.annotation(*id);
        // A text of nothing but spaces and line breaks is no mark; one with
        // anything in it stays as typed.
        if (isText(mark) && mark->shape.textLabel()->string.trimmed().isEmpty()) {
            document_.removeAnnotation(*id);
        }
    }
    // Runs whenever a field was open, even when no text ID was being edited.
    document_.endChange();
    host_.focusCanvas();
}

void CanvasController::textChanged(const QString& text) {
    platform::assertMainThread();
    const std::optional<QUuid> id = document_.editingTextID();
    if (!host_.hasTextField() || !id) {
        return;
    }
    // Each change writes the whole field text into the mark, then the field is laid out again for
    // the new text.
    document_.setText(text, *id);
    host_.layoutTextField();
}

void CanvasController::syncTextEditing() {
    // When the document no longer edits a text but the field is still open, the field is
    // committed; otherwise it is only laid out again.
    if (!document_.editingTextID() && host_.hasTextField()) {
        commitTextEditing();
        return;
    }
    host_.layoutTextField();
}

} // namespace editor

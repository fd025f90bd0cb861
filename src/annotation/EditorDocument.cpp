/*
 * Holds the editor's state and turns user edits into whole-state undo steps. Plain setters store a
 * value and emit its signal only when the value differs. Edits go through grouped(), which
 * snapshots the state into changeBase_ when no change is open, applies the mutation to a copy,
 * stores it, and then closes the change. Closing pushes the snapshot onto the undo stack and
 * clears redo. Style setters store the style for new marks and also apply it to the selected mark,
 * while selecting a mark copies its style back. undo() and redo() move whole states between the
 * two stacks.
 */
#include "annotation/EditorDocument.h"

#include "annotation/AnnotationGeometry.h"
#include "annotation/CustomColors.h"
#include "annotation/ShapeTraits.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <limits>

namespace annotation {

namespace {

// Colour, size and shadow mean nothing to regions.
bool leavesStyleAlone(ShapeKind kind) {
    return traitsOf(kind).isRegion;
}

// An optional rectangle compared by presence and exact value.
bool sameDraft(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || identical(*a, *b);
}

} // namespace

// The member order matters here. state_ copies `state` before exportedState_ moves from it, and
// sources_ reads capture_ after it has been moved in. Both work because the header declares those
// members earlier. Since the exported state starts equal to the state, a fresh document reports no
// unsaved changes.
EditorDocument::EditorDocument(app::Capture capture, EditorState state, CustomColors* colours,
                               QObject* parent)
    : QObject(parent)
    , capture_(std::move(capture))
    , sources_(capture_.image, capture_.scale)
    , state_(state)
    , color_(RGBA::palette().front())
    , exportedState_(std::move(state))
    , colours_(colours) {
    platform::assertMainThread();
}

EditorDocument::~EditorDocument() = default;

// With no list given, colours go to the process-wide shared list.
CustomColors& EditorDocument::colours() const {
    return colours_ ? *colours_ : CustomColors::shared();
}

// ---- plain observed stores ----------------------------------------------

void EditorDocument::setState(const EditorState& state) {
    platform::assertMainThread();
    if (state == state_) {
        return;
    }
    state_ = state;
    Q_EMIT stateChanged();
}

void EditorDocument::setSelectedID(const std::optional<QUuid>& id) {
    platform::assertMainThread();
    if (id == selectedID_) {
        return;
    }
    selectedID_ = id;
    Q_EMIT selectedIDChanged();
}

void EditorDocument::setEditingTextID(const std::optional<QUuid>& id) {
    platform::assertMainThread();
    if (id == editingTextID_) {
        return;
    }
    editingTextID_ = id;
    Q_EMIT editingTextIDChanged();
}

void EditorDocument::setCropDraft(const std::optional<Rect>& draft) {
    platform::assertMainThread();
    if (sameDraft(draft, cropDraft_)) {
        return;
    }
    cropDraft_ = draft;
    Q_EMIT cropDraftChanged();
}

void EditorDocument::setShowsBackgroundPanel(bool shown) {
    platform::assertMainThread();
    if (shown == showsBackgroundPanel_) {
        return;
    }
    showsBackgroundPanel_ = shown;
    Q_EMIT showsBackgroundPanelChanged();
}

// This and setRedoStack are reached only through endChange and step.
void EditorDocument::setUndoStack(std::vector<EditorState> stack) {
    if (stack == undoStack_) {
        return;
    }
    undoStack_ = std::move(stack);
    Q_EMIT undoStackChanged();
}

void EditorDocument::setRedoStack(std::vector<EditorState> stack) {
    if (stack == redoStack_) {
        return;
    }
    redoStack_ = std::move(stack);
    Q_EMIT redoStackChanged();
}

void EditorDocument::markExported(const EditorState& state) {
    platform::assertMainThread();
    if (state == exportedState_) {
        return;
    }
    exportedState_ = state;
    Q_EMIT exportedStateChanged();
}

bool EditorDocument::hasUnsavedChanges() const {
    // A change still open (a text being typed, a drag under way) is
    // recorded only when it closes, yet what it altered is as much at stake:
    // the first text typed into a fresh capture has no undo step while its
    // field is open. A text still blank is nothing to lose.
    EditorState settled = state_;
    // blankEditingText indexes state_, so the same index is valid in this copy.
    if (const std::optional<std::size_t> blank = blankEditingText()) {
        settled.annotations.erase(settled.annotations.begin() + std::ptrdiff_t(*blank));
    }
    // The result needs an undo step, or an open change whose base differs from the settled state,
    // and also a difference from the last export. If you make one edit and undo it, the undo stack
    // is empty, so the result is false. If you export, make an edit, and undo it, the stack is not
    // empty but the state equals the export, so the result is also false.
    const bool changed = !undoStack_.empty() || (changeBase_ && *changeBase_ != settled);
    return changed && settled != exportedState_;
}

std::optional<std::size_t> EditorDocument::blankEditingText() const {
    if (!editingTextID_) {
        return std::nullopt;
    }
    const std::optional<std::size_t> index = indexOfAnnotation(*editingTextID_);
    if (!index) {
        return std::nullopt;
    }
    const TextLabel* label = state_.annotations[*index].shape.textLabel();
    // trimmed() strips white space, so a label holding only spaces or newlines counts as blank.
    // Any other shape is never blank.
    if (label == nullptr || !label->string.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return index;
}

// ---- tool and style -------------------------------------------------------

void EditorDocument::setTool(Tool tool) {
    platform::assertMainThread();
    if (tool == tool_) {
        return;
    }
    const Tool old = tool_;
    tool_ = tool;
    Q_EMIT toolChanged();
    // previousTool_ is written only on entering crop, so applyCrop can later return to the tool
    // used before. The draft starts as the current crop, or as the whole image when there is none.
    if (tool == Tool::crop) {
        previousTool_ = old;
        const Size image = imageSize();
        setCropDraft(state_.crop.value_or(Rect(0, 0, image.width, image.height)));
        setSelectedID(std::nullopt);
    } else {
        // Leaving crop through any other tool throws the draft away without applying it.
        setCropDraft(std::nullopt);
    }
}

void EditorDocument::setColor(const RGBA& colour) {
    platform::assertMainThread();
    if (colour != color_) {
        color_ = colour;
        Q_EMIT colorChanged();
    }
    // The colour is offered to the custom list only when a mark is selected and that mark is not a
    // region. Picking a colour with nothing selected only stores it.
    if (selectedID_) {
        setColor(colour, *selectedID_);
        const std::optional<Annotation> selected = selectedAnnotation();
        if (selected && !leavesStyleAlone(selected->shape.kind())) {
            colours().colorDidChange(colour);
        }
    }
}

void EditorDocument::setSize(double size) {
    platform::assertMainThread();
    if (size != size_) {
        size_ = size;
        Q_EMIT sizeChanged();
    }
    if (selectedID_) {
        setSize(size, *selectedID_);
    }
}

void EditorDocument::setShadow(bool shadow) {
    platform::assertMainThread();
    if (shadow != shadow_) {
        shadow_ = shadow;
        Q_EMIT shadowChanged();
    }
    if (selectedID_) {
        setShadow(shadow, *selectedID_);
    }
}

void EditorDocument::setTextStyle(TextStyle style) {
    platform::assertMainThread();
    if (style != textStyle_) {
        textStyle_ = style;
        Q_EMIT textStyleChanged();
    }
    if (selectedID_) {
        setTextStyle(style, *selectedID_);
    }
}

// This writes the fields directly rather than through setColor and its siblings, so selecting a
// mark neither edits it nor records an undo step.
void EditorDocument::loadStyle(const Annotation& a) {
    if (a.color != color_) {
        color_ = a.color;
        Q_EMIT colorChanged();
    }
    if (a.size != size_) {
        size_ = a.size;
        Q_EMIT sizeChanged();
    }
    if (a.shadow != shadow_) {
        shadow_ = a.shadow;
        Q_EMIT shadowChanged();
    }
    if (a.textStyle != textStyle_) {
        textStyle_ = a.textStyle;
        Q_EMIT textStyleChanged();
    }
}

// ---- queries --------------------------------------------------------------

std::optional<Annotation> EditorDocument::selectedAnnotation() const {
    return selectedID_ ? annotation(*selectedID_) : std::nullopt;
}

std::optional<Annotation> EditorDocument::annotation(const QUuid& id) const {
    const std::optional<std::size_t> index = indexOfAnnotation(id);
    if (!index) {
        return std::nullopt;
    }
    return state_.annotations[*index];
}

std::optional<std::size_t> EditorDocument::indexOfAnnotation(const QUuid& id) const {
    // This is a linear scan, and the first mark with the id wins.
    for (std::size_t i = 0; i < state_.annotations.size(); ++i) {
        if (state_.annotations[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

qint64 EditorDocument::nextCounterNumber() const {
    std::optional<qint64> largest;
    for (const Annotation& a : state_.annotations) {
        if (const CounterBadge* badge = a.shape.counterBadge()) {
            // Seeding with the badge's own number makes the first badge the starting maximum, so
            // negative numbers work too. With badges 3 and 7 the result is 8, and with a single
            // badge of -5 it is -4.
            largest = std::max(largest.value_or(badge->number), badge->number);
        }
    }
    if (!largest) {
        return 1;
    }
    // A damaged record may hold the largest number there is.
    return *largest < std::numeric_limits<qint64>::max() ? *largest + 1 : *largest;
}

std::optional<Annotation> EditorDocument::newAnnotation(Point p) const {
    // Every tool but crop makes the mark of its own name, started at the point.
    const std::optional<ShapeKind> kind = shapeKindFromCaseName(rawValue(tool_));
    if (!kind) {
        return std::nullopt;
    }
    Annotation a{QUuid::createUuid(), Shape::line(p, p), color_, size_, shadow_, textStyle_};
    switch (traitsOf(*kind).form) {
    case ShapeForm::ends:
        a.shape = *kind == ShapeKind::arrow ? Shape::arrow(p, p) : Shape::line(p, p);
        break;
    case ShapeForm::area:
        a.shape = Shape::area(*kind, Rect(p, Size{}));
        break;
    case ShapeForm::label:
        a.shape = Shape::text(p, QString());
        break;
    case ShapeForm::badge:
        // The number comes from the marks already added. Two calls without adding the first mark
        // return the same number.
        a.shape = Shape::counter(p, nextCounterNumber());
        break;
    case ShapeForm::stroke:
        a.shape = *kind == ShapeKind::pencil ? Shape::pencil({p}) : Shape::highlighter({p});
        break;
    }
    return a;
}

// ---- changes --------------------------------------------------------------

void EditorDocument::beginChange() {
    platform::assertMainThread();
    // A second begin keeps the earliest base, so all edits up to endChange form one step.
    if (!changeBase_) {
        changeBase_ = state_;
    }
}

void EditorDocument::endChange() {
    platform::assertMainThread();
    if (!changeBase_) {
        return;
    }
    EditorState base = std::move(*changeBase_);
    changeBase_.reset();
    // A change that altered nothing records no step and keeps the redo stack.
    if (base == state_) {
        return;
    }
    std::vector<EditorState> undo = undoStack_;
    undo.push_back(std::move(base));
    // Past the limit the oldest step drops. With 200 steps held, pushing a 201st erases the first.
    if (undo.size() > undoLimit) {
        undo.erase(undo.begin());
    }
    setUndoStack(std::move(undo));
    // Any new step invalidates the states that could be redone.
    setRedoStack({});
}

template <typename Mutation> void EditorDocument::grouped(Mutation&& mutate) {
    // Inside an open change the mutation joins that change. Otherwise it becomes a step of its
    // own, and endChange discards it if setState saw no difference.
    const bool wasOpen = isChangeOpen();
    if (!wasOpen) {
        beginChange();
    }
    EditorState next = state_;
    mutate(next);
    setState(next);
    if (!wasOpen) {
        endChange();
    }
}

template <typename Edit> void EditorDocument::editAnnotation(const QUuid& id, Edit&& edit) {
    const std::optional<std::size_t> index = indexOfAnnotation(id);
    // An unknown id changes nothing and records no step.
    if (!index) {
        return;
    }
    grouped([&](EditorState& s) { edit(s.annotations[*index]); });
}

void EditorDocument::undo() {
    step(true);
}
void EditorDocument::redo() {
    step(false);
}

void EditorDocument::step(bool backwards) {
    platform::assertMainThread();
    // A text still being typed that holds nothing is no mark: it goes before
    // the open change is closed, so that the change records nothing and this
    // step undoes what the user did before.
    if (const std::optional<std::size_t> blank = blankEditingText()) {
        EditorState next = state_;
        next.annotations.erase(next.annotations.begin() + std::ptrdiff_t(*blank));
        setState(next);
    }
    endChange();
    // The stacks are edited as copies and stored once, so each emits a single signal. The current
    // state goes onto the opposite stack so the step can be reversed.
    std::vector<EditorState> source = backwards ? undoStack_ : redoStack_;
    if (source.empty()) {
        return;
    }
    std::vector<EditorState> target = backwards ? redoStack_ : undoStack_;
    EditorState next = std::move(source.back());
    source.pop_back();
    target.push_back(state_);
    if (backwards) {
        setUndoStack(std::move(source));
        setRedoStack(std::move(target));
    } else {
        setRedoStack(std::move(source));
        setUndoStack(std::move(target));
    }
    setState(next);
    // The restored state may lack the marks that were being typed into or were selected, so those
    // references are dropped.
    setEditingTextID(std::nullopt);
    if (selectedID_ && !indexOfAnnotation(*selectedID_)) {
        setSelectedID(std::nullopt);
    }
}

// ---- edits ----------------------------------------------------------------

void EditorDocument::select(const std::optional<QUuid>& id) {
    platform::assertMainThread();
    // The id is stored even when no mark has it. Region marks keep the current style untouched.
    setSelectedID(id);
    if (!id) {
        return;
    }
    const std::optional<Annotation> selected = annotation(*id);
    if (!selected || leavesStyleAlone(selected->shape.kind())) {
        return;
    }
    loadStyle(*selected);
}

void EditorDocument::addAnnotation(const Annotation& a) {
    platform::assertMainThread();
    // Only marks that use colour add their RGB to the custom list, after any pending colour is
    // committed.
    grouped([&](EditorState& s) { s.annotations.push_back(a); });
    if (!leavesStyleAlone(a.shape.kind())) {
        CustomColors& list = colours();
        list.commitPendingColor();
        list.setList(CustomColors::add(list.list(), a.color.red, a.color.green, a.color.blue));
    }
}

void EditorDocument::resizeAnnotation(const QUuid& id, Handle handle, Point to) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) { a = resizing(a, handle, to); });
}

void EditorDocument::moveAnnotation(const QUuid& id, double dx, double dy) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) { a = offset(a, dx, dy); });
}

void EditorDocument::setText(const QString& text, const QUuid& id) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) {
        // Marks other than text labels are left alone, so the edit records no step. The label
        // keeps its origin.
        if (const TextLabel* label = a.shape.textLabel()) {
            a.shape = Shape::text(label->origin, text);
        }
    });
}

void EditorDocument::setColor(const RGBA& colour, const QUuid& id) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) { a.color = colour; });
}

void EditorDocument::setSize(double size, const QUuid& id) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) { a.size = size; });
}

void EditorDocument::setShadow(bool shadow, const QUuid& id) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) { a.shadow = shadow; });
}

void EditorDocument::setTextStyle(TextStyle style, const QUuid& id) {
    platform::assertMainThread();
    editAnnotation(id, [&](Annotation& a) { a.textStyle = style; });
}

void EditorDocument::removeAnnotation(const QUuid& id) {
    platform::assertMainThread();
    grouped([&](EditorState& s) {
        // Every mark with the id is removed. The selection and text editing are cleared only when
        // they pointed at it.
        std::erase_if(s.annotations, [&](const Annotation& a) { return a.id == id; });
    });
    if (selectedID_ == id) {
        setSelectedID(std::nullopt);
    }
    if (editingTextID_ == id) {
        setEditingTextID(std::nullopt);
    }
}

void EditorDocument::applyCrop() {
    platform::assertMainThread();
    if (cropDraft_) {
        const Size image = imageSize();
        const Rect bounds(0, 0, image.width, image.height);
        const Rect r = cropDraft_->intersected(bounds);
        // The draft is first clipped to the image, and a crop under 4 points on either side is
        // ignored. For example, a draft (-10, 5, 100, 3) on an 800×600 image clips to (0, 5, 90,
        // 3), whose height of 3 is rejected. The rounded rectangle is clipped again, and a crop
        // covering the whole image is stored as no crop.
        if (!r.isNull() && r.width() >= 4 && r.height() >= 4) {
            const Rect crop = r.integral().intersected(bounds);
            grouped([&](EditorState& s) {
                if (identical(crop, bounds)) {
                    s.crop.reset();
                } else {
                    s.crop = crop;
                }
            });
        }
    }
    // The tool is restored whether or not a crop was applied, and setTool then clears the draft.
    setTool(previousTool_);
}

void EditorDocument::setBackgroundEnabled(bool enabled) {
    platform::assertMainThread();
    grouped([&](EditorState& s) {
        // Padding is computed only when switching from off to on: 9% of the shorter side of the
        // crop, or of the image when there is no crop, rounded half away from zero and clamped to
        // 24–140. A 1000×600 area gives 54, 200×100 gives 9 which becomes 24, and 2000×3000 gives
        // 180 which becomes 140. Switching off keeps the padding.
        if (enabled && !s.background.isEnabled) {
            const Size image = imageSize();
            const Size area = s.crop ? s.crop->standardized().size : image;
            s.background.padding =
                std::clamp(roundHalfAway(std::min(area.width, area.height) * 0.09), 24.0, 140.0);
        }
        s.background.isEnabled = enabled;
    });
}

} // namespace annotation

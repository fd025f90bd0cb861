/*
 * Tests EditorDocument: its starting style, its undo and redo stacks, edits grouped between
 * beginChange and endChange, unsaved-change tracking against the exported state, selection and
 * style loading, colours offered to CustomColors, new marks by tool, crop drafts and background
 * padding. Each fixture test gets a fresh 1000 × 600 white capture at scale 1 and a document built
 * from an empty EditorState. Most tests go through the add helper, which sets a tool, creates a
 * mark at a point and adds it, recording one undo step when no change is open.
 */
#include "annotation/EditorDocument.h"
#include "annotation/CustomColors.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace annotation;

namespace {

// Builds an opaque white premultiplied capture with a fresh id and the current UTC time; width and
// height are pixels, and scale converts them to points, as the high-density padding case shows.
app::Capture capture(int width = 1000, int height = 600, double scale = 1) {
    app::Capture c;
    c.id = QUuid::createUuid();
    c.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    c.image.fill(Qt::white);
    c.scale = scale;
    c.date = QDateTime::currentDateTimeUtc();
    return c;
}

class Document : public testing::Test {
protected:
    // Declared before doc so it is constructed first: members initialise in declaration order, and
    // the document is handed its address.
    CustomColors colours{nullptr};
    EditorDocument doc{capture(), EditorState{}, &colours};

    // Dereferences newAnnotation unchecked, so it must not be called with Tool::crop, which yields
    // no mark. It returns the mark as created, so later edits in the document do not show in the
    // copy.
    Annotation add(Tool tool, Point at = {10, 10}) {
        doc.setTool(tool);
        const Annotation a = *doc.newAnnotation(at);
        doc.addAnnotation(a);
        return a;
    }
};

TEST_F(Document, StartsFresh) {
    EXPECT_EQ(doc.tool(), Tool::arrow);
    EXPECT_EQ(doc.size(), 5);
    EXPECT_TRUE(doc.shadow());
    EXPECT_EQ(doc.textStyle(), TextStyle::plain);
    EXPECT_EQ(doc.color(), RGBA::fromBytes(255, 59, 71));
    EXPECT_FALSE(doc.selectedID());
    EXPECT_TRUE(doc.undoStack().empty());
    EXPECT_TRUE(doc.redoStack().empty());
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

// Each add emits stateChanged once and pushes one step; the redo stack holds the state that was
// undone, here the one with the arrow.
TEST_F(Document, AddUndoRedo) {
    QSignalSpy stateChanged(&doc, &EditorDocument::stateChanged);
    const Annotation a = add(Tool::arrow);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(stateChanged.count(), 1);
    EXPECT_TRUE(doc.hasUnsavedChanges());
    doc.undo();
    EXPECT_TRUE(doc.state().annotations.empty());
    ASSERT_EQ(doc.redoStack().size(), 1u);
    EXPECT_EQ(doc.redoStack()[0].annotations, std::vector{a});
    doc.redo();
    EXPECT_EQ(doc.state().annotations, std::vector{a});
    EXPECT_TRUE(doc.redoStack().empty());
    // A new change empties the redo stack.
    doc.undo();
    add(Tool::line);
    EXPECT_TRUE(doc.redoStack().empty());
}

// A change still open (a text being typed) has nothing on the undo stack yet.
TEST_F(Document, AnOpenChangeThatAltersTheStateIsUnsaved) {
    // The undo stack stays empty throughout, so unsaved changes are found by comparing states, not
    // by counting steps. A whitespace-only text counts as nothing, and markExported takes the
    // current state as the baseline that later typing differs from again.
    doc.beginChange();
    EXPECT_FALSE(doc.hasUnsavedChanges()) << "nothing altered yet";
    doc.setTool(Tool::text);
    const Annotation text = *doc.newAnnotation({10, 10});
    doc.addAnnotation(text);
    doc.setEditingTextID(text.id);
    doc.setText(QStringLiteral(" \n"), text.id);
    EXPECT_FALSE(doc.hasUnsavedChanges()) << "a blank text goes when its field closes";
    doc.setText(QStringLiteral("note"), text.id);
    ASSERT_TRUE(doc.undoStack().empty());
    EXPECT_TRUE(doc.hasUnsavedChanges());
    doc.markExported(doc.state());
    EXPECT_FALSE(doc.hasUnsavedChanges()) << "copied while typing";
    doc.setText(QStringLiteral("note 2"), text.id);
    EXPECT_TRUE(doc.hasUnsavedChanges());
    doc.endChange();
    EXPECT_TRUE(doc.hasUnsavedChanges());
}

// Three moves inside one change make a single step, so the stack holds two: the add and the
// grouped move.
TEST_F(Document, AChangeGroupsEditsIntoOneStep) {
    const Annotation a = add(Tool::rectangle);
    doc.beginChange();
    for (int i = 0; i < 3; ++i) {
        doc.moveAnnotation(a.id, 1, 1);
    }
    doc.endChange();
    EXPECT_EQ(doc.undoStack().size(), 2u);
    // Back to where it began: nothing recorded, redo untouched.
    doc.undo();
    ASSERT_EQ(doc.redoStack().size(), 1u);
    // Moving +5 then −5 ends where the change began, so endChange pushes nothing and the redo
    // stack, which a recorded step would clear, keeps its entry.
    doc.beginChange();
    doc.moveAnnotation(a.id, 5, 0);
    doc.moveAnnotation(a.id, -5, 0);
    doc.endChange();
    EXPECT_EQ(doc.undoStack().size(), 1u);
    EXPECT_EQ(doc.redoStack().size(), 1u);
    // An empty change records nothing either.
    doc.beginChange();
    doc.endChange();
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

// The add and 200 moves push 201 steps; the cap of 200 drops the oldest, the empty state from
// before the add. The front is then the state right after the add, which holds one mark.
TEST_F(Document, UndoKeepsTwoHundredSteps) {
    const Annotation first = add(Tool::arrow);
    const EditorState oldest = doc.undoStack().front();
    for (int i = 0; i < 200; ++i) {
        doc.moveAnnotation(first.id, 1, 0);
    }
    EXPECT_EQ(doc.undoStack().size(), 200u);
    EXPECT_NE(doc.undoStack().front(), oldest);
    EXPECT_EQ(doc.undoStack().front().annotations.size(), 1u);
}

// Undo with nothing to undo is a no-op.
TEST_F(Document, UndoAndRedoCloseAnOpenChangeFirst) {
    doc.undo();
    EXPECT_TRUE(doc.undoStack().empty());
    const Annotation a = add(Tool::arrow);
    doc.undo();
    ASSERT_EQ(doc.redoStack().size(), 1u);
    // Redo first closes the open change, which records the new mark as a step and so empties the
    // redo stack. The redo then finds nothing, and the document keeps the new mark rather than a.
    doc.beginChange();
    doc.addAnnotation(*doc.newAnnotation({1, 1}));
    doc.redo();
    EXPECT_TRUE(doc.redoStack().empty());
    EXPECT_EQ(doc.state().annotations.size(), 1u);
    EXPECT_NE(doc.state().annotations[0].id, a.id);
    EXPECT_FALSE(doc.isChangeOpen());
}

// Undo while a new text is still being typed: a text of nothing is no mark,
// so it records no step, and the undo takes back the edit before it.
TEST_F(Document, UndoWithAnEmptyNewTextOpenUndoesTheEditBefore) {
    // The loop covers a text never typed into, with setText skipped for the null string, and one
    // holding only spaces and newlines. Both are dropped without a step, so undo takes back the
    // arrow and redo brings back only the arrow.
    const Annotation arrow = add(Tool::arrow);
    for (const QString& typed : {QString(), QStringLiteral("  \n ")}) {
        SCOPED_TRACE(typed.toStdString());
        doc.beginChange();
        const Annotation text = add(Tool::text, {50, 50});
        doc.setEditingTextID(text.id);
        if (!typed.isEmpty()) {
            doc.setText(typed, text.id);
        }
        doc.undo();
        EXPECT_TRUE(doc.state().annotations.empty());
        EXPECT_FALSE(doc.editingTextID());
        ASSERT_EQ(doc.redoStack().size(), 1u);
        doc.redo();
        ASSERT_EQ(doc.state().annotations.size(), 1u);
        EXPECT_EQ(doc.state().annotations[0].id, arrow.id);
    }
    // A text with something in it is a step of its own.
    doc.beginChange();
    // Typing "Hi" makes the text count: undo closes the change, recording the text, then undoes
    // that step, leaving the arrow.
    const Annotation text = add(Tool::text, {50, 50});
    doc.setEditingTextID(text.id);
    doc.setText(QStringLiteral("Hi"), text.id);
    doc.undo();
    ASSERT_EQ(doc.state().annotations.size(), 1u);
    EXPECT_EQ(doc.state().annotations[0].id, arrow.id);
}

// The first undo restores a state where a still exists, so the selection survives but text editing
// ends; the second removes a, and the selection goes with it.
TEST_F(Document, SelectionFollowsUndo) {
    const Annotation a = add(Tool::arrow);
    doc.select(a.id);
    doc.setEditingTextID(a.id);
    doc.moveAnnotation(a.id, 1, 1);
    doc.undo();
    EXPECT_EQ(doc.selectedID(), a.id);
    EXPECT_FALSE(doc.editingTextID());
    doc.undo();
    EXPECT_FALSE(doc.selectedID());
}

// Selecting the blur region leaves the current size 2 and blue in place. Selecting the arrow loads
// its size 9, no shadow, and the colour it was made with, the starting colour, which is expected
// to equal palette()[0].
TEST_F(Document, SelectingLoadsStyleExceptFromRegions) {
    doc.setSize(9);
    doc.setShadow(false);
    const Annotation arrow = add(Tool::arrow);
    doc.setSize(2);
    doc.setShadow(true);
    doc.setColor(RGBA{0, 0, 1, 1});
    const Annotation blur = add(Tool::blur);
    doc.select(blur.id);
    EXPECT_EQ(doc.size(), 2);
    EXPECT_EQ(doc.color(), (RGBA{0, 0, 1, 1}));
    const std::size_t steps = doc.undoStack().size();
    doc.select(arrow.id);
    EXPECT_EQ(doc.size(), 9);
    EXPECT_FALSE(doc.shadow());
    EXPECT_EQ(doc.color(), RGBA::palette()[0]);
    EXPECT_EQ(doc.undoStack().size(), steps) << "loading a style records nothing";
}

// A spotlight takes the new colour without offering it to the custom list. An arrow's new colour
// is held as pending until a mark is added.
TEST_F(Document, StyleSettersApplyToTheSelectionAndOfferColours) {
    const Annotation spot = add(Tool::spotlight);
    doc.select(spot.id);
    doc.setColor(RGBA{0.2, 0.4, 0.6, 1});
    EXPECT_EQ(doc.annotation(spot.id)->color, (RGBA{0.2, 0.4, 0.6, 1}));
    EXPECT_FALSE(colours.hasPendingColor());
    const Annotation arrow = add(Tool::arrow);
    doc.select(arrow.id);
    doc.setColor(RGBA{0.3, 0.4, 0.6, 1});
    EXPECT_TRUE(colours.hasPendingColor());
    // Adding a mark settles the offered colour first, then puts its own in front.
    doc.setTool(Tool::pencil);
    doc.select(std::nullopt);
    doc.setColor(RGBA{0.9, 0.1, 0.1, 1});
    // Adding the pencil mark moves the pending 0.3/0.4/0.6 into the list, then puts the pencil's
    // 0.9/0.1/0.1 ahead of it at index 0.
    doc.addAnnotation(*doc.newAnnotation({0, 0}));
    ASSERT_GE(colours.list().colors.size(), 2u);
    EXPECT_EQ(colours.list().colors[0], CustomColors::normalize(0.9, 0.1, 0.1));
    EXPECT_EQ(colours.list().colors[1], CustomColors::normalize(0.3, 0.4, 0.6));
    EXPECT_FALSE(colours.hasPendingColor());
}

// setText on a non-text mark, and a move or remove of an unknown id, change nothing and so push
// nothing.
TEST_F(Document, EditsOfMissingOrWrongTargetsRecordNothing) {
    const Annotation arrow = add(Tool::arrow);
    const std::size_t steps = doc.undoStack().size();
    doc.setText(QStringLiteral("x"), arrow.id);
    doc.moveAnnotation(QUuid::createUuid(), 1, 1);
    doc.removeAnnotation(QUuid::createUuid());
    EXPECT_EQ(doc.undoStack().size(), steps);
    const Annotation text = add(Tool::text);
    doc.setText(QStringLiteral("Hi"), text.id);
    EXPECT_EQ(doc.annotation(text.id)->shape.textLabel()->string, QStringLiteral("Hi"));
    doc.select(text.id);
    doc.setEditingTextID(text.id);
    // Removing the mark that is selected and being edited clears both ids.
    doc.removeAnnotation(text.id);
    EXPECT_FALSE(doc.selectedID());
    EXPECT_FALSE(doc.editingTextID());
}

// Crop starts no mark. The counters numbered 1, 4 and 2 make the next counter 5, one past the
// highest rather than one past the count of 3.
TEST_F(Document, NewAnnotationsByTool) {
    doc.setTool(Tool::crop);
    EXPECT_FALSE(doc.newAnnotation({1, 1}));
    for (qint64 number : {1, 4, 2}) {
        doc.addAnnotation(Annotation{QUuid::createUuid(), Shape::counter({0, 0}, number), RGBA{}, 5,
                                     true, TextStyle::plain});
    }
    // Every other tool starts the mark of its own name at the point.
    const Point p{3, 4};
    const Rect empty(p, Size{});
    const std::pair<Tool, Shape> starts[] = {
        {Tool::rectangle, Shape::area(ShapeKind::rectangle, empty)},
        {Tool::filledRectangle, Shape::area(ShapeKind::filledRectangle, empty)},
        {Tool::ellipse, Shape::area(ShapeKind::ellipse, empty)},
        {Tool::line, Shape::line(p, p)},
        {Tool::arrow, Shape::arrow(p, p)},
        {Tool::text, Shape::text(p, QString())},
        {Tool::pixelate, Shape::area(ShapeKind::pixelate, empty)},
        {Tool::blur, Shape::area(ShapeKind::blur, empty)},
        {Tool::counter, Shape::counter(p, 5)},
        {Tool::highlighter, Shape::highlighter({p})},
        {Tool::pencil, Shape::pencil({p})},
        {Tool::spotlight, Shape::area(ShapeKind::spotlight, empty)},
    };
    for (const auto& [tool, shape] : starts) {
        doc.setTool(tool);
        const std::optional<Annotation> a = doc.newAnnotation(p);
        ASSERT_TRUE(a) << rawValue(tool).toStdString();
        EXPECT_EQ(a->shape, shape) << rawValue(tool).toStdString();
        EXPECT_EQ(a->size, doc.size());
    }
    doc.setTool(Tool::pixelate);
    // The exact check confirms the pixelate start is a zero-size rect at p, not just one equal to
    // it.
    EXPECT_TRUE(identical(doc.newAnnotation(p)->shape.area()->rect, empty));
}

// Switching to crop seeds the draft with the whole image in points, 1000 × 600, and drops the
// selection.
TEST_F(Document, CropToolSeedsAndApplies) {
    const Annotation a = add(Tool::arrow);
    doc.select(a.id);
    doc.setTool(Tool::crop);
    EXPECT_TRUE(identical(*doc.cropDraft(), Rect(0, 0, 1000, 600)));
    EXPECT_FALSE(doc.selectedID());
    doc.setCropDraft(Rect(10.4, 20.6, 100.2, 50.1));
    // Applying widens the draft to whole points: the origin 10.4, 20.6 goes down to 10, 20 and the
    // far edges 110.6, 70.7 go up to 111, 71, giving 101 × 51. It then returns to the arrow tool
    // and clears the draft.
    doc.applyCrop();
    EXPECT_TRUE(identical(*doc.state().crop, Rect(10, 20, 101, 51)));
    EXPECT_EQ(doc.tool(), Tool::arrow);
    EXPECT_FALSE(doc.cropDraft());

    // Partly outside: only the part inside; too thin: nothing but the tool.
    doc.setTool(Tool::crop);
    // 900 + 300 passes the 1000-wide image, so the crop keeps only 900..1000 by 500..600.
    doc.setCropDraft(Rect(900, 500, 300, 300));
    doc.applyCrop();
    EXPECT_TRUE(identical(*doc.state().crop, Rect(900, 500, 100, 100)));
    const std::size_t steps = doc.undoStack().size();
    doc.setTool(Tool::crop);
    // A draft 3.5 points wide records no step but still returns to the arrow tool.
    doc.setCropDraft(Rect(0, 0, 3.5, 100));
    doc.applyCrop();
    EXPECT_EQ(doc.undoStack().size(), steps);
    EXPECT_EQ(doc.tool(), Tool::arrow);
    // The whole image is no crop.
    doc.setTool(Tool::crop);
    // A draft covering the whole image leaves no crop at all.
    doc.setCropDraft(Rect(-5, -5, 2000, 2000));
    doc.applyCrop();
    EXPECT_FALSE(doc.state().crop);
}

// Turning the background on replaces the padding with one taken from the image size: 1000 × 600
// gives 54, 200 × 150 gives 24 and 3000 × 2000 gives 140. If the background is already on, a
// padding of 77 stays.
TEST(DocumentBackground, PaddingFollowsTheImageSize) {
    struct Case {
        int width, height;
        double padding;
    } cases[] = {{1000, 600, 54}, {200, 150, 24}, {3000, 2000, 140}};
    for (const Case& c : cases) {
        CustomColors colours(nullptr);
        EditorDocument doc(capture(c.width, c.height), EditorState{}, &colours);
        EditorState state = doc.state();
        state.background.padding = 100;
        doc.setState(state);
        doc.setBackgroundEnabled(true);
        EXPECT_EQ(doc.state().background.padding, c.padding) << c.width;
        EXPECT_TRUE(doc.state().background.isEnabled);
        state = doc.state();
        state.background.padding = 77;
        doc.setState(state);
        doc.setBackgroundEnabled(true);
        EXPECT_EQ(doc.state().background.padding, 77) << "already on";
    }
    // Points, not pixels: a 2000 × 1200 pixel image at scale 2.
    CustomColors colours(nullptr);
    // 2000 × 1200 pixels at scale 2 is 1000 × 600 points, so the padding matches the first case,
    // 54.
    EditorDocument hidpi(capture(2000, 1200, 2), EditorState{}, &colours);
    hidpi.setBackgroundEnabled(true);
    EXPECT_EQ(hidpi.state().background.padding, 54);
}

TEST_F(Document, SignalsOnlyOnRealChanges) {
    QSignalSpy tool(&doc, &EditorDocument::toolChanged);
    QSignalSpy size(&doc, &EditorDocument::sizeChanged);
    QSignalSpy exported(&doc, &EditorDocument::exportedStateChanged);
    // These repeat the current values; the document was built from EditorState{}, so marking that
    // as exported is no change, and no signal fires.
    doc.setTool(Tool::arrow);
    doc.setSize(5);
    doc.markExported(EditorState{});
    EXPECT_EQ(tool.count() + size.count() + exported.count(), 0);
    doc.setTool(Tool::blur);
    doc.setSize(6);
    EXPECT_EQ(tool.count(), 1);
    EXPECT_EQ(size.count(), 1);
}

} // namespace

/*
 * Tests the canvas controller's keyboard handling through the Canvas fixture, whose key() sends a
 * key code, modifiers and typed text and returns whether the canvas consumed it. The cases cover
 * applying and leaving a crop draft, Escape, arrow nudges, tool letters, the undo, redo, copy and
 * delete commands, and how the open text field ends. Most cases count undo steps against a
 * baseline taken after any setup marks are put, so only the step under test is counted.
 */
#include "CanvasFixture.h"

#include <gtest/gtest.h>

using namespace canvastest;

namespace {

// The rectangle tool is chosen before the crop tool in each round because Return must hand the
// canvas back to the tool that was active before cropping. The 3-wide draft falls under the 4 × 4
// minimum, so Return applies nothing and records no step. The 4 × 4 draft is applied and records
// one.
TEST_F(Canvas, ReturnAppliesACropDraftOfAtLeastFourByFour) {
    struct Case {
        Rect draft;
        std::optional<Rect> crop;
        std::size_t steps;
    };
    for (const Case& c : {Case{Rect(10, 10, 3, 100), std::nullopt, 0},
                          Case{Rect(10, 10, 4, 4), Rect(10, 10, 4, 4), 1}}) {
        doc->setTool(Tool::rectangle);
        doc->setTool(Tool::crop);
        doc->setCropDraft(c.draft);
        EXPECT_TRUE(key(Qt::Key_Return));
        EXPECT_EQ(doc->state().crop, c.crop);
        // The step count is cumulative across rounds: the rejected draft leaves the stack at 0 and
        // the applied one brings it to 1.
        EXPECT_EQ(doc->undoStack().size(), c.steps);
        // Back to the tool used before the crop, draft gone.
        EXPECT_EQ(doc->tool(), Tool::rectangle);
        EXPECT_FALSE(doc->cropDraft());
    }
    // The keypad's Enter does the same.
    doc->setTool(Tool::crop);
    doc->setCropDraft(Rect(20, 20, 100, 100));
    // The keypad key arrives as Key_Enter with KeypadModifier, a different key code from
    // Key_Return, and must still apply the draft.
    EXPECT_TRUE(key(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(doc->state().crop, Rect(20, 20, 100, 100));
}

// Escape acts in layers. With the crop tool active it only leaves the tool, restoring the ellipse
// tool and dropping the draft without cropping. The next Escape, now with a selection, clears the
// selection but deletes nothing and keeps the tool.
TEST_F(Canvas, EscapeLeavesTheCropToolOrDeselects) {
    const Annotation a = put(Shape::area(ShapeKind::rectangle, Rect(50, 50, 100, 100)));
    doc->setTool(Tool::ellipse);
    doc->setTool(Tool::crop);
    doc->setCropDraft(Rect(20, 20, 100, 100));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(doc->tool(), Tool::ellipse);
    EXPECT_FALSE(doc->cropDraft());
    EXPECT_FALSE(doc->state().crop);
    doc->select(a.id);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(doc->selectedID());
    EXPECT_EQ(doc->tool(), Tool::ellipse);
    EXPECT_EQ(marks().size(), 1u);
}

// A plain arrow moves the selection by 1 point and Shift+arrow by 10. Right and Down give (51,
// 51), Left and Up return to (50, 50), and five Shift+Right presses reach x = 100. Each press is
// its own undo step: 4 + 5 = 9.
TEST_F(Canvas, ArrowsNudgeTheSelectionOneUndoStepEach) {
    const Annotation a = put(Shape::area(ShapeKind::rectangle, Rect(50, 50, 100, 100)));
    doc->select(a.id);
    const std::size_t steps = doc->undoStack().size();
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(marks()[0].shape.area()->rect, Rect(51, 51, 100, 100));
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_TRUE(key(Qt::Key_Up));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(key(Qt::Key_Right, Qt::ShiftModifier));
    }
    EXPECT_EQ(marks()[0].shape.area()->rect, Rect(100, 50, 100, 100));
    EXPECT_EQ(doc->undoStack().size(), steps + 9);
    // Each undo takes back one 10-point nudge: i = 4 leaves x at 90, and i = 0 leaves it at 50.
    for (int i = 4; i >= 0; --i) {
        doc->undo();
        EXPECT_EQ(marks()[0].shape.area()->rect, Rect(50 + 10 * i, 50, 100, 100));
    }
}

// Delete, Backspace and Return are consumed with no selection yet change nothing and record no
// step, while an arrow is reported unconsumed.
TEST_F(Canvas, KeysThatNeedASelectionWithoutOne) {
    put(Shape::area(ShapeKind::rectangle, Rect(50, 50, 100, 100)));
    const std::size_t steps = doc->undoStack().size();
    // Delete is consumed even when it does nothing.
    EXPECT_TRUE(key(Qt::Key_Delete));
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_TRUE(key(Qt::Key_Return));
    // Arrows without a selection are no key of the canvas.
    EXPECT_FALSE(key(Qt::Key_Right));
    EXPECT_EQ(marks().size(), 1u);
    EXPECT_EQ(doc->undoStack().size(), steps);
}

// Each round starts from the pencil, so a key that is not consumed shows up as the pencil still
// being the tool. Shift and the keypad modifier still pick a tool. Ctrl, Alt and Meta do not, even
// when the typed text is a plain letter. Key_Q typing "q" and the é key pick nothing.
TEST_F(Canvas, ToolLettersAsTheLayoutTypesThem) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        bool consumed;
        Tool tool; // after the key, starting from the pencil
    };
    const Case cases[] = {
        {Qt::Key_R, Qt::NoModifier, "r", true, Tool::rectangle},
        {Qt::Key_R, Qt::ShiftModifier, "R", true, Tool::rectangle},
        {Qt::Key_R, Qt::ControlModifier, "\x12", false, Tool::pencil},
        {Qt::Key_R, Qt::AltModifier, "r", false, Tool::pencil},
        {Qt::Key_R, Qt::MetaModifier, "r", false, Tool::pencil},
        // On a French keyboard the key at the Latin Q types "a".
        {Qt::Key_A, Qt::NoModifier, "a", true, Tool::arrow},
        {Qt::Key_Q, Qt::NoModifier, "q", false, Tool::pencil},
        {Qt::Key_Eacute, Qt::NoModifier, "é", false, Tool::pencil},
        {Qt::Key_C, Qt::NoModifier, "c", true, Tool::crop},
        {Qt::Key_S, Qt::KeypadModifier, "s", true, Tool::spotlight},
    };
    for (const Case& c : cases) {
        doc->setTool(Tool::pencil);
        // The typed text is streamed into the failure message to name the failing case.
        EXPECT_EQ(key(c.key, c.mods, c.text), c.consumed) << c.text.toStdString();
        EXPECT_EQ(doc->tool(), c.tool) << c.text.toStdString();
    }
}

// Copy is enabled from the start and calls back through setOnCopyImage, counted here by copies.
// Undo and delete need a recorded step or a selection first. The shortcuts are sent with the
// control characters that Ctrl produces as text.
TEST_F(Canvas, CommandsAndWhenTheyAreEnabled) {
    int copies = 0;
    controller->setOnCopyImage([&] { ++copies; });
    EXPECT_FALSE(controller->isEnabled(CanvasCommand::undo));
    EXPECT_FALSE(controller->isEnabled(CanvasCommand::redo));
    EXPECT_FALSE(controller->isEnabled(CanvasCommand::deleteSelection));
    EXPECT_TRUE(controller->isEnabled(CanvasCommand::copy));
    const Annotation a = put(Shape::area(ShapeKind::rectangle, Rect(50, 50, 100, 100)));
    doc->select(a.id);
    // Putting the mark recorded a step, which is why undo is now enabled.
    EXPECT_TRUE(controller->isEnabled(CanvasCommand::undo));
    EXPECT_TRUE(controller->isEnabled(CanvasCommand::deleteSelection));
    controller->perform(CanvasCommand::deleteSelection);
    EXPECT_TRUE(marks().empty());
    // Undo, redo and copy answer to Ctrl as everywhere on the desktop.
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier, "\x1a"));
    EXPECT_EQ(marks().size(), 1u);
    EXPECT_TRUE(controller->isEnabled(CanvasCommand::redo));
    // Ctrl+Shift+Z acts as redo, so the deletion is done again and the mark goes.
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a"));
    EXPECT_TRUE(marks().empty());
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier, "\x03"));
    EXPECT_EQ(copies, 1);
    controller->perform(CanvasCommand::copy);
    EXPECT_EQ(copies, 2);
}

// ---- the text field ---------------------------------------------------------------

TEST_F(Canvas, ANewTextTypedThenEscapeIsOneUndoStep) {
    // A text-tool click on the image opens an empty field. Each textChanged call carries the whole
    // string, not a delta. Committing turns the creation and all the typing into one undo step, so
    // a single undo removes the mark.
    doc->setTool(Tool::text);
    click({100, 100});
    ASSERT_TRUE(host.field);
    EXPECT_EQ(host.openedWith, QString());
    for (const char* typed : {"H", "Hé", "Hé ", "Hé 2"}) {
        controller->textChanged(QString::fromUtf8(typed));
    }
    // Escape in the field ends the typing.
    controller->commitTextEditing();
    EXPECT_FALSE(host.field);
    EXPECT_GE(host.focused, 1);
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0].shape.textLabel()->string, QString::fromUtf8("Hé 2"));
    EXPECT_EQ(doc->undoStack().size(), 1u);
    doc->undo();
    EXPECT_TRUE(marks().empty());
}

// A text reduced to whitespace only is removed when editing ends with a click elsewhere, and the
// selection goes with it. The removal counts as one step, and undoing it restores the annotation
// exactly, id included.
TEST_F(Canvas, ATextClearedToSpacesGoesAndOneUndoBringsItBack) {
    const Annotation text = put(Shape::text({100, 100}, QStringLiteral("Keep me")));
    doc->select(text.id);
    const std::size_t steps = doc->undoStack().size();
    // Return on a selected text opens it.
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(host.field);
    EXPECT_EQ(host.openedWith, QStringLiteral("Keep me"));
    controller->textChanged(QStringLiteral("  \n "));
    click({300, 250});
    EXPECT_TRUE(marks().empty());
    EXPECT_FALSE(doc->selectedID());
    EXPECT_EQ(doc->undoStack().size(), steps + 1);
    doc->undo();
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0], text);
}

// Undo while the field is open first closes the open change and then steps back over it, restoring
// the old string.
TEST_F(Canvas, TheFieldClosesWhenItsMarkIsNoLongerEdited) {
    const Annotation text = put(Shape::text({100, 100}, QStringLiteral("Undo me")));
    doc->select(text.id);
    key(Qt::Key_Return);
    controller->textChanged(QStringLiteral("Undo me, changed"));
    // Undo closes the open change first and steps back over it.
    doc->undo();
    EXPECT_FALSE(doc->editingTextID());
    // The document has already stopped editing, but the host's field only closes once the
    // controller is asked to sync with the document.
    controller->syncTextEditing();
    EXPECT_FALSE(host.field);
    EXPECT_EQ(marks()[0].shape.textLabel()->string, QStringLiteral("Undo me"));
    EXPECT_FALSE(doc->isChangeOpen());
}

} // namespace

/*
 * Tests EditorContentView, which shows either an empty view or, for a document, a canvas made by a
 * supplied factory together with a bottom bar, a recent-captures row, an optional background panel
 * and a confirmation badge. The Content fixture sizes and shows the view and records every
 * document the factory is asked to build a canvas for. With that record, the tests check that a
 * canvas is made once per document and not once per state change. Several tests use QTRY macros,
 * which keep polling while the panel and badge animations run.
 */
#include "ViewsFixture.h"

#include "editor/views/BackgroundPanel.h"
#include "editor/views/ConfirmationBadge.h"
#include "editor/views/Controls.h"
#include "editor/views/Controls.h"
#include "editor/views/EditorBottomBar.h"
#include "editor/views/EditorContentView.h"
#include "editor/views/EditorEmptyView.h"
#include "editor/views/StyleControls.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace viewstest;
using editor::ConfirmationBadge;
using editor::EditorContentView;

namespace {

class Content : public ViewsTest {
protected:
    Content() {
        view.resize(1000, 700);
        view.show();
    }

    std::vector<EditorDocument*> canvasesMadeFor;
    // The factory returns a new parentless widget each time. The tests see it destroyed when its
    // document is replaced, through the QPointer becoming null.
    EditorContentView view{preferences, colours, [this](EditorDocument& d) {
                               canvasesMadeFor.push_back(&d);
                               return new QWidget;
                           }};
};

// The cases show that with the setting off the strip never shows. With it on, the strip shows when
// there is a document or there are files, and also when the folder is not accessible, so the error
// can be shown. It is hidden only when there is no document, no files and the folder can be read.
TEST(RecentStrip, ShowsWithTheSettingWhenThereIsSomethingToShow) {
    struct Case {
        bool setting, document, files, accessible, shown;
    };
    const Case cases[] = {
        {true, true, false, true, true},   {true, false, true, true, true},
        {true, false, false, false, true}, {true, false, false, true, false},
        {false, true, true, false, false}, {false, false, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorContentView::recentStripShows(c.setting, c.document, c.files, c.accessible),
                  c.shown)
            << c.setting << c.document << c.files << c.accessible;
    }
}

// setRecentLibraryState takes whether there are files and whether the folder is accessible,
// matching the last two flags of recentStripShows. That is why (false, false) still shows the row.
TEST_F(Content, WithoutADocumentTheEmptyViewShows) {
    EXPECT_TRUE(view.emptyView()->isVisible());
    EXPECT_FALSE(view.bottomBar());
    EXPECT_FALSE(view.recentStripSlot()->isVisible()) << "accessible folder without captures";
    view.setRecentLibraryState(true, true);
    EXPECT_TRUE(view.recentStripSlot()->isVisible());
    EXPECT_EQ(view.recentStripSlot()->height(), 96);
    view.setRecentLibraryState(false, false);
    EXPECT_TRUE(view.recentStripSlot()->isVisible()) << "an unreadable folder says so there";

    QSignalSpy open(&view, &EditorContentView::openImageRequested);
    QTest::mouseClick(view.emptyView()->openButton(), Qt::LeftButton);
    EXPECT_EQ(open.count(), 1);
}

// The strip is reparented into the slot and sized to fill its whole rect. A replacement deletes
// the previous strip, and hiding the row hides the strip inside it.
TEST_F(Content, TheRecentStripFillsItsRowAndAReplacementTakesItsPlace) {
    view.setRecentLibraryState(true, true);
    QPointer<QWidget> first = new QWidget;
    view.setRecentStrip(first);
    EXPECT_EQ(first->parentWidget(), view.recentStripSlot());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), view.recentStripSlot()->rect());
    auto* second = new QWidget;
    view.setRecentStrip(second);
    EXPECT_FALSE(first) << "the old strip goes";
    EXPECT_EQ(view.recentStrip(), second);
    view.setRecentLibraryState(false, true);
    EXPECT_FALSE(second->isVisible()) << "hidden with its row";
}

// A state change on the same document keeps the canvas, so the factory count stays at 1. A new
// document gets a new canvas and a bar bound to it, and the old canvas is deleted. A null document
// brings back the empty view with no canvas or bar.
TEST_F(Content, EachDocumentGetsItsOwnCanvasAndBar) {
    view.setDocument(doc.get());
    ASSERT_EQ(canvasesMadeFor, std::vector{doc.get()});
    QPointer<QWidget> first = view.canvas();
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_FALSE(view.emptyView()->isVisible());
    ASSERT_TRUE(view.bottomBar());
    EXPECT_TRUE(view.recentStripSlot()->isVisible());

    doc->setBackgroundEnabled(true); // a change of state keeps the canvas
    EXPECT_EQ(view.canvas(), first);
    EXPECT_EQ(canvasesMadeFor.size(), 1u);

    auto next = makeDocument(300, 200);
    view.setDocument(next.get());
    EXPECT_FALSE(first) << "the old canvas goes with its document";
    EXPECT_EQ(canvasesMadeFor, (std::vector{doc.get(), next.get()}));
    EXPECT_EQ(&view.bottomBar()->document(), next.get());

    view.setDocument(nullptr);
    EXPECT_FALSE(view.canvas());
    EXPECT_FALSE(view.bottomBar());
    EXPECT_TRUE(view.emptyView()->isVisible());
}

// The panel slides in over 180 ms with an OutCubic curve. Its parent ends one point wider than the
// panel itself. The crop tool hides the panel without clearing the document's own toggle, which is
// why choosing another tool brings the panel straight back.
TEST_F(Content, TheCropToolPutsThePanelAwayAndBringsItBack) {
    view.setDocument(doc.get());
    EXPECT_FALSE(view.showsBackgroundPanel());
    doc->setShowsBackgroundPanel(true);
    EXPECT_TRUE(view.showsBackgroundPanel());
    ASSERT_TRUE(view.backgroundPanel());
    EXPECT_EQ(view.panelTransition().duration(), 180);
    EXPECT_EQ(view.panelTransition().easingCurve().type(), QEasingCurve::OutCubic);
    QTRY_COMPARE(view.backgroundPanel()->width(), editor::BackgroundPanel::panelWidth);
    QTRY_COMPARE(view.backgroundPanel()->parentWidget()->width(),
                 editor::BackgroundPanel::panelWidth + 1);

    doc->setTool(Tool::crop);
    EXPECT_FALSE(view.showsBackgroundPanel());
    QTRY_VERIFY(!view.backgroundPanel());
    EXPECT_TRUE(doc->showsBackgroundPanel()) << "the panel's toggle is left alone";

    doc->setTool(Tool::arrow);
    EXPECT_TRUE(view.showsBackgroundPanel());
    EXPECT_TRUE(view.backgroundPanel());
}

// The badge is transparent for mouse events, so a hit test at its centre finds the canvas beneath.
// It is centred horizontally within one point. Once presence has settled at 1.0, a new
// confirmation id restarts the entry transition even when the text is the same. Clearing drops the
// id and fades the badge out.
TEST_F(Content, TheBadgeLetsClicksThroughAndEachNoteComesInAfresh) {
    view.setDocument(doc.get());
    ConfirmationBadge* badge = view.confirmationBadge();
    const QUuid first = QUuid::createUuid();
    view.showConfirmation(first, QStringLiteral("Copied"));
    ASSERT_TRUE(badge->isVisible());
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    QWidget* host = badge->parentWidget();
    EXPECT_EQ(host->childAt(badge->geometry().center()), view.canvas());
    EXPECT_NEAR(badge->geometry().center().x(), host->width() / 2, 1);

    QTRY_COMPARE(badge->presence(), 1.0);
    view.showConfirmation(QUuid::createUuid(), QStringLiteral("Copied"));
    EXPECT_EQ(badge->transition().state(), QAbstractAnimation::Running);
    EXPECT_LT(badge->presence(), 0.5) << "the same text comes in again";

    view.clearConfirmation();
    EXPECT_FALSE(badge->confirmationID());
    QTRY_VERIFY(!badge->isVisible());
}

// The preference only controls the recent row; the bottom bar stays visible either way.
TEST_F(Content, TurningTheSettingOffRemovesTheStripButNotTheBar) {
    view.setDocument(doc.get());
    ASSERT_TRUE(view.recentStripSlot()->isVisible());
    preferences.setEditorShowsRecent(false);
    EXPECT_FALSE(view.recentStripSlot()->isVisible());
    EXPECT_TRUE(view.bottomBar()->isVisible());
    preferences.setEditorShowsRecent(true);
    EXPECT_TRUE(view.recentStripSlot()->isVisible());
}

// The canvas keeps the keyboard through clicks on the style controls and the
// background panel, so that its keys (tool letters, Delete, the arrows) still
// act on the marks.
TEST_F(Content, ClicksOnTheControlsLeaveTheKeyboardWithTheCanvas) {
    view.setDocument(doc.get());
    doc->setShowsBackgroundPanel(true);
    doc->setBackgroundEnabled(true);
    editor::BackgroundPanel* panel = view.backgroundPanel();
    ASSERT_TRUE(panel);
    QTRY_COMPARE(panel->width(), editor::BackgroundPanel::panelWidth);
    QWidget* canvas = view.canvas();
    canvas->setFocusPolicy(Qt::StrongFocus);
    const editor::StyleControls* style = view.bottomBar()->styleControls();
    ASSERT_TRUE(style);
    const std::pair<const char*, QWidget*> controls[] = {
        {"the shadow box", style->shadowBox()},
        {"the size picker", style->sizePicker()},
        {"the background switch", panel->enabledSwitch()},
        {"a fill", panel->fillSwatches()[2]},
        {"the padding slider", panel->slider(editor::BackgroundPanel::Slider::padding)},
        {"the background's shadow box", panel->shadowBox()},
        {"the aspect picker", panel->aspectPicker()},
        {"the panel's empty foot", panel->viewport()},
    };
    for (const auto& [what, control] : controls) {
        canvas->setFocus();
        ASSERT_EQ(view.focusWidget(), canvas) << what;
        // The panel's viewport is clicked 4 points above its bottom edge so the click lands in
        // empty space below the panel's controls, not on a control.
        const QPoint at = control == panel->viewport()
                              ? QPoint(control->width() / 2, control->height() - 4)
                              : control->rect().center();
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
        EXPECT_EQ(view.focusWidget(), canvas) << what;
        // Still within reach of Tab.
        if (control != panel->viewport()) {
            // The controls take no focus on a click but must still accept Tab focus. The viewport
            // is exempt from this check.
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << what;
        }
    }
}

// The bar's copy and share buttons are re-emitted as the view's own signals. Share carries the
// share button itself as its argument.
TEST_F(Content, BarRequestsReachTheWindow) {
    view.setDocument(doc.get());
    QSignalSpy copy(&view, &EditorContentView::copyRequested);
    QSignalSpy share(&view, &EditorContentView::shareRequested);
    view.bottomBar()->copyButton()->click();
    view.bottomBar()->shareButton()->click();
    EXPECT_EQ(copy.count(), 1);
    ASSERT_EQ(share.count(), 1);
    EXPECT_EQ(share[0][0].value<QWidget*>(), view.bottomBar()->shareButton());
}

// Destroying the shown document makes the view let go of it, just as a null document would: no
// document, no bar, and the empty view shown.
TEST_F(Content, ADocumentDeletedWhileShownIsLetGo) {
    auto other = makeDocument(100, 100);
    view.setDocument(other.get());
    other.reset();
    EXPECT_FALSE(view.document());
    EXPECT_FALSE(view.bottomBar());
    EXPECT_TRUE(view.emptyView()->isVisible());
}

} // namespace

/*
 * Checks how the app delegate puts captures and opened files into editor windows, and how a reopen
 * brings back windows or else opens the settings. The static editor list (openEditors, frontmost)
 * and the settings window's visibility are shared across tests. TearDown's closeAllWindows is what
 * empties them between tests. captureOf builds the captures, finishLoads waits out file reads, and
 * PickingPanels stands in for the user at the open panel.
 */
#include "shell/AppDelegate.h"
#include "annotation/EditorDocument.h"
#include "app/Capture.h"
#include "app/FilePanels.h"
#include "app/MainMenu.h"
#include "editor/ContentLoader.h"
#include "editor/EditorWindowController.h"
#include "settings/SettingsWindowController.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using editor::EditorWindowController;

// Each capture is a red square of the given side with a fresh id and the current date. The side
// lets a test tell editors apart by image width, for example 10 against 20.
app::Capture captureOf(int side) {
    app::Capture capture;
    capture.id = QUuid::createUuid();
    capture.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(Qt::red);
    capture.date = QDateTime::currentDateTime();
    return capture;
}

// The files being opened are read on a worker; waits for their answers.
void finishLoads() {
    // WaitForMoreEvents blocks for up to 50 ms per round instead of spinning. There is no overall
    // timeout: the loop ends only when the loader reports nothing pending.
    while (editor::ContentLoader::pending() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

void closeAllWindows() {
    // What a test left queued (a window's showing or activation) runs first,
    // so that it cannot bring a window back in the next test.
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        widget->close();
    }
    // The closes post deferred deletions for windows that delete on close. Running those deletions
    // here removes the windows before the next test counts editors.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AppDelegateTest : public testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }
};

// The first capture reuses the empty editor, so the count stays 1 and that editor shows width 10.
// The second capture opens another editor with width 20 and leaves the first one at 10.
TEST_F(AppDelegateTest, EditFillsTheFirstEmptyEditorElseOpensANewOne) {
    EditorWindowController::open(std::nullopt); // an empty editor
    ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
    EditorWindowController* empty = EditorWindowController::openEditors().front();

    shell::AppDelegate::openInEditor(captureOf(10));
    ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
    ASSERT_NE(empty->model().document(), nullptr);
    EXPECT_EQ(empty->model().document()->capture().image.width(), 10);

    // Every editor shows something now: the next capture gets its own.
    shell::AppDelegate::openInEditor(captureOf(20));
    ASSERT_EQ(EditorWindowController::openEditors().size(), 2u);
    EXPECT_EQ(
        EditorWindowController::openEditors().back()->model().document()->capture().image.width(),
        20);
    EXPECT_EQ(empty->model().document()->capture().image.width(), 10);
}

// After a close, the editor is gone from both the list and the frontmost lookup.
TEST_F(AppDelegateTest, ClosingAnEditorTakesItOffTheList) {
    shell::AppDelegate::openInEditor(captureOf(10));
    ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
    closeAllWindows();
    EXPECT_TRUE(EditorWindowController::openEditors().empty());
    EXPECT_EQ(EditorWindowController::frontmost(), nullptr);
}

// One path holds bytes that are no image and the other does not exist. finishLoads waits for both
// reads to answer before checking that no editor stayed open.
TEST_F(AppDelegateTest, OpeningAFileThatIsNoImageOpensNothing) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("notes.png"));
    testsupport::writeAll(path, "not an image");
    EditorWindowController::open(path);
    EditorWindowController::open(dir.file(QStringLiteral("missing.png")));
    finishLoads();
    EXPECT_TRUE(EditorWindowController::openEditors().empty());
}

// An open panel whose user picks the given file (or cancels).
class PickingPanels : public app::FilePanels {
public:
    // chooseImageToAnnotate hands back pick_, which is nullopt for a cancel. The save panel
    // reports no choice, the folder chooser returns nothing, and errors are dropped.
    explicit PickingPanels(std::optional<QString> pick) : pick_(std::move(pick)) {}
    void runSavePanel(const SaveRequest&, QWidget*, SaveDone done) override { done(std::nullopt); }
    std::optional<QString> chooseFolder(const std::optional<QString>&) override { return {}; }
    std::optional<QString> chooseImageToAnnotate() override { return pick_; }
    void showError(QWidget*, const app::FileError&) override {}

private:
    std::optional<QString> pick_;
};

// The inner block ends the cancelling panels' scope before the picking panels are put in place. A
// cancel opens nothing; a pick opens one editor whose capture keeps the file path and the width
// 12.
TEST_F(AppDelegateTest, OpenImageOpensTheChosenFileInTheEditor) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("shot.png"));
    ASSERT_TRUE(captureOf(12).image.save(path));
    shell::AppDelegate delegate;
    {
        PickingPanels cancelled(std::nullopt);
        app::ScopedFilePanels scope(cancelled);
        delegate.openImage();
        finishLoads();
        EXPECT_TRUE(EditorWindowController::openEditors().empty());
    }
    PickingPanels picking(path);
    app::ScopedFilePanels scope(picking);
    delegate.openImage();
    finishLoads();
    ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
    const auto* document = EditorWindowController::openEditors().front()->model().document();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->capture().filePath, std::optional<QString>(path));
    EXPECT_EQ(document->capture().image.width(), 12);
}

// The argument tells the delegate whether windows are already visible. With true nothing opens;
// with false the settings window shows, and hasVisibleWindows then counts it.
TEST_F(AppDelegateTest, ReopenShowsSettingsOnlyWithoutAVisibleWindow) {
    shell::AppDelegate delegate;
    delegate.applicationShouldHandleReopen(true);
    EXPECT_FALSE(settings::SettingsWindowController::isVisible());
    delegate.applicationShouldHandleReopen(false);
    EXPECT_TRUE(settings::SettingsWindowController::isVisible());
    EXPECT_TRUE(shell::AppDelegate::hasVisibleWindows());
}

// A second start after "Hide Vexlin Capture", while the user works in another
// program: the hidden windows come back, one of them active; the settings open
// only when no window is open at all.
TEST_F(AppDelegateTest, ReopenBringsBackHiddenWindowsElseOpensTheSettings) {
    struct Case {
        const char* name;
        int windows;
        bool hide;
        bool settingsOpen;
    };
    // Each case gives how many titled windows to open, whether to hide them through the menu, and
    // whether the settings should show afterwards.
    const Case cases[] = {
        {"no window", 0, false, true},
        {"a window shown", 1, false, false},
        {"a hidden window", 1, true, false},
        {"two hidden windows", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QWidget*> windows;
        for (int i = 0; i < c.windows; ++i) {
            auto* window = new QWidget;
            window->setAttribute(Qt::WA_DeleteOnClose);
            // Hide takes the program's titled windows, as the Window menu lists them.
            window->setWindowTitle(QStringLiteral("Window %1").arg(i + 1));
            window->show();
            windows.append(window);
        }
        {
            // The menu is built with no commands and lives only inside this block. The windows
            // must still be minimized after it is destroyed.
            app::MainMenu menu({});
            if (c.hide) {
                menu.item(QStringLiteral("hide"))->trigger();
            }
        }
        for (QWidget* window : windows) {
            ASSERT_EQ(window->isMinimized(), c.hide);
        }
        // The keyboard is in another program's window, not one of our widgets.
        QWindow elsewhere;
        elsewhere.show();
        elsewhere.requestActivate();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), nullptr);

        shell::AppDelegate delegate;
        // The delegate gets the program's own answer about visible windows, as a real reopen
        // would.
        delegate.applicationShouldHandleReopen(shell::AppDelegate::hasVisibleWindows());
        QCoreApplication::processEvents();

        for (QWidget* window : windows) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(window->isMinimized());
        }
        // Only the hidden cases check activation: one of the restored windows must become the
        // active one.
        if (c.hide) {
            EXPECT_TRUE(windows.contains(QApplication::activeWindow()));
        }
        EXPECT_EQ(settings::SettingsWindowController::isVisible(), c.settingsOpen);
        // Closing here also removes the settings window opened in the "no window" case, so the
        // next case does not find it visible.
        closeAllWindows();
    }
}

TEST_F(AppDelegateTest, StatusMenuOffersTheSelfTimerDelaysInOrder) {
    shell::AppDelegate delegate;
    const app::StatusMenuState state = delegate.statusMenuState();
    // The expected choices pair delays in seconds with their labels, in the order 0, 3, 5, 10. A
    // fresh delegate reports no available update.
    ASSERT_EQ(state.selfTimerChoices.size(), 4u);
    const std::vector<std::pair<int, QString>> expected{{0, QStringLiteral("Off")},
                                                        {3, QStringLiteral("3 seconds")},
                                                        {5, QStringLiteral("5 seconds")},
                                                        {10, QStringLiteral("10 seconds")}};
    EXPECT_EQ(state.selfTimerChoices, expected);
    EXPECT_FALSE(state.availableUpdateVersion.has_value());
}

} // namespace

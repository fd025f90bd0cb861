// Which of the program's windows carry the main menu bar, and that the others
// still answer the menu's keys.
#include "app/AlertPresenter.h"
#include "app/MainMenu.h"
#include "app/Recording.h"
#include "app/SettingsFile.h"
#include "editor/EditorWindowController.h"
#include "service/ReviewWindow.h"
#include "service/Reviews.h"
#include "service/Updates.h"

#include "settings/AboutWindowController.h"
#include "settings/SettingsWindowController.h"
#include "settings/WelcomeWindowController.h"
#include "videoeditor/VideoEditorWindowController.h"
#include <QMessageBox>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The one top-level window that opening showed: a new one, or one an
// earlier test of the process had opened and hidden (the settings window is
// kept, hidden, once made).
QWidget* openNewWindow(const std::function<void()>& open) {
    // Only visible windows are recorded. A window that was made earlier and left hidden therefore
    // counts as new when opening shows it again.
    QSet<QWidget*> known;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            known.insert(widget);
        }
    }
    open();
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!known.contains(widget) && widget->isVisible()) {
            // If more than one window opens, the test fails but the last one found is still
            // returned.
            EXPECT_EQ(found, nullptr) << "more than one window opened";
            found = widget;
        }
    }
    return found;
}

void pressCtrl(QWidget* window, Qt::Key key) {
    // The key is sent to the window's handle rather than to a widget, so it arrives as a key press
    // to the whole window.
    QTest::keyClick(window->windowHandle(), key, Qt::ControlModifier);
}

TEST(WindowKeys, OnlyDocumentWindowsCarryTheMenuBarAndEveryWindowAnswersItsKeys) {
    int settingsShown = 0;
    app::MainMenuCommands commands;
    // The counter shows that Ctrl+Comma reached the menu's settings command, whichever window was
    // active.
    commands.showSettings = [&] { ++settingsShown; };
    app::MainMenu menu(commands);

    struct Case {
        const char* window;
        std::function<void()> open;
        bool menuBar;
    };
    // Only the editor and the video editor are expected to carry a menu bar. Every window, whether
    // it has a menu bar or not, must still answer Ctrl+Comma and Ctrl+W.
    const Case cases[] = {
        {"settings",
         [] { settings::SettingsWindowController::show(settings::SettingsSection::general); },
         false},
        {"about", [] { settings::AboutWindowController::show(); }, false},
        {"welcome", [] { settings::WelcomeWindowController::show(); }, false},
        {"review", [] { service::ReviewWindowController::show(); }, false},
        {"update",
         [] {
             QMessageBox* box = app::makeAlertBox(
                 {QStringLiteral("Vexlin Capture 2.4 is available"), {}, {"Update", "Later"}, 1});
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
         },
         false},
        {"editor", [] { editor::EditorWindowController::open(std::nullopt); }, true},
        {"video editor", [] { videoeditor::VideoEditorWindowController::open(app::Recording{}); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // A QPointer is used because Ctrl+W may delete the window. The later check then sees null
        // instead of a dangling pointer.
        const QPointer<QWidget> window = openNewWindow(c.open);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->findChild<QMenuBar*>() != nullptr, c.menuBar);

        // The window is made active and the test waits for it, so the keys reach this window and
        // not one left over from an earlier case.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const int before = settingsShown;
        pressCtrl(window, Qt::Key_Comma);
        EXPECT_EQ(settingsShown, before + 1);
        pressCtrl(window, Qt::Key_W);
        // A closed window is either deleted or, like the settings window, only hidden.
        EXPECT_TRUE(window.isNull() || !window->isVisible());
        // Pending deletions run now, so a deleted window is gone before the next case records the
        // visible windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Closing the welcome window completed onboarding in the program's own
    // settings file.
    const QString settingsFile = app::settingsFilePath();
    // rmdir removes the folder only if it is empty, so other files in it are left alone.
    QFile::remove(settingsFile);
    QDir().rmdir(QFileInfo(settingsFile).path());
}

} // namespace

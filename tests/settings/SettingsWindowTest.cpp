#include "settings/SettingsPermissions.h"
#include "settings/SettingsWindowController.h"

#include "SettingsFixture.h"
#include "app/AppPresence.h"
#include "app/Preferences.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using settings::SettingsSection;
using settings::SettingsWindowController;
using testsupport::pump;
using testsupport::waitFor;

// Each test runs in a process of its own, so the one window starts afresh.
settingstest::FakeProbe& fakeProbe() {
    static settingstest::FakeProbe probe;
    SettingsWindowController::setPermissionProbe(&probe);
    return probe;
}

int settingsWindowCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->objectName() == QLatin1String("settingsWindow") ? 1 : 0;
    }
    return count;
}

TEST(SettingsWindow, ShowingTwiceKeepsOneWindowTitledAfterTheSectionAndCountedOnce) {
    fakeProbe();
    SettingsWindowController::show(SettingsSection::shortcuts);
    SettingsWindowController::show(SettingsSection::shortcuts);
    EXPECT_EQ(settingsWindowCount(), 1);
    QWidget* window = SettingsWindowController::window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), 1);

    // Picking a section in the sidebar retitles; showing on another too.
    window->findChild<QListWidget*>(QStringLiteral("sidebar"))->setCurrentRow(4);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Recording"));
    EXPECT_EQ(SettingsWindowController::section(), SettingsSection::recording);
    SettingsWindowController::show(SettingsSection::general);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("General"));

    // Clearing the sidebar's selection keeps the section.
    window->findChild<QListWidget*>(QStringLiteral("sidebar"))->setCurrentRow(-1);
    EXPECT_EQ(SettingsWindowController::section(), SettingsSection::general);

    const int width = SettingsWindowController::sidebarWidth() + 636;
    EXPECT_EQ(window->minimumWidth(), width);
    EXPECT_EQ(window->minimumWidth(), window->maximumWidth());
    EXPECT_EQ(window->minimumHeight(), 420);
    EXPECT_EQ(window->maximumHeight(), 2000);
    window->close();
}

TEST(SettingsWindow, AMinimisedWindowShownAgainCountsOnceAndClosingEndsIt) {
    fakeProbe();
    SettingsWindowController::show(SettingsSection::about);
    QWidget* window = SettingsWindowController::window();
    window->showMinimized();
    pump(50);
    SettingsWindowController::show(SettingsSection::general);
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), 1);
    window->hide();
    SettingsWindowController::show(SettingsSection::general);
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), 1);
    window->close();
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), 0);
    EXPECT_FALSE(SettingsWindowController::permissions()->isPolling());
    SettingsWindowController::show(SettingsSection::general);
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), 1);
    EXPECT_TRUE(SettingsWindowController::permissions()->isPolling());
    window->close();
}

TEST(SettingsWindow, TheDotBesidePermissionsFollowsScreenCapture) {
    settingstest::FakeProbe& probe = fakeProbe();
    SettingsWindowController::show(SettingsSection::permissions);
    auto* dot =
        SettingsWindowController::window()->findChild<QLabel*>(QStringLiteral("attentionDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(dot->isVisible());
    probe.granted.insert(platform::Permission::screenRecording);
    SettingsWindowController::permissions()->update();
    EXPECT_FALSE(dot->isVisible());
    SettingsWindowController::window()->close();
}

// The widgets Tab stops at, from the focused one round to it again.
QWidgetList tabStops(QWidget* window) {
    QWidgetList stops;
    for (int press = 0; press < 80; ++press) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || focused->window() != window || stops.contains(focused)) {
            break;
        }
        stops.append(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return stops;
}

// A keyboard user walks each section with Tab: every stop is a control that
// shows its focus, never a pane's scroll area, which shows nothing.
TEST(SettingsWindow, TabStopsOnlyAtControls) {
    fakeProbe();
    // The camera list starts the media back end, which leaves a registry and
    // a sound-server folder behind; they go with this test's own folder.
    const testsupport::TempDir store;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(store.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(store.path()));
    struct Case {
        SettingsSection section;
        bool hasControls; // with every permission granted, Permissions has none
    };
    const Case cases[] = {
        {SettingsSection::general, true},      {SettingsSection::screenshots, true},
        {SettingsSection::shortcuts, true},    {SettingsSection::quickAccess, true},
        {SettingsSection::recording, true},    {SettingsSection::recordingOverlays, true},
        {SettingsSection::permissions, false}, {SettingsSection::about, true},
    };
    for (const auto& [section, hasControls] : cases) {
        SettingsWindowController::show(section);
        QWidget* window = SettingsWindowController::window();
        window->activateWindow();
        // The new pane shows once the event loop has run.
        ASSERT_TRUE(waitFor(5000, [&] {
            return window->isActiveWindow() && window->findChild<QScrollArea*>() != nullptr &&
                   window->findChild<QScrollArea*>()->isVisible();
        }));
        auto* sidebar = window->findChild<QListWidget*>(QStringLiteral("sidebar"));
        sidebar->setFocus(Qt::TabFocusReason);
        const QWidgetList stops = tabStops(window);
        EXPECT_EQ(stops.size() > 1, hasControls) << window->windowTitle().toStdString();
        for (QWidget* stop : stops) {
            EXPECT_TRUE(stop == sidebar || qobject_cast<QScrollArea*>(stop) == nullptr)
                << window->windowTitle().toStdString() << ": a stop at "
                << stop->metaObject()->className() << " " << stop->objectName().toStdString();
        }
    }
    SettingsWindowController::window()->close();
}

// On the rig's X server with its window manager: the user cannot change the
// width, and the height stays within its bounds.
// Whether the window manager holds the window with this id as the active one
// (_NET_ACTIVE_WINDOW, as xdotool reads it).
bool managerActive(const QString& id) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    return process.waitForFinished(2000) && process.exitCode() == 0 &&
           QString::fromLatin1(process.readAllStandardOutput()).trimmed() == id;
}

TEST(SettingsWindowOnX11, OnlyTheHeightCanBeResizedWithinItsBounds) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs an X server and xdotool";
    }
    SettingsWindowController::show(SettingsSection::shortcuts);
    SettingsWindowController::show(SettingsSection::shortcuts);
    QWidget* window = SettingsWindowController::window();
    const QString id = QString::number(window->winId());
    ASSERT_TRUE(waitFor(5000, [&] {
        return window->isVisible() && window->isActiveWindow() && managerActive(id);
    }));
    const int width = window->width();
    struct Case {
        int width;
        int height;
        int expectedHeight;
    };
    const Case cases[] = {{width + 300, 700, 700}, {width - 200, 300, 420}, {400, 2500, 2000}};
    for (const Case& c : cases) {
        testsupport::xdotool({QStringLiteral("windowsize"), id, QString::number(c.width),
                              QString::number(c.height)});
        // A busy machine may take its time; the wait ends as soon as the
        // window has its height.
        waitFor(5000, [&] { return window->height() == c.expectedHeight; });
        EXPECT_EQ(window->width(), width) << c.width << "x" << c.height;
        EXPECT_EQ(window->height(), c.expectedHeight) << c.width << "x" << c.height;
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(settingsWindowCount(), 1);

    // Minimised, then shown on General: counted once; closed: not at all.
    window->showMinimized();
    ASSERT_TRUE(waitFor(5000, [&] { return window->isMinimized() && !window->isActiveWindow(); }));
    SettingsWindowController::show(SettingsSection::general);
    ASSERT_TRUE(waitFor(5000, [&] { return window->isVisible() && !window->isMinimized(); }));
    EXPECT_EQ(app::AppPresence::shared().openAppWindowCount(), 1);
    // Closed through the window manager, as a person closes it: Alt+F4 goes
    // to the window the manager has made active, so it is sent only once the
    // manager says ours is, not when Qt alone thinks so.
    // A busy manager may still be giving the window the keyboard when it
    // already calls it active, and the press then goes nowhere: as a person
    // would, press again while the window stays open and active.
    const auto closed = [&] {
        return !window->isVisible() && app::AppPresence::shared().openAppWindowCount() == 0;
    };
    for (int press = 0; press < 3 && !closed(); ++press) {
        ASSERT_TRUE(waitFor(
            5000, [&] { return closed() || (window->isActiveWindow() && managerActive(id)); }));
        if (!closed()) {
            testsupport::xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
            waitFor(5000, closed);
        }
    }
    ASSERT_TRUE(closed()) << "still open: " << window->isVisible() << ", counted "
                          << app::AppPresence::shared().openAppWindowCount();
}

// The real wheel of the X server over the Self-timer picker of a pane lower
// than its content: the pane scrolls and the self-timer stays off.
TEST(SettingsWindowOnX11, TheWheelOverTheSelfTimerScrollsThePaneAndLeavesTheTimer) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs an X server and xdotool";
    }
    fakeProbe();
    app::Preferences& preferences = app::Preferences::shared();
    preferences.setCaptureTimer(0);
    SettingsWindowController::show(SettingsSection::screenshots);
    QWidget* window = SettingsWindowController::window();
    const QString id = QString::number(window->winId());
    testsupport::xdotool({QStringLiteral("windowsize"), id, QString::number(window->width()),
                          QStringLiteral("420")});
    auto* pane = window->findChild<QScrollArea*>(QStringLiteral("screenshotsPane"));
    ASSERT_NE(pane, nullptr);
    QScrollBar* bar = pane->verticalScrollBar();
    const auto ready = [&] {
        return window->isActiveWindow() && managerActive(id) && window->height() == 420 &&
               pane->isVisible() && bar->maximum() > 0;
    };
    ASSERT_TRUE(waitFor(5000, ready))
        << "height " << window->height() << ", scroll range " << bar->maximum();
    auto* timer = pane->findChild<QComboBox*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->hasFocus());
    ASSERT_EQ(bar->value(), 0);

    const QPoint middle = timer->mapToGlobal(timer->rect().center());
    testsupport::xdotool({QStringLiteral("mousemove"), QString::number(middle.x()),
                          QString::number(middle.y()), QStringLiteral("click"),
                          QStringLiteral("5")});
    // The turn has come once the pane has moved.
    EXPECT_TRUE(waitFor(5000, [&] { return bar->value() > 0; })) << "the pane stayed at the top";
    EXPECT_EQ(preferences.captureTimer(), 0);
    EXPECT_EQ(timer->currentIndex(), 0);
    EXPECT_FALSE(timer->hasFocus()) << "the wheel gave the picker the focus";
    window->close();
}

// The window as it shows once its pane is laid out and its size painted: a
// window the server has not yet resized, or one still to be shown, grabs
// black where it is not painted.
QPixmap wholePicture(QWidget* window) {
    QCoreApplication::sendPostedEvents();
    QPixmap picture;
    waitFor(5000, [&] {
        picture = QGuiApplication::primaryScreen()->grabWindow(window->winId());
        const QImage image = picture.toImage();
        const int right = image.width() - 2;
        const int bottom = image.height() - 2;
        const auto painted = [&](int x, int y) { return (image.pixel(x, y) & 0xffffffu) != 0; };
        return picture.size() == window->size() * picture.devicePixelRatio() && painted(1, 1) &&
               painted(right, 1) && painted(1, bottom) && painted(right, bottom);
    });
    return picture;
}

// Pictures of every pane for a person to look at; runs only when asked.
TEST(SettingsPictures, EveryPane) {
    const QString folder = qEnvironmentVariable("VEXLIN_SETTINGS_PICTURES");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "set VEXLIN_SETTINGS_PICTURES and run on the rig";
    }
    const char* names[] = {"general",   "screenshots",        "shortcuts",   "quick-access",
                           "recording", "recording-overlays", "permissions", "about"};
    const int scale = qRound(QGuiApplication::primaryScreen()->devicePixelRatio());
    for (int i = 0; i < 8; ++i) {
        SettingsWindowController::show(static_cast<SettingsSection>(i));
        QWidget* window = SettingsWindowController::window();
        // As tall as the screen lets it be, all of it on the screen: what lies
        // beyond the screen's edge grabs black.
        const QRect screen = window->screen()->availableGeometry();
        const int frame = window->frameGeometry().height() - window->height();
        window->move(window->x(), screen.top());
        window->resize(window->width(), std::min(1000 / scale, screen.height() - frame));
        const QPixmap picture = wholePicture(window);
        picture.save(QStringLiteral("%1/settings-%2@%3x.png")
                         .arg(folder, QLatin1String(names[i]))
                         .arg(scale));
        // The General pane is longer than the window: its end too.
        if (auto* pane = window->findChild<QScrollArea*>(QStringLiteral("generalPane"));
            pane != nullptr && pane->isVisible()) {
            for (int turn = 0; turn < 2; ++turn) {
                // Once more after the first scroll has been laid out.
                pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
                QCoreApplication::sendPostedEvents();
            }
            wholePicture(window).save(
                QStringLiteral("%1/settings-general-end@%2x.png").arg(folder).arg(scale));
        }
    }
}

} // namespace

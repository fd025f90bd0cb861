// The welcome window: its shortcut summary, and that closing it, however it
// is closed, completes onboarding.
#include "settings/WelcomeWindowController.h"

#include "app/Preferences.h"
#include "app/WindowFit.h"
#include "platform/KeyboardLayout.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using app::CaptureAction;
using app::KeyShortcut;

class WelcomeWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting(QStringLiteral("us")));
    }
    void TearDown() override { platform::KeyboardLayout::useLayoutForTesting({}); }
    testsupport::TempDir dir;
};

TEST_F(WelcomeWindowTest, SummaryListsThePlainActionsInMenuOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<CaptureAction, KeyShortcut>> shortcuts;
        QString summary;
    };
    const Case cases[] = {
        {"record and area, the area line first",
         {{CaptureAction::record, {23, 0x1E0000}}, {CaptureAction::area, {21, 0x1A0000}}},
         "Alt+Shift+Super+4  Capture Area\nCtrl+Alt+Shift+Super+5  Record Screen"},
        {"fullscreen before window, a function key alone",
         {{CaptureAction::window, {96, 0}}, {CaptureAction::fullscreen, {20, 0x140000}}},
         "Ctrl+Super+3  Capture Fullscreen\nF5  Capture Window"},
        {"the copies are left out",
         {{CaptureAction::areaCopy, {21, 0x1E0000}}, {CaptureAction::text, {0, 0x100000}}},
         "Super+A  Capture Text (OCR)"},
        {"no shortcuts", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::ShortcutMap map;
        for (const auto& [action, shortcut] : c.shortcuts) {
            map.set(action, shortcut);
        }
        EXPECT_EQ(settings::shortcutSummary(map), c.summary);
    }
}

TEST_F(WelcomeWindowTest, ClosingCompletesOnboardingAndTheSummaryFollowsTheStore) {
    const QString file = dir.file(QStringLiteral("Vexlin.conf"));
    app::Preferences preferences(file);
    ASSERT_FALSE(preferences.hasCompletedOnboarding());
    auto* window = new settings::WelcomeWindow(preferences, {});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showAndRaise();
    EXPECT_EQ(window->shortcutText().count(QLatin1Char('\n')), 5);
    preferences.setShortcut(CaptureAction::area, std::nullopt);
    EXPECT_TRUE(window->shortcutText().startsWith("Alt+Shift+Super+3  Capture Fullscreen\n"));
    // Without launch at login the switch is left out.
    EXPECT_EQ(window->launchAtLoginSwitch(), nullptr);

    const QPointer<settings::WelcomeWindow> alive(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(preferences.hasCompletedOnboarding());
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("hasCompletedOnboarding").toBool(), true);
}

TEST_F(WelcomeWindowTest, AFailedLaunchAtLoginChangeIsTriedOnceAndShowsTheRealState) {
    app::Preferences preferences(dir.file(QStringLiteral("Vexlin.conf")));
    bool enabled = false;
    std::vector<bool> requests;
    // The change fails: the state stays off.
    settings::WelcomeWindow window(
        preferences, {[&] { return enabled; }, [&](bool on) { requests.push_back(on); }});
    window.show();
    QCheckBox* toggle = window.launchAtLoginSwitch();
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_EQ(requests, std::vector<bool>{true});
    EXPECT_FALSE(toggle->isChecked());

    // One that works shows on.
    requests.clear();
    settings::WelcomeWindow working(
        preferences,
        {[&] { return enabled; }, [&](bool on) { enabled = on, requests.push_back(on); }});
    working.show();
    QTest::mouseClick(working.launchAtLoginSwitch(), Qt::LeftButton, {},
                      working.launchAtLoginSwitch()->rect().center());
    EXPECT_EQ(requests, std::vector<bool>{true});
    EXPECT_TRUE(working.launchAtLoginSwitch()->isChecked());
}

// The window is as tall as its guide wherever the screen has room, when it
// opens and as the shortcuts step grows and shrinks. Measured while hidden,
// a label's new text had not reached the sizes its step's layout remembers,
// and the window cut the last step off with room to spare.
TEST_F(WelcomeWindowTest, TheGuideStandsWholeWhereTheScreenHasRoom) {
    app::Preferences preferences(dir.file(QStringLiteral("Vexlin.conf")));
    // A line short of the summary at first: the guide grows and shrinks.
    preferences.setShortcut(CaptureAction::record, std::nullopt);
    bool enabled = false;
    settings::WelcomeWindow window(preferences,
                                   {[&] { return enabled; }, [&](bool on) { enabled = on; }});
    auto* guide = window.findChild<QScrollArea*>(QStringLiteral("guide"));
    ASSERT_NE(guide, nullptr);
    const auto expectWhole = [&](const char* when, qsizetype lines) {
        SCOPED_TRACE(when);
        EXPECT_EQ(window.shortcutText().count(QLatin1Char('\n')) + 1, lines);
        // Each layout's request posts its parent's: a round of them per level.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_LT(window.height(), app::roomOnScreen(&window).height())
            << "the screen has no room for the whole guide";
        EXPECT_EQ(guide->verticalScrollBar()->maximum(), 0);
        const int body = guide->widget()->heightForWidth(guide->viewport()->width());
        EXPECT_GE(guide->viewport()->height(), body);
        // Nor is it taller than the guide.
        EXPECT_LE(guide->viewport()->height(), body + 1);
        EXPECT_TRUE(window.closingButton()->isVisible());
    };
    window.show();
    expectWhole("shown", 5);
    preferences.setShortcut(CaptureAction::record, KeyShortcut{23, 0x1A0000});
    expectWhole("a line more", 6);
    preferences.setShortcut(CaptureAction::area, std::nullopt);
    preferences.setShortcut(CaptureAction::window, std::nullopt);
    expectWhole("two lines fewer", 4);
}

// A window that grows while shown stays whole on its screen: at two pixels a
// point on a 1920×1080 screen, the guide took the room the real frame leaves
// once the window manager had framed it, and ran off the bottom.
TEST_F(WelcomeWindowTest, GrowingWhileShownKeepsTheWindowOnItsScreen) {
    app::Preferences preferences(dir.file(QStringLiteral("Vexlin.conf")));
    preferences.setShortcut(CaptureAction::record, std::nullopt);
    bool enabled = false;
    settings::WelcomeWindow window(preferences,
                                   {[&] { return enabled; }, [&](bool on) { enabled = on; }});
    const auto settle = [] {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents();
        }
    };
    window.show();
    settle();
    const QRect area = window.screen()->availableGeometry();
    // Its bottom on the screen's, a little way in from the left.
    window.move(area.left() + 10, area.bottom() + 1 - window.frameGeometry().height());
    settle();
    ASSERT_TRUE(area.contains(window.frameGeometry()));
    const int before = window.height();
    preferences.setShortcut(CaptureAction::record, KeyShortcut{23, 0x1A0000});
    settle();
    ASSERT_GT(window.height(), before) << "a line more did not grow the guide";
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << "frame " << window.frameGeometry().y() << "+" << window.frameGeometry().height()
        << " in " << area.y() << "+" << area.height();
    EXPECT_EQ(window.frameGeometry().left(), area.left() + 10) << "moved across as well";
}

// Tab walks the guide's controls, each showing its focus, and comes back to
// the closing button: the guide around them is no stop of its own. Return
// anywhere presses the closing button.
TEST_F(WelcomeWindowTest, TheKeyboardWalksTheGuideAndClosesIt) {
    app::Preferences preferences(dir.file(QStringLiteral("Vexlin.conf")));
    bool enabled = false;
    settings::WelcomeWindow window(preferences,
                                   {[&] { return enabled; }, [&](bool on) { enabled = on; }});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.closingButton()->setFocus(Qt::TabFocusReason);
    QWidgetList stops;
    while (stops.size() < 20 && !stops.contains(QApplication::focusWidget())) {
        stops.append(QApplication::focusWidget());
        QTest::keyClick(stops.last(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), window.closingButton());
    for (QWidget* stop : stops) {
        EXPECT_NE(qobject_cast<QAbstractButton*>(stop), nullptr)
            << "a stop at " << stop->metaObject()->className() << " "
            << stop->objectName().toStdString();
    }
    EXPECT_TRUE(stops.contains(window.launchAtLoginSwitch()));

    // Return on the switch presses the closing button, drawn as the default:
    // the guide closes and onboarding is complete. Space there only toggles.
    QTest::keyClick(window.launchAtLoginSwitch(), Qt::Key_Space);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(window.launchAtLoginSwitch(), Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(preferences.hasCompletedOnboarding());
}

} // namespace

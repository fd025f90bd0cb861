// The Screenshots pane: each control edits its own setting, and the restart
// button shows while the X server refuses the scroll events that auto-scroll
// sends.
#include "settings/SettingsPanes.h"

#include "PaneBindings.h"
#include "SettingsFixture.h"

#include <QPushButton>

#include <memory>
#include <string>

namespace {

using settingstest::FakeProbe;
using settingstest::WatchedStore;

std::unique_ptr<QWidget> screenshotsPane(WatchedStore& store, FakeProbe& probe) {
    return std::unique_ptr<QWidget>(settings::makeScreenshotsPane(store.preferences, probe));
}

// Joins the texts of every push button under the pane in the order findChildren returns them, so a
// case can compare all buttons as one string such as "Open Settings, Restart Vexlin Capture", or
// "" when there are none.
std::string buttonTexts(const QWidget* pane) {
    QStringList texts;
    for (const QPushButton* button : pane->findChildren<QPushButton*>()) {
        texts << button->text();
    }
    return settingstest::joined(texts);
}

TEST(ScreenshotsPane, EachToggleEditsItsOwnSettingInItsSection) {
    WatchedStore store;
    FakeProbe probe;
    const auto pane = screenshotsPane(store, probe);
    QStringList order;
    // The joined texts check the toggles' order on the pane as well as their names, before
    // expectTogglesBound checks each toggle's section and setting.
    for (const QCheckBox* box : pane->findChildren<QCheckBox*>()) {
        order << box->text();
    }
    EXPECT_EQ(settingstest::joined(order),
              "Include window shadow, Show magnifier, Show crosshair guides, Show the mouse "
              "pointer, Start auto-scroll right away, Keep line breaks");
    settingstest::expectTogglesBound(
        pane.get(), store,
        {
            {"Window capture", "Include window shadow", "windowShadow"},
            {"Area selection", "Show magnifier", "showMagnifier"},
            {"Area selection", "Show crosshair guides", "showCrosshair"},
            {"Fullscreen capture", "Show the mouse pointer", "showCursor"},
            {"Scrolling capture", "Start auto-scroll right away", "autoScrollImmediately"},
            {"Capture Text", "Keep line breaks", "ocrKeepLineBreaks"},
        });
}

TEST(ScreenshotsPane, SelfTimerItemsStoreTheirSeconds) {
    WatchedStore store;
    FakeProbe probe;
    const auto pane = screenshotsPane(store, probe);
    // Each item stores its seconds as text, with "Off" storing "0".
    settingstest::expectPickerBound(pane.get(), store, "Self-timer", "captureTimer",
                                    {
                                        {"Off", "0"},
                                        {"3 seconds", "3"},
                                        {"5 seconds", "5"},
                                        {"10 seconds", "10"},
                                    });
}

TEST(ScreenshotsPane, RestartIsOfferedOnlyWhileScrollEventsAreRefused) {
    struct Case {
        bool sendsScrollEvents;
        bool desktopHasSettings;
        const char* buttons;
    };
    // The restart button shows only when scroll events are refused, and Open Settings shows only
    // when the desktop has a settings page for the permission; for example, {false, true} gives
    // both buttons and {true, false} gives none.
    const Case cases[] = {
        {false, false, "Restart Vexlin Capture"},
        {false, true, "Open Settings, Restart Vexlin Capture"},
        {true, false, ""},
        {true, true, "Open Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "allowed " << c.sendsScrollEvents << ", settings " << c.desktopHasSettings);
        WatchedStore store;
        FakeProbe probe;
        // The accessibility permission in probe.granted stands for scroll events being allowed.
        if (c.sendsScrollEvents) {
            probe.granted.insert(platform::Permission::accessibility);
        }
        // The accessibility permission in probe.withSettings stands for the desktop offering a
        // page to change it.
        if (c.desktopHasSettings) {
            probe.withSettings.insert(platform::Permission::accessibility);
        }
        const auto pane = screenshotsPane(store, probe);
        EXPECT_EQ(buttonTexts(pane.get()), c.buttons);
        // Whichever buttons a case shows, each must sit under the Scrolling capture header.
        for (const QPushButton* button : pane->findChildren<QPushButton*>()) {
            EXPECT_EQ(settingstest::sectionHeader(button).toStdString(), "Scrolling capture");
        }
    }
}

TEST(ScreenshotsPane, ThePermissionIsReadWhenThePaneIsBuiltNotWatched) {
    WatchedStore store;
    FakeProbe probe;
    probe.withSettings.insert(platform::Permission::accessibility);
    const auto refused = screenshotsPane(store, probe);
    auto* open = refused->findChild<QPushButton*>();
    ASSERT_NE(open, nullptr);
    // Open Settings asks the probe to open the accessibility page, which the probe records once in
    // probe.opened.
    open->click();
    EXPECT_EQ(probe.opened, QList<platform::Permission>{platform::Permission::accessibility});

    // Allowed later: the open pane keeps its restart button, since the
    // permission applies only to a new start; a pane built again has none.
    probe.granted.insert(platform::Permission::accessibility);
    EXPECT_EQ(buttonTexts(refused.get()), "Open Settings, Restart Vexlin Capture");
    // A pane built after the grant reads the permission as allowed, so only Open Settings remains.
    const auto rebuilt = screenshotsPane(store, probe);
    EXPECT_EQ(buttonTexts(rebuilt.get()), "Open Settings");
}

} // namespace

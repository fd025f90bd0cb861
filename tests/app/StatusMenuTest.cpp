/*
 * Tests the status menu that buildStatusMenu fills from a StatusMenuState and a StatusMenuCommands
 * set: which items it shows, their shortcut text and enabled state, and which command each item
 * runs. The fixture pins the keyboard layout for each test, keeps a Preferences over a temporary
 * settings file, and rebuilds one QMenu in place, so a later build must replace what an earlier
 * one left. Recorder turns every command into a recorded line, so triggers are checked by name and
 * order. MenuShortcutKeys is tested with X key presses while the menu is open, and
 * StatusBarController with switching the tray icon between the menu and a stop button.
 */
#include "app/StatusMenu.h"
#include "app/MenuShortcutKeys.h"
#include "app/Preferences.h"
#include "app/StatusBarController.h"
#include "platform/KeyboardLayout.h"
#include "support/MenuSearch.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::findAction;

using app::CaptureAction;

// One line per item as a user reads the menu: the item's command and its text,
// "-" for a rule; submenus show as their command.
std::vector<std::string> lines(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* action : menu.actions()) {
        // A rule has no command, so it becomes "-" instead of a " | " line.
        if (action->isSeparator()) {
            out.emplace_back("-");
        } else {
            // The text keeps its tab-separated shortcut column, so expected lines carry "\t" and
            // the key; "&&" stands as written because Qt reads one "&" as a mnemonic marker.
            out.push_back(
                (action->objectName() + QStringLiteral(" | ") + action->text()).toStdString());
        }
    }
    return out;
}

// The fixture puts these four into every state instead of what the settings give, so the
// Self-Timer test can count four items and trigger the one for 0 seconds.
std::vector<std::pair<int, QString>> timerChoices() {
    return {{0, QStringLiteral("Off")},
            {3, QStringLiteral("3 seconds")},
            {5, QStringLiteral("5 seconds")},
            {10, QStringLiteral("10 seconds")}};
}

// Every command set, each recording that it ran.
struct Recorder {
    // Filled in trigger order; tests compare the whole vector, so a missing, extra or reordered
    // call fails.
    std::vector<std::string> calls;
    app::StatusMenuCommands commands() {
        // Each call makes a fresh callback that pushes its own name; the name is a string literal,
        // so the captured pointer stays valid.
        auto note = [this](const char* name) { return [this, name] { calls.emplace_back(name); }; };
        // Designated initializers must follow the declaration order of the StatusMenuCommands
        // fields, or the code does not compile.
        return {
            .performAction =
                [this](CaptureAction action) {
                    // The raw value is recorded, so the Copy submenu's window item shows as
                    // "perform windowCopy".
                    calls.push_back("perform " + app::rawValue(action).toStdString());
                },
            .chooseSelfTimer =
                [this](int seconds) { calls.push_back("timer " + std::to_string(seconds)); },
            .openEditor = note("openEditor"),
            .showFolder = note("showFolder"),
            .showUpdate = note("showUpdate"),
            .openAbout = note("openAbout"),
            .checkForUpdates = note("checkForUpdates"),
            .writeReview = note("writeReview"),
            .openWelcome = note("openWelcome"),
            .openSettings = note("openSettings"),
            .quit = note("quit"),
        };
    }
};

class StatusMenuTest : public testing::Test {
protected:
    // With the US layout, shortcut texts such as Alt+Shift+Super+4 do not depend on the machine;
    // an ASSERT here stops the test if the layout cannot be set.
    void SetUp() override { ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting("us")); }
    // Passes an empty value after every test, so the French layout one test sets does not reach
    // the next.
    void TearDown() override { platform::KeyboardLayout::useLayoutForTesting({}); }

    // Reads the preferences again on each call, so a shortcut changed with setShortcut shows only
    // once a new state is built from it.
    app::StatusMenuState stateFromStore() {
        app::StatusMenuState state = app::statusMenuStateFromSettings(preferences);
        state.selfTimerChoices = timerChoices();
        state.reviewTitle = QStringLiteral("Write a Review…");
        return state;
    }

    // dir is declared before preferences because members are built in declaration order and
    // preferences' initializer calls dir.file.
    testsupport::TempDir dir;
    app::Preferences preferences{dir.file(QStringLiteral("VexlinCapture.conf"))};
    QMenu menu;
    Recorder recorder;
};

TEST_F(StatusMenuTest, IdleMenuListsEveryItemWithTheStoredShortcuts) {
    // A user who disabled the area shortcut and moved the window capture to
    // Command-A; the rest keep the shipped map.
    preferences.setShortcut(CaptureAction::area, std::nullopt);
    // Key 0 with modifiers 0x100000 is the pair the expected list shows as Super+A.
    preferences.setShortcut(CaptureAction::window, app::KeyShortcut{0, 0x100000});
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());

    // The area line has no tab column because its shortcut was set to none; every other capture
    // line keeps a key.
    const std::vector<std::string> expected{
        "performAction:area | Capture Area",
        "performAction:fullscreen | Capture Fullscreen\tAlt+Shift+Super+3",
        "performAction:window | Capture Window\tSuper+A",
        "performAction:scrolling | Scrolling Capture\tAlt+Shift+Super+6",
        "performAction:text | Capture Text (OCR)\tAlt+Shift+Super+2",
        "performAction:record | Record Screen\tAlt+Shift+Super+7",
        "captureAndCopy | Capture && Copy",
        "selfTimer | Self-Timer",
        "-",
        "openEditor | Open Editor",
        "showFolder | Show Screenshots Folder",
        "-",
        "openAbout | About Vexlin Capture…",
        "checkForUpdates | Check for Updates…",
        "writeReview | Write a Review…",
        "openWelcome | Welcome Guide…",
        "-",
        "openSettings | Settings…",
        "-",
        "quit | Quit",
    };
    // Comparing the whole list checks order and where the rules fall, not just which items exist.
    EXPECT_EQ(lines(menu), expected);

    // Capture & Copy is a submenu item, so its QAction's menu() holds the three copy items.
    const QMenu* copy = findAction(menu, QStringLiteral("captureAndCopy"))->menu();
    const std::vector<std::string> copyItems{
        "performAction:areaCopy | Capture Area && Copy\tCtrl+Alt+Shift+Super+4",
        "performAction:windowCopy | Capture Window && Copy\tCtrl+Alt+Shift+Super+5",
        "performAction:fullscreenCopy | Capture Fullscreen && Copy\tCtrl+Alt+Shift+Super+3",
    };
    EXPECT_EQ(lines(*copy), copyItems);
    // The copy items show the pictures of their plain counterparts.
    EXPECT_EQ(findAction(menu, QStringLiteral("performAction:areaCopy"))->icon().cacheKey(),
              findAction(menu, QStringLiteral("performAction:area"))->icon().cacheKey());

    for (const QAction* action : menu.actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    }
    // Settings and Quit carry real QAction shortcuts, which Qt draws itself, instead of a tab
    // column in their text.
    EXPECT_EQ(findAction(menu, QStringLiteral("openSettings"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(findAction(menu, QStringLiteral("quit"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(StatusMenuTest, ChangedShortcutShowsTheNextTimeTheMenuIsBuilt) {
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    EXPECT_EQ(findAction(menu, QStringLiteral("performAction:area"))->text(),
              QStringLiteral("Capture Area\tAlt+Shift+Super+4"));
    // Key 122 with 0x40000 shows as Ctrl+F1 once the menu is built again from the updated store.
    preferences.setShortcut(CaptureAction::area, app::KeyShortcut{122, 0x40000});
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    EXPECT_EQ(findAction(menu, QStringLiteral("performAction:area"))->text(),
              QStringLiteral("Capture Area\tCtrl+F1"));
    // A key that prints nothing is named as the keyboard labels it.
    preferences.setShortcut(CaptureAction::area, app::KeyShortcut{51, 0x1A0000});
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    EXPECT_EQ(findAction(menu, QStringLiteral("performAction:area"))->text(),
              QStringLiteral("Capture Area\tAlt+Shift+Super+Backspace"));
    // Rebuilding leaves exactly one of each submenu behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);
}

TEST_F(StatusMenuTest, ShortcutColumnIsTheDisplayTextOfEachStoredShortcut) {
    // The app's own keys, which Qt draws, read the same way as the hot keys.
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    // NativeText is what Qt draws beside the item; it must equal the KeyShortcut text for the same
    // key and modifiers.
    EXPECT_EQ(findAction(menu, QStringLiteral("openSettings"))
                  ->shortcut()
                  .toString(QKeySequence::NativeText),
              (app::KeyShortcut{43, 0x40000}.displayText()));
    EXPECT_EQ(
        findAction(menu, QStringLiteral("quit"))->shortcut().toString(QKeySequence::NativeText),
        (app::KeyShortcut{12, 0x40000}.displayText()));

    // On a French keyboard, with one shortcut of the user's own.
    ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting("fr"));
    preferences.setShortcut(CaptureAction::text, app::KeyShortcut{0, 0x140000});
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    const app::ShortcutMap shortcuts = preferences.shortcuts();
    for (CaptureAction action : app::captureActions::allCases()) {
        const QAction* item =
            findAction(menu, QStringLiteral("performAction:") + app::rawValue(action));
        ASSERT_NE(item, nullptr);
        // Every capture action must have a shortcut here: text gets the user's own key and the
        // rest keep the shipped map.
        ASSERT_TRUE(shortcuts.value(action).has_value());
        // section(tab, 1) takes the text after the tab, the shortcut column.
        EXPECT_EQ(item->text().section(QLatin1Char('\t'), 1),
                  shortcuts.value(action)->displayText())
            << app::rawValue(action).toStdString();
    }
    // The same stored pairs read differently on a French keyboard: the user's key shows as Q and
    // the shipped area key as an apostrophe instead of 4.
    EXPECT_EQ(findAction(menu, QStringLiteral("performAction:text"))->text(),
              QStringLiteral("Capture Text (OCR)\tCtrl+Super+Q"));
    EXPECT_EQ(findAction(menu, QStringLiteral("performAction:area"))->text(),
              QStringLiteral("Capture Area\tAlt+Shift+Super+'"));
}

TEST_F(StatusMenuTest, SelfTimerChecksTheStoredDelayAndStoresTheChoice) {
    // With 5 stored, exactly one of the four timer items may be checked, the one labelled "5
    // seconds".
    preferences.setCaptureTimer(5);
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    const QMenu* timer = findAction(menu, QStringLiteral("selfTimer"))->menu();
    ASSERT_EQ(timer->actions().size(), 4);
    std::vector<std::string> checked;
    for (const QAction* action : timer->actions()) {
        if (action->isChecked()) {
            checked.push_back(action->text().toStdString());
        }
    }
    EXPECT_EQ(checked, std::vector<std::string>{"5 seconds"});
    // Timer items are named chooseSelfTimer:<seconds>; triggering the 0 item passes 0 to
    // chooseSelfTimer, which records "timer 0".
    findAction(menu, QStringLiteral("chooseSelfTimer:0"))->trigger();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"timer 0"});
}

TEST_F(StatusMenuTest, UpdateItemStandsAboveAboutOnlyWhileAnUpdateIsAnnounced) {
    // One state is kept and changed in place, so the second build differs from the first only by
    // the announced version.
    app::StatusMenuState state = stateFromStore();
    app::buildStatusMenu(&menu, state, recorder.commands());
    EXPECT_EQ(findAction(menu, QStringLiteral("showUpdate")), nullptr);

    state.availableUpdateVersion = QStringLiteral("2.4");
    app::buildStatusMenu(&menu, state, recorder.commands());
    const QList<QAction*> items = menu.actions();
    const QAction* update = findAction(menu, QStringLiteral("showUpdate"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), QStringLiteral("Update Available: Vexlin Capture 2.4…"));
    const qsizetype at = items.indexOf(update);
    // The item must sit between a rule above it and About below it.
    EXPECT_EQ(items.at(at + 1)->objectName(), QStringLiteral("openAbout"));
    EXPECT_TRUE(items.at(at - 1)->isSeparator());
}

TEST_F(StatusMenuTest, ReviewItemIsTheOnlyOneDisabledAfterAReviewWasSent) {
    app::StatusMenuState state = stateFromStore();
    // The title and the enabled flag come from the state, so both are set here.
    state.reviewTitle = QStringLiteral("Review Sent");
    state.reviewEnabled = false;
    app::buildStatusMenu(&menu, state, recorder.commands());
    for (const QAction* action : menu.actions()) {
        const bool review = action->objectName() == QStringLiteral("writeReview");
        EXPECT_EQ(action->isEnabled(), !review) << action->objectName().toStdString();
    }
    EXPECT_EQ(findAction(menu, QStringLiteral("writeReview"))->text(),
              QStringLiteral("Review Sent"));
}

TEST_F(StatusMenuTest, ItemsWithoutATargetYetArePresentButDisabled) {
    app::StatusMenuCommands commands = recorder.commands();
    // An empty std::function counts as no target: the item is still built, but disabled.
    commands.openEditor = {};
    commands.showFolder = {};
    app::buildStatusMenu(&menu, stateFromStore(), commands);
    for (const char* name : {"openEditor", "showFolder"}) {
        const QAction* item = findAction(menu, QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_FALSE(item->isEnabled()) << name;
    }
    EXPECT_TRUE(findAction(menu, QStringLiteral("openSettings"))->isEnabled());
}

TEST_F(StatusMenuTest, CaptureItemsRunTheActionTheirDataNames) {
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    findAction(menu, QStringLiteral("performAction:windowCopy"))->trigger();
    QAction* area = findAction(menu, QStringLiteral("performAction:area"));
    // Wrong case, a trailing space, a number and an empty value name no action, so triggering the
    // area item with any of them must run nothing.
    for (const QVariant& bogus : {QVariant(QStringLiteral("Area")),
                                  QVariant(QStringLiteral("area ")), QVariant(3), QVariant()}) {
        area->setData(bogus);
        area->trigger();
    }
    findAction(menu, QStringLiteral("openSettings"))->trigger();
    // Only the two real triggers appear, which shows that the four bogus ones added no call.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"perform windowCopy", "openSettings"}));
}

// A key press as the X server reports it to the open menu: the key's X code
// and the core modifier state (Shift 0x1, Lock 0x2, Control 0x4, Alt 0x8,
// Num Lock 0x10, Super 0x40).
QKeyEvent xPress(int key, Qt::KeyboardModifiers modifiers, quint32 xKeyCode, quint32 xState) {
    // Qt's constructor takes the native scan code, virtual key and modifiers in that order; the X
    // key code goes in as the scan code and the X state as the native modifiers.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, xKeyCode, 0, xState);
}

TEST_F(StatusMenuTest, KeysShownBesideAnItemChooseItWhileTheMenuIsOpen) {
    // A shortcut with no modifiers, so the menu must also take a lone F1 for the window item.
    preferences.setShortcut(CaptureAction::window, app::KeyShortcut{122, 0}); // F1 alone
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    const Qt::KeyboardModifiers shiftAltSuper =
        Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    struct Case {
        const char* what;
        QKeyEvent press;
        const char* item; // none: the menu keeps the key
    };
    // Worked states: 0x49 is Shift 0x1 + Alt 0x8 + Super 0x40; 0x5b adds Lock 0x2 and Num Lock
    // 0x10 and still picks area; 0x4d adds Control 0x4; 0x48 lacks Shift and picks nothing; code
    // 14 with 0x49 is another key and picks nothing.
    const Case cases[] = {
        {"Alt+Shift+Super+4", xPress(Qt::Key_Dollar, shiftAltSuper, 13, 0x49),
         "performAction:area"},
        {"with Caps Lock and Num Lock", xPress(Qt::Key_Dollar, shiftAltSuper, 13, 0x5b),
         "performAction:area"},
        {"a copy item of the submenu",
         xPress(Qt::Key_NumberSign, shiftAltSuper | Qt::ControlModifier, 12, 0x4d),
         "performAction:fullscreenCopy"},
        {"a function key alone", xPress(Qt::Key_F1, Qt::NoModifier, 67, 0x10),
         "performAction:window"},
        {"Ctrl+Q", xPress(Qt::Key_Q, Qt::ControlModifier, 24, 0x4), "quit"},
        {"Ctrl+,", xPress(Qt::Key_Comma, Qt::ControlModifier, 59, 0x4), "openSettings"},
        {"one modifier less", xPress(Qt::Key_4, Qt::AltModifier | Qt::MetaModifier, 13, 0x48),
         nullptr},
        {"another key", xPress(Qt::Key_Dollar, shiftAltSuper, 14, 0x49), nullptr},
        {"a letter typed to find an item", xPress(Qt::Key_C, Qt::NoModifier, 54, 0), nullptr},
    };
    for (const Case& c : cases) {
        // The top menu is searched, yet fullscreenCopy is found, so the search reaches into
        // submenus.
        const QAction* found = app::MenuShortcutKeys::itemFor(menu, c.press);
        EXPECT_EQ(found ? found->objectName().toStdString() : std::string("none"),
                  c.item ? std::string(c.item) : std::string("none"))
            << c.what;
    }

    // An item without a command takes no key either.
    app::StatusMenuCommands commands = recorder.commands();
    commands.quit = {};
    app::buildStatusMenu(&menu, stateFromStore(), commands);
    // cases[4] is Ctrl+Q; with quit's command left empty, the disabled item no longer answers to
    // it.
    EXPECT_EQ(app::MenuShortcutKeys::itemFor(menu, cases[4].press), nullptr);
}

TEST_F(StatusMenuTest, AHotKeyPressedInTheOpenMenuClosesItAndRunsTheItem) {
    app::buildStatusMenu(&menu, stateFromStore(), recorder.commands());
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(menu.isVisible());
    // 0x59 is Shift, Alt and Super with Num Lock on, with code 12 for the fullscreen key.
    QKeyEvent press = xPress(Qt::Key_NumberSign,
                             Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier, 12, 0x59);
    QCoreApplication::sendEvent(&menu, &press);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"perform fullscreen"});

    // Keys that choose nothing are the menu's own.
    menu.popup(QPoint(100, 100));
    // Down matches no item, so the menu keeps it for moving between items and stays open.
    QKeyEvent down = xPress(Qt::Key_Down, Qt::NoModifier, 116, 0);
    QCoreApplication::sendEvent(&menu, &down);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(recorder.calls.size(), 1u);
    menu.hide();
}

TEST(StatusBarController, RecordingTurnsTheIconIntoAStopButtonAndBack) {
    int performed = 0;
    // Counts capture requests; none is expected from clicks, which the last check confirms.
    app::StatusBarController controller([&](CaptureAction) { ++performed; });
    QSystemTrayIcon* tray = controller.trayIcon();
    EXPECT_EQ(tray->contextMenu(), controller.menu());

    // Without a stop callback the stop button does nothing.
    controller.setRecording(QStringLiteral("0:01"));
    controller.click();

    int stops = 0;
    controller.setOnStopRecording([&] { ++stops; });
    controller.setRecording(QStringLiteral("0:05"));
    EXPECT_TRUE(controller.isShowingRecording());
    // While recording, the tray has no context menu, so a click reaches the stop callback instead
    // of opening the menu.
    EXPECT_EQ(tray->contextMenu(), nullptr);
    EXPECT_TRUE(tray->toolTip().contains(QStringLiteral("Stop Recording")));
    EXPECT_TRUE(tray->toolTip().contains(QStringLiteral("0:05")));
    controller.click();
    EXPECT_EQ(stops, 1);

    controller.setRecording(std::nullopt);
    EXPECT_FALSE(controller.isShowingRecording());
    EXPECT_EQ(tray->contextMenu(), controller.menu());
    EXPECT_FALSE(tray->toolTip().contains(QStringLiteral("0:05")));
    // Leaving recording a second time changes nothing: the menu is still attached and no stop is
    // counted.
    controller.setRecording(std::nullopt);
    EXPECT_EQ(tray->contextMenu(), controller.menu());
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(performed, 0);
}

} // namespace

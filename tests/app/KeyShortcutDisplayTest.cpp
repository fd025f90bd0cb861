/*
 * Tests how a KeyShortcut, built from a key code and a modifier mask, turns into display text and
 * a QKeySequence. Modifier names come first in a fixed order, then the key: a fixed name from
 * displayNames where it has one, else the keyboard layout's character in upper case, else # and
 * the code. Most tests pin the layout through platform::KeyboardLayout, one follows a real X
 * server's layout, and one checks translation in a freshly started process.
 */
#include "app/KeyShortcut.h"
#include "app/StatusMenu.h"

#include "platform/KeyboardLayout.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using app::KeyShortcut;

// Pins the US layout before each test and clears the override afterwards, so a test that switches
// to fr does not carry it into the next.
class KeyShortcutDisplay : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting("us")); }
    void TearDown() override { platform::KeyboardLayout::useLayoutForTesting({}); }
};

TEST_F(KeyShortcutDisplay, ModifiersAreNamedAsPcKeysInFixedOrder) {
    // The order is Ctrl, Alt, Shift, Super whatever bits are set; as the cases show, 0x40000 gives
    // Ctrl, 0x80000 Alt, 0x20000 Shift and 0x100000 Super.
    EXPECT_EQ(KeyShortcut::modifierNames(0x1E0000), "Ctrl+Alt+Shift+Super+");
    EXPECT_EQ(KeyShortcut::modifierNames(0x1A0000), "Alt+Shift+Super+");
    EXPECT_EQ(KeyShortcut::modifierNames(0x40000 | 0x100000), "Ctrl+Super+");
    EXPECT_EQ(KeyShortcut::modifierNames(0), "");
    EXPECT_EQ(KeyShortcut::modifierNames(0x10000), ""); // Caps Lock alone
    // Set bits that name no modifier add nothing.
    EXPECT_EQ(KeyShortcut::modifierNames(0x800000 | 0x200000 | 0xFFFF), "");
}

TEST_F(KeyShortcutDisplay, KeysShowByNameOrLayoutCharacter) {
    // Pairs of key code and expected text under the US layout.
    const std::pair<std::uint32_t, QString> cases[] = {
        {0, "A"},
        {21, "4"},
        {50, "`"},
        {83, "Keypad 1"},
        {69, "Keypad +"},
        {76, "Keypad Enter"},
        {105, "Print"}, // on the place of F13
        {107, "Scroll Lock"},
        {113, "Pause"},
        {114, "Insert"},
        {110, "Menu"},
        {71, "Num Lock"},
        // Keys named as a PC keyboard labels them; the arrows keep their glyphs.
        {36, "Enter"},
        {48, "Tab"},
        {49, "Space"},
        {51, "Backspace"},
        {53, "Esc"},
        {117, "Delete"},
        {115, "Home"},
        {119, "End"},
        {116, "Page Up"},
        {121, "Page Down"},
        {123, "←"},
        {124, "→"},
        {126, "↑"},
        {125, "↓"},
        {122, "F1"},
        {111, "F12"},
        {90, "F20"},
        {55, "#55"},       // the Super key prints nothing
        {52, "#52"},       // no key has this code
        {70000, "#70000"}, // beyond 16-bit key codes
    };
    for (const auto& [keyCode, name] : cases) {
        EXPECT_EQ(KeyShortcut::displayKey(keyCode), name) << keyCode;
    }
}

TEST_F(KeyShortcutDisplay, FollowsTheKeyboardLayout) {
    ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting("fr"));
    // The layout gives a lower-case q, which displayKey shows in upper case.
    EXPECT_EQ(KeyShortcut::layoutCharacter(0), "q");
    EXPECT_EQ(KeyShortcut::displayKey(0), "Q");
    EXPECT_EQ(KeyShortcut::displayKey(19), "É"); // the "2" key
    EXPECT_EQ(KeyShortcut::displayKey(33), "^"); // dead circumflex
    // No character for code 55 or 70000, which is why displayKey falls back to #55 and #70000.
    EXPECT_EQ(KeyShortcut::layoutCharacter(55), std::nullopt);
    EXPECT_EQ(KeyShortcut::layoutCharacter(70000), std::nullopt);
}

TEST_F(KeyShortcutDisplay, ShortcutTextIsModifierNamesThenKeyJoinedByPlus) {
    struct Case {
        const char* layout;
        KeyShortcut shortcut;
        QString text;
    };
    const Case cases[] = {
        {"us", {21, 0x1E0000}, "Ctrl+Alt+Shift+Super+4"},
        {"us", {21, 0x1A0000}, "Alt+Shift+Super+4"}, // the area capture's default
        {"us", {23, 0x120000}, "Shift+Super+5"},
        {"us", {96, 0}, "F5"},
        {"us", {96, 0x80000}, "Alt+F5"},
        {"us", {105, 0}, "Print"},
        {"us", {105, 0x20000}, "Shift+Print"},
        {"us", {105, 0x40000}, "Ctrl+Print"},
        {"us", {92, 0x40000}, "Ctrl+Keypad 9"},
        {"us", {36, 0x40000}, "Ctrl+Enter"},
        {"us", {51, 0x1A0000}, "Alt+Shift+Super+Backspace"},
        {"us", {53, 0x20000}, "Shift+Esc"},
        {"us", {117, 0x40000 | 0x80000}, "Ctrl+Alt+Delete"},
        {"us", {121, 0x100000}, "Super+Page Down"},
        {"us", {123, 0x100000}, "Super+←"},
        {"us", {49, 0x40000 | 0x10000}, "Ctrl+Space"}, // Caps Lock adds nothing
        {"us", {0, 0x40000}, "Ctrl+A"},
        {"us", {52, 0x100000}, "Super+#52"},
        // The key's character comes from the layout in use.
        {"fr", {0, 0x40000}, "Ctrl+Q"},
        {"fr", {19, 0x1A0000}, "Alt+Shift+Super+É"},
        {"fr", {21, 0x120000}, "Shift+Super+'"},
    };
    for (const auto& c : cases) {
        // Set for each case, since the table mixes us and fr layouts.
        ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting(c.layout));
        EXPECT_EQ(c.shortcut.displayText(), c.text) << c.layout << " " << c.shortcut.keyCode;
    }
}

TEST_F(KeyShortcutDisplay, KeySequenceForMenus) {
    // Modifiers map to Qt's flags; Caps Lock is dropped, keypad keys carry KeypadModifier, and
    // keys that only have a # name give an empty sequence.
    EXPECT_EQ((KeyShortcut{21, 0x1A0000}.keySequence()),
              QKeySequence(Qt::SHIFT | Qt::ALT | Qt::META | Qt::Key_4));
    EXPECT_EQ((KeyShortcut{53, 0x40000}.keySequence()), QKeySequence(Qt::CTRL | Qt::Key_Escape));
    EXPECT_EQ((KeyShortcut{90, 0}.keySequence()), QKeySequence(Qt::Key_F20));
    EXPECT_EQ((KeyShortcut{49, 0x80000 | 0x10000}.keySequence()),
              QKeySequence(Qt::ALT | Qt::Key_Space));
    EXPECT_EQ((KeyShortcut{105, 0x20000}.keySequence()), QKeySequence(Qt::SHIFT | Qt::Key_Print));
    EXPECT_EQ((KeyShortcut{113, 0}.keySequence()), QKeySequence(Qt::Key_Pause));
    EXPECT_EQ((KeyShortcut{83, 0x40000}.keySequence()),
              QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1)));
    EXPECT_TRUE((KeyShortcut{52, 0x100000}.keySequence().isEmpty()));
    EXPECT_TRUE((KeyShortcut{55, 0x100000}.keySequence().isEmpty()));

    ASSERT_TRUE(platform::KeyboardLayout::useLayoutForTesting("fr"));
    // Layout keys follow the layout: under fr, code 0 becomes Qt::Key_Q and code 19
    // Qt::Key_Eacute.
    EXPECT_EQ((KeyShortcut{0, 0x100000}.keySequence()), QKeySequence(Qt::META | Qt::Key_Q));
    EXPECT_EQ((KeyShortcut{19, 0x100000}.keySequence()), QKeySequence(Qt::META | Qt::Key_Eacute));
}

// Runs only on a real X server (the x11 rig): the texts follow the layout set
// with setxkbmap, in the tray menu as everywhere else.
TEST(KeyShortcutDisplayOnX11, FollowsSetxkbmap) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs an X server";
    }
    const KeyShortcut area{21, 0x1A0000};
    const KeyShortcut custom{0, 0x40000};
    const auto textsOnceKeyAIs = [&](const char* layout, const QString& keyA) {
        EXPECT_EQ(QProcess::execute("setxkbmap", {"-layout", layout}), 0);
        // The layout follows the server's change when its event arrives.
        QElapsedTimer timer;
        timer.start();
        // Polls for up to 5 seconds, running events in 50 ms slices, until key code 0 shows the
        // expected letter.
        while (KeyShortcut::displayKey(0) != keyA && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        app::StatusMenuState state;
        state.shortcutTexts[app::CaptureAction::area] = area.displayText();
        state.shortcutTexts[app::CaptureAction::window] = custom.displayText();
        QMenu menu;
        // Actions 0 and 2 carry the area and window shortcut texts after a tab.
        app::buildStatusMenu(&menu, state, {});
        return std::vector<QString>{area.displayText(), custom.displayText(),
                                    menu.actions().at(0)->text(), menu.actions().at(2)->text()};
    };
    EXPECT_EQ(textsOnceKeyAIs("fr", "Q"),
              (std::vector<QString>{"Alt+Shift+Super+'", "Ctrl+Q",
                                    "Capture Area\tAlt+Shift+Super+'", "Capture Window\tCtrl+Q"}));
    // Run second, so the server is left on the US layout.
    EXPECT_EQ(textsOnceKeyAIs("us", "A"),
              (std::vector<QString>{"Alt+Shift+Super+4", "Ctrl+A",
                                    "Capture Area\tAlt+Shift+Super+4", "Capture Window\tCtrl+A"}));
}

TEST(KeyShortcutTables, HoldTheFixedEntries) {
    // 54 fixed names; each of the 20 function-key codes maps to an F name or to Print, Scroll Lock
    // or Pause, and 53, shown as Esc, is not among them.
    EXPECT_EQ(KeyShortcut::displayNames().size(), 54);
    EXPECT_EQ(KeyShortcut::functionKeyCodes(),
              (QSet<std::uint32_t>{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                   103, 111, 105, 107, 113, 106, 64, 79,  80,  90}));
    for (const std::uint32_t code : KeyShortcut::functionKeyCodes()) {
        const QString name = KeyShortcut::displayNames().value(code);
        EXPECT_TRUE(name.startsWith('F') || name == "Print" || name == "Scroll Lock" ||
                    name == "Pause")
            << code;
    }
    EXPECT_FALSE(KeyShortcut::functionKeyCodes().contains(53));
}

// The names are built once, with the language in force then; a fresh process
// shows the space bar's name in the user's language.
class FrenchTranslator : public QTranslator {
public:
    // Translates only the space bar's name in the KeyShortcut context; a null QString leaves every
    // other text untranslated.
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QByteArray(context) == "KeyShortcut" && QByteArray(source) == "Space"
                   ? QStringLiteral("Espace")
                   : QString();
    }
    bool isEmpty() const override { return false; }
};

TEST(KeyShortcutTablesDeathTest, SpaceIsLocalized) {
    // The threadsafe style runs the statement in a newly started copy of the binary, where the
    // names are built for the first time with the translator already installed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FrenchTranslator translator;
            QCoreApplication::installTranslator(&translator);
            std::exit(KeyShortcut::displayKey(49) == "Espace" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

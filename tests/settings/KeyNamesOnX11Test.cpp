// On an X server whose keymap changes while the program runs (setxkbmap, as a
// user who switches layouts does), the shortcuts the settings show name their
// keys as the new layout prints them, at once: a recorder's field and the
// welcome guide's list. The same when the user switches between two layouts
// of one keymap.
#include "settings/ShortcutRecorder.h"
#include "settings/WelcomeWindowController.h"

#include "ShortcutFixture.h"
#include "app/HotKeyCenter.h"
#include "app/Preferences.h"
#include "support/EventLoop.h"
#include "support/KeyboardGroup.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using app::CaptureAction;
using app::KeyShortcut;
using testsupport::waitFor;

bool useServerLayout(const QString& layout) {
    return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
}

TEST(KeyNamesOnX11, FollowTheServersLayout) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty()) {
        GTEST_SKIP() << "needs an X server and setxkbmap";
    }
    ASSERT_TRUE(useServerLayout(QStringLiteral("us")));
    testsupport::TempDir dir;
    app::Preferences preferences(dir.file(QStringLiteral("Vexlin/VexlinCapture.conf")));
    testsupport::FakeGrabber::State grabber;
    app::HotKeyCenter hotKeys(std::make_unique<testsupport::FakeGrabber>(grabber));
    // Ctrl and the key that prints A on a US keyboard, Q on a French one.
    const KeyShortcut ctrlA{0, 0x40000};
    preferences.setShortcut(CaptureAction::text, ctrlA);

    settings::ShortcutRecorder recorder(preferences, hotKeys);
    recorder.setShortcut(ctrlA);
    settings::WelcomeWindow welcome(preferences, {});
    const auto shown = [&] {
        return std::pair{
            recorder.field()->accessibleName().toStdString(),
            welcome.shortcutText().split('\n').filter("Capture Text").join("").toStdString()};
    };
    using Texts = std::pair<std::string, std::string>;
    const Texts american("Ctrl+A", "Ctrl+A  Capture Text (OCR)");
    EXPECT_EQ(shown(), american);

    // Nothing else happens meanwhile: the texts change with the layout alone.
    ASSERT_TRUE(useServerLayout(QStringLiteral("fr")));
    const Texts french("Ctrl+Q", "Ctrl+Q  Capture Text (OCR)");
    waitFor(5000, [&] { return shown() == french; });
    EXPECT_EQ(shown(), french);

    ASSERT_TRUE(useServerLayout(QStringLiteral("us")));
    waitFor(5000, [&] { return shown() == american; });
    EXPECT_EQ(shown(), american);

    // Two layouts in one keymap, the user switching between them.
    ASSERT_TRUE(useServerLayout(QStringLiteral("us,fr")));
    waitFor(5000, [&] { return shown() == american; });
    EXPECT_EQ(shown(), american);
    for (const auto& [group, text] : {std::pair{1, french}, std::pair{0, american}}) {
        ASSERT_TRUE(testsupport::lockKeyboardGroup(std::uint8_t(group)));
        // Clang 14 lets no lambda capture a structured binding.
        const auto& expected = text;
        waitFor(5000, [&] { return shown() == expected; });
        EXPECT_EQ(shown(), expected) << "group " << group;
    }
    EXPECT_TRUE(useServerLayout(QStringLiteral("us")));
}

} // namespace

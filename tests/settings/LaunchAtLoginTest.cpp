/*
 * Tests launch at login against an autostart folder inside a private XDG_CONFIG_HOME. First, a
 * copy of the test binary, placed under a path full of characters that must be escaped or quoted,
 * runs one child test that switches the feature on. The parent then checks that the entry's Exec
 * line, split the way a desktop reads it, gives back exactly that path. Further tests check which
 * entry contents count as on, that an entry which is a pipe or a device link reads as off without
 * blocking, and that an unwritable folder gives one alert and leaves the switch off.
 */
#include "settings/LaunchAtLogin.h"
#include "settings/SettingsPanes.h"

#include "SettingsFixture.h"
#include "app/Preferences.h"
#include "support/ScratchMount.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using settingstest::CountingPanels;
using testsupport::TempDir;

// Splits an Exec value into its arguments the way a desktop reads it: the
// string's own escapes first, then quoting, then %% for a literal %.
QStringList parseExec(const QString& value) {
    // First pass: a backslash followed by s, n or t becomes a space, a newline or a tab. Before
    // any other character the backslash is dropped and the character kept, so "a\\sb" gives "a b"
    // and "\\\\" gives one backslash. A backslash at the very end is kept as it is.
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == QLatin1Char('s')   ? QChar(' ')
                         : next == QLatin1Char('n') ? QChar('\n')
                         : next == QLatin1Char('t') ? QChar('\t')
                                                    : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    // Second pass: unquoted spaces split arguments. Inside quotes a backslash keeps the next
    // character literally. `any` records that a quote was opened, so `""` still yields an empty
    // argument, while runs of spaces yield none.
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(' ')) {
            if (any || !current.isEmpty()) {
                arguments << current;
            }
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty()) {
        arguments << current;
    }
    // %% is turned back into % only after splitting, so "50%%" becomes "50%".
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

// Returns the text after the first line that starts with "Exec=", or an empty string if no such
// line exists. A file that fails to open records a test failure and also returns an empty string.
QString execOf(const QString& entryPath) {
    QFile file(entryPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entryPath.toStdString();
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Exec=")) {
            return QString::fromUtf8(line.mid(5));
        }
    }
    return {};
}

// Points the autostart folder at a private folder for one test.
class PrivateConfig {
public:
    // The old value is read in the initializer, before the body replaces it, so the destructor can
    // put it back.
    PrivateConfig() : old_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    ~PrivateConfig() { qputenv("XDG_CONFIG_HOME", old_); }
    QString autostart() const { return dir_.path() + QStringLiteral("/autostart"); }

private:
    TempDir dir_;
    QByteArray old_;
};

// Run in a copy of this program: switches launch at login on for the binary
// that runs.
TEST(LaunchAtLoginChild, SwitchesOn) {
    // Skipped unless the parent test sets the flag in the child's environment.
    if (qEnvironmentVariableIsEmpty("VEXLIN_AUTOSTART_CHILD")) {
        GTEST_SKIP() << "runs only inside LaunchAtLogin.EntryRunsTheBinaryWhereverItLies";
    }
    settings::setLaunchAtLogin(true);
}

TEST(LaunchAtLogin, EntryRunsTheBinaryWhereverItLies) {
    PrivateConfig config;
    TempDir place;
    // The folder name holds a space, a percent sign, double quotes, a dollar sign, backticks and a
    // trailing backslash, and the binary's name adds "%u". The Exec line has to escape or quote
    // each of these to round-trip.
    const QString folder = place.path() + QStringLiteral("/my tools/50% \"off\" $HOME`x`\\");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString binary = folder + QStringLiteral("/vexlin capture%u");
    // The child is this same test binary, so its own application path is the awkward path built
    // above.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), binary));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VEXLIN_TEST_HOME"));
    environment.insert(QStringLiteral("VEXLIN_AUTOSTART_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The child inherits the parent's XDG_CONFIG_HOME, so it writes into the same private
    // autostart folder. It runs on the offscreen platform, so it needs no display.
    child.setProcessEnvironment(environment);
    child.start(binary, {QStringLiteral("--gtest_filter=LaunchAtLoginChild.SwitchesOn")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    // The binary is deleted before the checks, yet the entry still reads as enabled below.
    QFile::remove(binary);

    const QString entry = settings::launchAtLoginEntryPath();
    ASSERT_TRUE(entry.startsWith(config.autostart()));
    // The parsed Exec line must be one argument equal to the full binary path, with nothing split
    // or lost.
    EXPECT_EQ(parseExec(execOf(entry)), QStringList{binary});
    EXPECT_TRUE(settings::isLaunchAtLoginEnabled());

    settings::setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(settings::isLaunchAtLoginEnabled());
}

TEST(LaunchAtLogin, ReadsWhatTheDesktopWouldStart) {
    struct Case {
        const char* name;
        QByteArray entry;
        bool enabled;
    };
    const QByteArray good = "[Desktop Entry]\nType=Application\nName=V\nExec=/opt/v\n";
    // Keys count only inside the [Desktop Entry] group. Either Hidden=true or
    // X-GNOME-Autostart-enabled=false turns the entry off, and a file with no such group or no
    // Exec line reads as off.
    const Case cases[] = {
        {"plain entry", good, true},
        {"hidden", good + "Hidden=true\n", false},
        {"switched off by GNOME", good + "X-GNOME-Autostart-enabled=false\n", false},
        {"GNOME on", good + "X-GNOME-Autostart-enabled=true\n", true},
        {"key of another group", good + "[Desktop Action x]\nHidden=true\n", true},
        {"no group", "Type=Application\nExec=/opt/v\n", false},
        {"no Exec", "[Desktop Entry]\nType=Application\n", false},
        {"binary garbage", QByteArray("\x00\xff[\x01", 4), false},
    };
    PrivateConfig config;
    ASSERT_TRUE(QDir().mkpath(config.autostart()));
    for (const Case& c : cases) {
        // Each case overwrites the entry at the same path before it is read.
        testsupport::writeAll(settings::launchAtLoginEntryPath(), c.entry);
        EXPECT_EQ(settings::isLaunchAtLoginEnabled(), c.enabled) << c.name;
    }
    // A malformed entry is replaced by the next switch-on.
    CountingPanels panels;
    const app::ScopedFilePanels scoped(panels);
    // The file left by the last case, binary garbage, must be overwritten without raising any
    // alert.
    settings::setLaunchAtLogin(true);
    EXPECT_TRUE(settings::isLaunchAtLoginEnabled());
    EXPECT_TRUE(panels.alerts.isEmpty());
    settings::setLaunchAtLogin(false);
}

// What has taken the entry's name without being a file (a pipe nobody
// writes, a link to a device that never ends) opens nothing at login, and
// the switch says so at once instead of holding Settings.
TEST(LaunchAtLogin, AnEntryThatIsNoFileIsOffWithoutWaiting) {
    PrivateConfig config;
    ASSERT_TRUE(QDir().mkpath(config.autostart()));
    const QByteArray entry = QFile::encodeName(settings::launchAtLoginEntryPath());
    // Removes whatever the previous round left, then makes a FIFO or a symlink to /dev/zero at the
    // entry's path. Both calls return 0 on success.
    const auto make = [&](bool pipe) {
        QFile::remove(settings::launchAtLoginEntryPath());
        return pipe ? ::mkfifo(entry.constData(), 0600) : ::symlink("/dev/zero", entry.constData());
    };
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "link to /dev/zero");
        ASSERT_EQ(0, make(pipe));
        // Opening the FIFO or reading the device could block or never end, yet this must return
        // false.
        EXPECT_FALSE(settings::isLaunchAtLoginEnabled());
        TempDir store;
        app::Preferences preferences(store.file(QStringLiteral("settings.conf")));
        std::unique_ptr<QWidget> pane(settings::makeGeneralPane(preferences));
        auto* box = pane->findChild<QCheckBox*>(QStringLiteral("launchAtLogin"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
    }
    QFile::remove(settings::launchAtLoginEntryPath());
}

TEST(LaunchAtLogin, UnwritableFolderGivesOneAlertAndTheSwitchStaysOff) {
    PrivateConfig config;
    ASSERT_TRUE(QDir().mkpath(config.autostart()));
    // Root writes through any mode bits, so a read-only volume stands in.
    std::optional<testsupport::ScratchMount> mount =
        geteuid() == 0 ? testsupport::ScratchMount::make(config.autostart(), 64) : std::nullopt;
    if (geteuid() == 0) {
        if (!mount || !mount->makeReadOnly()) {
            GTEST_SKIP() << "no read-only volume can be made here";
        }
    } else {
        QFile::setPermissions(config.autostart(), QFile::ReadOwner | QFile::ExeOwner);
    }
    CountingPanels panels;
    const app::ScopedFilePanels scoped(panels);
    TempDir store;
    app::Preferences preferences(store.file(QStringLiteral("settings.conf")));
    std::unique_ptr<QWidget> pane(settings::makeGeneralPane(preferences));
    auto* box = pane->findChild<QCheckBox*>(QStringLiteral("launchAtLogin"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());

    // The click asks for launch at login to be switched on, and the write fails.
    box->click();

    // Exactly one alert appears, the box goes back to unchecked, and nothing is left in the
    // folder.
    EXPECT_EQ(panels.alerts.size(), 1) << panels.alerts.join('\n').toStdString();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFile::exists(settings::launchAtLoginEntryPath()));
    EXPECT_TRUE(QDir(config.autostart()).isEmpty());
    // Owner write permission is given back only in the permission case.
    if (!mount) {
        QFile::setPermissions(config.autostart(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace

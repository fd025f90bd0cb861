/*
 * Checks how DesktopEntries reads .desktop files from an ordered list of applications folders and
 * turns a window's WM_CLASS class and instance into an application name. The fixture makes two
 * folders in one temporary directory, with home() listed before system(). Each test writes its
 * entries through app() or write() before it constructs the DesktopEntries it queries. The cases
 * cover StartupWMClass and file-name matches, an earlier folder shadowing a later one, Hidden
 * entries, escapes and localized Name keys, names that are no regular entry file, and the folder
 * list taken from the XDG variables, which current() follows. Environment puts back every variable
 * a test changes.
 */
#include "platform/DesktopEntries.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Two applications folders, as $XDG_DATA_HOME and one of $XDG_DATA_DIRS hold
// them, filled with small .desktop files.
class DesktopEntriesTest : public ::testing::Test {
protected:
    // Both folders lie under the test's own temporary directory, so each test starts with no
    // entries, and everything goes when dir is destroyed.
    QString home() const { return dir.path() + QStringLiteral("/home/applications"); }
    QString system() const { return dir.path() + QStringLiteral("/system/applications"); }
    QStringList folders() const { return {home(), system()}; }

    // Missing parent folders are created first, so a file name such as "kde/kwrite.desktop" puts
    // the entry in a subfolder.
    void write(const QString& folder, const QString& file, const QByteArray& text) {
        const QString path = folder + u'/' + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        testsupport::writeAll(path, text);
    }
    // A plain application entry, with more keys appended.
    void app(const QString& folder, const QString& file, const QByteArray& name,
             const QByteArray& more = {}) {
        // Name is written even when it is empty, as for Nameless.desktop, so such an entry still
        // has Type=Application and Exec and differs from the others only in its empty Name.
        write(folder, file,
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + more);
    }

    testsupport::TempDir dir;
};

TEST_F(DesktopEntriesTest, NamesAWindowByItsClass) {
    app(system(), QStringLiteral("org.example.Painter.desktop"), "Painter",
        "StartupWMClass=PaintMe\n");
    app(system(), QStringLiteral("display-im6.q16.desktop"), "ImageMagick (color depth=q16)");
    app(system(), QStringLiteral("gimp.desktop"), "GNU Image Manipulation Program");
    // Matches by file name, yet another file claims the class outright.
    app(system(), QStringLiteral("term.desktop"), "Not This One");
    app(system(), QStringLiteral("xterm-wrapper.desktop"), "Terminal", "StartupWMClass=Term\n");
    app(system(), QStringLiteral("kde/kwrite.desktop"), "KWrite");
    app(system(), QStringLiteral("Nameless.desktop"), "");
    write(system(), QStringLiteral("site.desktop"),
          "[Desktop Entry]\nType=Link\nName=A Web Site\nURL=https://example.org\n");
    // Built only after every file is written, so all of them are there to be read.
    const DesktopEntries entries(folders());

    struct Case {
        const char* what;
        QString className, instanceName;
        QString name;
    };
    // Where nothing matches, the expected name is the class itself: "Xclock" gives "Xclock". An
    // entry with an empty Name or of Type=Link is no application, so it also falls back to the
    // class. A file in a subfolder is known by folder and file name joined with a hyphen:
    // kde/kwrite.desktop answers to "kde-kwrite".
    const Case cases[] = {
        {"StartupWMClass equals the class", "PaintMe", "painter-bin", "Painter"},
        {"StartupWMClass equals the instance", "Other", "PaintMe", "Painter"},
        {"StartupWMClass ignores case", "paintme", "x", "Painter"},
        {"the class is the file's name, in another case", "Display-im6.q16", "display-im6.q16",
         "ImageMagick (color depth=q16)"},
        {"the instance is the file's name", "Gimp-2.10", "gimp", "GNU Image Manipulation Program"},
        {"StartupWMClass wins over a file name", "Term", "term", "Terminal"},
        {"a file in a subfolder has the folder in its id", "kde-kwrite", "", "KWrite"},
        {"no file: the class", "Xclock", "xclock", "Xclock"},
        {"no Name: not an application", "Nameless", "nameless", "Nameless"},
        {"a link is not an application", "site", "site", "site"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entries.applicationName(c.className, c.instanceName), c.name) << c.what;
    }
    // forWindowClass gives a null pointer where no entry matches, while applicationName still
    // returns the class text.
    EXPECT_EQ(entries.forWindowClass(QStringLiteral("Xclock"), QStringLiteral("xclock")), nullptr);
    // With neither class nor instance there is nothing to fall back on, so the result is an empty
    // string.
    EXPECT_EQ(entries.applicationName({}, {}), QString()) << "no WM_CLASS at all";
}

TEST_F(DesktopEntriesTest, TheUsersFolderWinsAndHiddenDeletes) {
    app(home(), QStringLiteral("editor.desktop"), "My Editor");
    app(system(), QStringLiteral("editor.desktop"), "Editor");
    // A hidden copy in the user's folder deletes the system's application.
    write(home(), QStringLiteral("viewer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Viewer\nHidden=true\n");
    app(system(), QStringLiteral("viewer.desktop"), "Viewer");
    // Hidden alone, with a claim on a class.
    app(system(), QStringLiteral("gone.desktop"), "Gone", "StartupWMClass=Ghost\nHidden=true\n");
    // The same class claimed in both folders.
    app(home(), QStringLiteral("mine.desktop"), "Mine", "StartupWMClass=Shared\n");
    app(system(), QStringLiteral("theirs.desktop"), "Theirs", "StartupWMClass=Shared\n");
    const DesktopEntries entries(folders());

    EXPECT_EQ(entries.applicationName(QStringLiteral("Editor"), QStringLiteral("editor")),
              QStringLiteral("My Editor"));
    // The hidden viewer.desktop in the earlier folder hides the system's file of the same name, so
    // no entry matches and the class is returned.
    EXPECT_EQ(entries.applicationName(QStringLiteral("Viewer"), QStringLiteral("viewer")),
              QStringLiteral("Viewer"))
        << "the class itself, not the deleted file's Name";
    EXPECT_EQ(entries.forWindowClass(QStringLiteral("Viewer"), QStringLiteral("viewer")), nullptr);
    // A Hidden entry's StartupWMClass claim counts for nothing, even with no other file of that
    // name.
    EXPECT_EQ(entries.forWindowClass(QStringLiteral("Ghost"), QStringLiteral("ghost")), nullptr);
    // Two files claim "Shared", and the one in the earlier folder, home(), wins.
    EXPECT_EQ(entries.applicationName(QStringLiteral("Shared"), {}), QStringLiteral("Mine"));

    // The other way round, the system's file counts.
    const DesktopEntries reversed({system(), home()});
    // With system() listed first, its editor.desktop and theirs.desktop win: the order of the list
    // decides, not which folder is which.
    EXPECT_EQ(reversed.applicationName(QStringLiteral("Editor"), {}), QStringLiteral("Editor"));
    EXPECT_EQ(reversed.applicationName(QStringLiteral("Shared"), {}), QStringLiteral("Theirs"));
}

// Only the [Desktop Entry] group is read, so the action's StartupWMClass=Elsewhere claims nothing.
// Spaces around '=' are trimmed, and \s becomes a space.
TEST_F(DesktopEntriesTest, ReadsOnlyTheEntryGroupWithItsEscapesAndLanguages) {
    write(system(), QStringLiteral("notes.desktop"),
          "# comment\n"
          "[Desktop Entry]\n"
          "Type = Application\n"
          "Name = Quick\\sNotes\n"
          "Name[de] = Schnelle Notizen\n"
          "Name[de_AT] = Notizerl\n"
          "StartupWMClass=QuickNotes\n"
          "\n"
          "[Desktop Action new]\n"
          "Name=New Note\n"
          "StartupWMClass=Elsewhere\n");
    EXPECT_EQ(DesktopEntries(folders()).applicationName(QStringLiteral("QuickNotes"), {}),
              QStringLiteral("Quick Notes"));
    EXPECT_EQ(DesktopEntries(folders()).forWindowClass(QStringLiteral("Elsewhere"), {}), nullptr);
    // de_DE has no Name[de_DE], so Name[de] is used; de_AT has its own key; fr_FR has none and
    // keeps the plain Name.
    EXPECT_EQ(DesktopEntries(folders(), QStringLiteral("de_DE"))
                  .applicationName(QStringLiteral("QuickNotes"), {}),
              QStringLiteral("Schnelle Notizen"));
    EXPECT_EQ(DesktopEntries(folders(), QStringLiteral("de_AT"))
                  .applicationName(QStringLiteral("QuickNotes"), {}),
              QStringLiteral("Notizerl"));
    EXPECT_EQ(DesktopEntries(folders(), QStringLiteral("fr_FR"))
                  .applicationName(QStringLiteral("QuickNotes"), {}),
              QStringLiteral("Quick Notes"));
}

// Sets environment variables for one test and puts them back after it.
class Environment {
public:
    // The earlier value, or the fact that there was none, is saved before the change; a nullopt
    // value unsets the variable.
    void set(const char* name, const std::optional<QByteArray>& value) {
        saved_.push_back({name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt});
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    // Restores in reverse order, so a variable set twice, as in FoldersComeFromTheXdgVariables,
    // ends with the value it had before the test.
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Names that are no files among the entries (a pipe, links to a pipe and to
// a device that never ends, a file larger than any entry) are passed over
// without waiting or reading without end; the real entries still count.
TEST_F(DesktopEntriesTest, WhatIsNoEntryFileIsPassedOverWithoutWaiting) {
    app(home(), QStringLiteral("painter.desktop"), "Painter");
    const QByteArray pipe = QFile::encodeName(home() + QStringLiteral("/pipe.desktop"));
    ASSERT_EQ(0, ::mkfifo(pipe.constData(), 0600));
    ASSERT_EQ(0, ::symlink(pipe.constData(),
                           QFile::encodeName(home() + QStringLiteral("/to-pipe.desktop"))));
    ASSERT_EQ(
        0, ::symlink("/dev/zero", QFile::encodeName(home() + QStringLiteral("/endless.desktop"))));
    // 5 << 20 comment bytes make huge.desktop over 5 MiB, larger than any entry the reader takes
    // in.
    app(system(), QStringLiteral("huge.desktop"), "Huge", QByteArray(5 << 20, '#') + '\n');
    app(system(), QStringLiteral("viewer.desktop"), "Viewer");

    const DesktopEntries entries(folders());

    QStringList names;
    for (const DesktopEntries::Entry& entry : entries.entries()) {
        names.append(entry.name);
    }
    // Only the two real entries are left, the one in home() before the one in system(); the pipe,
    // both links and the huge file give no entry.
    EXPECT_EQ(names, (QStringList{"Painter", "Viewer"}));
}

TEST_F(DesktopEntriesTest, FoldersComeFromTheXdgVariables) {
    Environment environment;
    environment.set("XDG_DATA_HOME", QByteArray("/data/home"));
    // "/two/" loses its trailing slash, the second "/one" is dropped as a duplicate, and
    // "relative" is ignored, since it is no absolute path.
    environment.set("XDG_DATA_DIRS", QByteArray("/one:/two/:/one:relative"));
    EXPECT_EQ(DesktopEntries::applicationFolders(),
              (QStringList{"/data/home/applications", "/one/applications", "/two/applications"}));

    environment.set("XDG_DATA_HOME", std::nullopt);
    environment.set("XDG_DATA_DIRS", std::nullopt);
    // With both variables unset, the defaults are ~/.local/share for the user and /usr/local/share
    // then /usr/share for the system.
    EXPECT_EQ(DesktopEntries::applicationFolders(),
              (QStringList{QDir::homePath() + "/.local/share/applications",
                           "/usr/local/share/applications", "/usr/share/applications"}));
}

TEST_F(DesktopEntriesTest, TheCurrentTableFollowsTheFolders) {
    Environment environment;
    environment.set("XDG_DATA_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
    environment.set("XDG_DATA_DIRS", (dir.path() + QStringLiteral("/system")).toUtf8());
    app(system(), QStringLiteral("first.desktop"), "First");
    EXPECT_EQ(DesktopEntries::current().applicationName(QStringLiteral("First"), {}),
              QStringLiteral("First"));

    // Another folder list: read again.
    app(dir.path() + QStringLiteral("/other/applications"), QStringLiteral("first.desktop"),
        "First Elsewhere");
    // The file in other/applications is written first; the changed XDG_DATA_DIRS then gives
    // another folder list, and current() reads the entries again.
    environment.set("XDG_DATA_DIRS", (dir.path() + QStringLiteral("/other")).toUtf8());
    EXPECT_EQ(DesktopEntries::current().applicationName(QStringLiteral("First"), {}),
              QStringLiteral("First Elsewhere"));
}

} // namespace
} // namespace platform

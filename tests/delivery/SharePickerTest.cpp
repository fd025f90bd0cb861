// The share menu on the offscreen platform: its entries for a file, what a
// choice and a dismissal do, and which menu stays current.
#include "delivery/SharePicker.h"

#include "app/Workspace.h"
#include "platform/FileManager.h"

#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using delivery::SharePicker;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
public:
    // Records whether the variable was set at all, so that destruction either puts back the
    // earlier value or removes the variable, instead of leaving the override in place.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name)
        , old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~EnvironmentOverride() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }
    // Copying is deleted because each copy would restore the variable again when destroyed.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    // Keeps the pointer it is given, not a copy; every caller here passes a string literal.
    const char* name_;
    std::optional<QByteArray> old_;
};

// Lists the entries' texts in menu order, so the expectations check the order as well as the set.
QStringList texts(const QMenu* menu) {
    QStringList list;
    for (const QAction* action : menu->actions()) {
        list.append(action->text());
    }
    return list;
}

// Chooses an entry as a click does: the menu hides, then the entry runs.
void choose(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            // The picker reacts to the menu hiding, as the dismissal test shows, so these tests
            // check that a hide followed by a trigger still runs the chosen entry.
            menu->hide();
            action->trigger();
            return;
        }
    }
    // Records a failure without stopping the test, so the caller carries on with whatever the menu
    // did.
    ADD_FAILURE() << "no entry " << text.toStdString();
}

class SharePickerTest : public testing::Test {
protected:
    SharePickerTest() {
        // An image viewer installed as the default for PNG; no e-mail program
        // unless a test puts one on the path.
        for (const char* folder : {"data/applications", "config", "bin", "share"}) {
            QDir().mkpath(dir.file(folder));
        }
        // The system's MIME types, without its applications.
        QFile::link(QStringLiteral("/usr/share/mime"), dir.file("share/mime"));
        // The Name line supplies the entry text "Open With Picture Viewer", and mimeapps.list in
        // XDG_CONFIG_HOME makes this program the default for image/png.
        writeAll(dir.file("data/applications/viewer.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Picture Viewer\nExec=viewer %f\n");
        writeAll(dir.file("config/mimeapps.list"),
                 "[Default Applications]\nimage/png=viewer.desktop;\n");
        // The PNG signature bytes, so the file is image/png by its content as well as by its
        // extension.
        writeAll(file, "\x89PNG\r\n\x1a\n");

        // The window holds the button used as the anchor. The other window is shown and activated
        // last, so a test can tell whether a choice brought the anchor's window forward.
        window.setGeometry(100, 100, 300, 200);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        window.show();
        other.setGeometry(500, 100, 100, 100);
        other.show();
        other.activateWindow();
        // Lets the shows and the activation take effect before the test body runs.
        testsupport::pump(20);
    }
    // Hides any menu a test left open and lets its dismissal be handled while the window that
    // anchors it still exists.
    ~SharePickerTest() override {
        if (QMenu* menu = SharePicker::current()) {
            menu->hide();
        }
        testsupport::pump(20);
    }

    void installEmailProgram() {
        // A script named xdg-email in the only PATH folder. Once it exists, the picker adds the
        // "Email…" entry. When run, it writes each argument on its own line to email-args, which
        // the e-mail case reads back.
        const QString program = dir.file("bin/xdg-email");
        writeAll(program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n")
                              .arg(dir.file("email-args"))
                              .toUtf8());
        // Execute permission for the owner, without which the script cannot be run.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    testsupport::TempDir dir;
    // These overrides have to be declared after dir, because members are initialized in
    // declaration order and each one reads one of its paths.
    EnvironmentOverride data{"XDG_DATA_HOME", dir.file("data").toUtf8()};
    EnvironmentOverride dataDirs{"XDG_DATA_DIRS", dir.file("share").toUtf8()};
    EnvironmentOverride config{"XDG_CONFIG_HOME", dir.file("config").toUtf8()};
    // Points at a folder that is never created, so no system-wide configuration can change the
    // default programs.
    EnvironmentOverride configDirs{"XDG_CONFIG_DIRS", dir.file("none").toUtf8()};
    // Read before the PATH override below is built, which the declaration order guarantees. The
    // bus test uses it to start its daemon.
    const QByteArray systemPath = qgetenv("PATH");
    EnvironmentOverride path{"PATH", dir.file("bin").toUtf8()};
    // The space and the '#' in the name are percent-encoded in the fully encoded URL that the file
    // manager test compares.
    const QString file = dir.file("Vexlin Capture #1.png");
    std::vector<QUrl> opened;
    // Records each URL and reports success instead of opening anything. The second slot, the
    // show-in-folder function that the bus test fills in, is left empty here.
    app::Workspace::ScopedServices workspace{{[this](const QUrl& url) {
                                                  opened.push_back(url);
                                                  return true;
                                              },
                                              {}}};
    QWidget window;
    // Has no parent until the layout adds it, which reparents it to window, so window deletes it.
    QPushButton* button = new QPushButton(QStringLiteral("Share"));
    QWidget other;
};

TEST_F(SharePickerTest, EntriesFollowWhatTheDesktopHas) {
    EXPECT_EQ(QStringList({"Open With Picture Viewer", "Show in File Manager"}), [&] {
        QStringList list;
        for (const SharePicker::Entry& entry : SharePicker::entries(file, &window)) {
            list.append(entry.text);
        }
        return list;
    }());

    installEmailProgram();
    // Names a desktop file that does not exist, so the first entry falls back to the generic "Open
    // With Default Application".
    writeAll(dir.file("config/mimeapps.list"), "[Default Applications]\nimage/png=gone.desktop\n");
    SharePicker::show(file, button);
    QMenu* menu = SharePicker::current();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(QStringList({"Open With Default Application", "Email…", "Show in File Manager"}),
              texts(menu));
    EXPECT_TRUE(menu->isVisible());
    // Below the button, from its left edge.
    EXPECT_EQ(button->mapToGlobal(QPoint(0, button->height())), menu->pos());
}

TEST_F(SharePickerTest, AChoiceDoesItsWorkAndRaisesTheAnchorsWindow) {
    installEmailProgram();
    struct Case {
        const char* entry;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Open With Picture Viewer",
         [&] { return opened == std::vector<QUrl>{QUrl::fromLocalFile(file)}; }},
        {"Email…",
         [&] {
             QFile args(dir.file("email-args"));
             return args.open(QIODevice::ReadOnly) &&
                    args.readAll() == "--attach\n" + file.toUtf8() + "\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Activated again for each case, so that the window being raised is seen afresh each time;
        // the assertion checks that starting point.
        other.activateWindow();
        testsupport::pump(20);
        ASSERT_EQ(&other, QApplication::activeWindow());
        SharePicker::show(file, button);
        choose(SharePicker::current(), c.entry);
        // The e-mail entry runs a separate process, so its output file appears only later; waitFor
        // polls for up to 5 seconds.
        EXPECT_TRUE(testsupport::waitFor(5000, c.done));
        EXPECT_TRUE(testsupport::waitFor(1000, [] { return SharePicker::current() == nullptr; }));
        EXPECT_TRUE(
            testsupport::waitFor(1000, [&] { return QApplication::activeWindow() == &window; }));
    }
}

// An entry that waits in a loop of its own, as the alert of a file no
// program opens does: the menu that triggered it is still there when the
// entry ends, and only then reports and goes.
TEST_F(SharePickerTest, AnEntryWaitingInALoopOfItsOwnKeepsTheMenuUntilItEnds) {
    // Becomes null once the menu is deleted, which lets the nested loop tell whether the menu
    // still exists.
    QPointer<QMenu> menu;
    bool menuOutlivedTheLoop = false;
    // Replaces the fixture's opener for this test; it records the URL too and also waits 100 ms in
    // its own event loop, as a modal alert would.
    app::Workspace::ScopedServices waiting{{[&](const QUrl& url) {
                                                opened.push_back(url);
                                                QEventLoop loop;
                                                QTimer::singleShot(100, &loop, &QEventLoop::quit);
                                                loop.exec();
                                                menuOutlivedTheLoop = !menu.isNull();
                                                return true;
                                            },
                                            {}}};
    other.activateWindow();
    testsupport::pump(20);
    SharePicker::show(file, button);
    menu = SharePicker::current();
    ASSERT_FALSE(menu.isNull());
    choose(menu, QStringLiteral("Open With Picture Viewer"));
    // Checked straight after choose returns, because trigger runs the entry, nested loop included,
    // before returning.
    EXPECT_EQ(std::vector<QUrl>{QUrl::fromLocalFile(file)}, opened);
    EXPECT_TRUE(menuOutlivedTheLoop);
    EXPECT_TRUE(testsupport::waitFor(1000, [&] { return menu.isNull(); }));
    EXPECT_EQ(nullptr, SharePicker::current());
    EXPECT_TRUE(
        testsupport::waitFor(1000, [&] { return QApplication::activeWindow() == &window; }));
}

TEST_F(SharePickerTest, ADismissedMenuDoesNothing) {
    SharePicker::show(file, button);
    const QPointer<QMenu> menu = SharePicker::current();
    // Hiding alone is the dismissal; nothing is triggered.
    menu->hide();
    // Gives the picker time to handle the dismissal, after which the menu is deleted.
    testsupport::pump(50);
    EXPECT_EQ(nullptr, SharePicker::current());
    EXPECT_TRUE(menu.isNull());
    EXPECT_TRUE(opened.empty());
    // The anchor's window is not brought forward.
    EXPECT_NE(&window, QApplication::activeWindow());
}

TEST_F(SharePickerTest, ALateReportFromAnOlderMenuKeepsTheNewerOne) {
    SharePicker::show(file, button);
    const QPointer<QMenu> older = SharePicker::current();
    // Showing again replaces the menu: the older one is hidden at once, but it reports that later,
    // during the pump below.
    SharePicker::show(file, button);
    const QPointer<QMenu> newer = SharePicker::current();
    ASSERT_NE(older, newer);
    EXPECT_FALSE(older->isVisible());
    testsupport::pump(50); // the older one reports now
    EXPECT_TRUE(older.isNull());
    EXPECT_EQ(newer.data(), SharePicker::current());
    ASSERT_FALSE(newer.isNull());
    EXPECT_TRUE(newer->isVisible());
}

TEST_F(SharePickerTest, WithoutAnAnchorNothingOpens) {
    delivery::ShareAnchor anchor(new QPushButton);
    // Deletes the anchor's widget, so show has nothing to place a menu against and opens none.
    delete anchor.data();
    SharePicker::show(file, anchor);
    EXPECT_EQ(nullptr, SharePicker::current());
}

TEST_F(SharePickerTest, ShowInFileManagerAsksFileManager1OnTheBus) {
    // Optional, so the bus can be built inside the block below, where PATH is briefly the system
    // one and the bus daemon can be found.
    std::optional<testsupport::PrivateBus> bus;
    {
        EnvironmentOverride withDaemon{"PATH", systemPath};
        bus.emplace();
    }
    ASSERT_TRUE(bus->running());
    testsupport::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.serveOn(bus->connect(QStringLiteral("file-manager"))));
    // The app talks on its own connection, separate from the fake file manager's.
    const QDBusConnection appSide = bus->connect(QStringLiteral("app"));
    app::Workspace::ScopedServices onBus{
        {[this](const QUrl& url) {
             opened.push_back(url);
             return true;
         },
         [appSide](const QString& shown, std::function<void(bool)> done) {
             // Routes the show-in-folder request through platform::showInFileManager over the
             // app's connection.
             platform::showInFileManager(appSide, {shown}, std::move(done));
         }}};

    SharePicker::show(file, button);
    choose(SharePicker::current(), QStringLiteral("Show in File Manager"));
    ASSERT_TRUE(testsupport::waitFor(10000, [&] { return fileManager.calls > 0; }));
    EXPECT_EQ(QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)},
              fileManager.uris);
    // Waits a little longer, to make sure no second call follows the first.
    testsupport::pump(50);
    EXPECT_EQ(1, fileManager.calls);
    EXPECT_TRUE(opened.empty()); // the folder was not opened instead
}

} // namespace

// The windows a recording follows and hides, against the rig's X server
// (Xvfb + openbox) with other programs' windows.
#include "recording/ControlBar.h"
#include "recording/HideableApp.h"
#include "recording/PreviousApp.h"
#include "recording/RunningApps.h"
#include "recording/WindowFollower.h"

#include "desktop/WindowList.h"
#include "platform/ClientWindows.h"
#include "platform/WindowManagerRequests.h"

#include "support/EventLoop.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace recording {
namespace {

using testsupport::pump;
using testsupport::waitFor;
using testsupport::xdotool;

// Another program's ordinary window; closed with the object.
class AppWindow {
public:
    // Starts the helper program with the class and instance names (plus "skip-taskbar" when
    // asked), reads its first output line as the window id in hex, then waits up to 3 s for that
    // id to appear in the stacking order. The wait's result is not checked, so an unlisted window
    // still leaves the constructor, and output that does not parse leaves the id at 0.
    AppWindow(const QString& className, const QString& instanceName, bool skipTaskBar = false) {
        QStringList arguments{className, instanceName};
        if (skipTaskBar) {
            arguments.append(QStringLiteral("skip-taskbar"));
        }
        process_.start(QStringLiteral(VEXLIN_APP_WINDOW), arguments);
        // Blocks for up to 5 s so that the id line is there before readLine runs.
        process_.waitForReadyRead(5000);
        id_ = process_.readLine().trimmed().toUInt(nullptr, 16);
        // Until the manager lists it.
        waitFor(3000, [this] {
            const auto ids = platform::clientStackingOrder();
            return std::find(ids.begin(), ids.end(), id_) != ids.end();
        });
    }
    // The helper's window lives only as long as this object, so each test's windows are gone once
    // it ends.
    ~AppWindow() { kill(); }
    // One owner per process: the destructor kills the process, so no second object may share it.
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Does nothing once the process has finished, so an explicit kill followed by the destructor
    // is harmless; otherwise it waits up to 3 s for the exit, which takes the window away.
    void kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    std::uint32_t id() const { return id_; }

private:
    QProcess process_;
    std::uint32_t id_ = 0;
};

class RecordingWindowsOnX11 : public testing::Test {
protected:
    // Each test talks to a real X server through xcb calls and xdotool, so any other Qt platform
    // skips the whole suite.
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "needs the x11 rig";
        }
    }
};

TEST_F(RecordingWindowsOnX11, TheFollowerSeesAMoveWithinTwoPollsAndTheCloseOnce) {
    AppWindow target(QStringLiteral("FollowMe"), QStringLiteral("followme"));
    ASSERT_NE(target.id(), 0u);
    int polls = 0;
    // Each poll goes through this callback, so the count lets the test bound how many polls a move
    // or a close takes.
    WindowFollower follower(target.id(), [&polls](std::uint32_t id) {
        ++polls;
        return desktop::WindowList::bounds(id);
    });
    std::vector<QRectF> moves;
    int closes = 0;
    follower.onMove = [&moves](const QRectF& r) { moves.push_back(r); };
    follower.onClose = [&closes] { ++closes; };
    follower.start();
    // start reports synchronously: exactly one move is recorded before any event loop runs.
    ASSERT_EQ(moves.size(), 1u) << "start reports where the window is";
    const QRectF first = moves.front();
    // Compares only the size, because the follower's position and WindowList's need not use the
    // same frame offset.
    EXPECT_EQ(first.size(), desktop::WindowList::bounds(target.id())->size());

    // 300 ms is about three polls of an unmoved window, and none of them may report.
    pump(300);
    EXPECT_EQ(moves.size(), 1u) << "a still window reports nothing more";

    // --sync returns only after the window has moved, so every poll from here on can see the new
    // place.
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(target.id()),
             QStringLiteral("700"), QStringLiteral("500")});
    // Counted after the move has finished: with a 0.1 s timer, polls minus pollsAtMove is 1 or 2.
    const int pollsAtMove = polls;
    ASSERT_TRUE(waitFor(5000, [&moves] { return moves.size() == 2; }));
    // The timer polls every 0.1 s: the move is seen by the next poll or, when
    // one was under way as the window moved, the one after.
    EXPECT_LE(polls - pollsAtMove, 2);
    EXPECT_EQ(moves.back().size(), first.size()) << "moved, not resized";
    // Where it was put, give or take the manager's frame.
    EXPECT_NEAR(moves.back().x(), 700, 40);
    EXPECT_NEAR(moves.back().y(), 500, 40);

    target.kill();
    // Killing the helper destroys the window, so the next poll finds no bounds and reports the
    // close.
    ASSERT_TRUE(waitFor(5000, [&closes] { return closes > 0; }));
    EXPECT_FALSE(follower.isFollowing());
    // 400 ms is room for about four more polls; an unchanged count shows the timer stopped at the
    // close.
    const int pollsAtClose = polls;
    pump(400);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(polls, pollsAtClose) << "no poll after the close";
    EXPECT_EQ(moves.size(), 2u);
}

TEST_F(RecordingWindowsOnX11, CandidatesAreOtherProgramsTaskBarWindowsNamedByTheirDesktopFiles) {
    // The rig's XDG_DATA_HOME is private to this run.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    // The applications folder may not exist yet in a fresh XDG_DATA_HOME.
    ASSERT_TRUE(QDir().mkpath(folder));
    // StartupWMClass matches the painter window's class, which links this window to the entry's
    // Name, "Painter Pro".
    testsupport::writeAll(folder + QStringLiteral("/org.example.painter.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Painter Pro\nExec=true\n"
                          "StartupWMClass=PainterTest\n");
    AppWindow painter(QStringLiteral("PainterTest"), QStringLiteral("painter"));
    AppWindow plain(QStringLiteral("PlainTest"), QStringLiteral("plain"));
    // This window is started with "skip-taskbar", so it must not become a candidate.
    AppWindow tray(QStringLiteral("TrayTest"), QStringLiteral("tray"), true);
    QWindow own;
    own.setTitle(QStringLiteral("Our own window"));
    own.resize(200, 150);
    own.show();
    // Both waits are needed: the window must be readable as a client window, and it must also be
    // listed in the stacking order that candidates presumably reads.
    ASSERT_TRUE(waitFor(3000, [&own] { return platform::clientWindow(own.winId()).has_value(); }));
    ASSERT_TRUE(waitFor(3000, [&own] {
        const auto ids = platform::clientStackingOrder();
        return std::find(ids.begin(), ids.end(), own.winId()) != ids.end();
    }));
    // The class is read from X rather than written out, so the check holds whatever class Qt gives
    // our windows.
    const QString ownClass = platform::clientWindow(own.winId())->className;
    ASSERT_FALSE(ownClass.isEmpty());

    const std::vector<HideableApp> apps = HideableApp::candidates();
    // bundleID is compared with the window class, as the painter and plain cases show.
    const auto find = [&apps](const QString& id) {
        return std::find_if(apps.begin(), apps.end(),
                            [&id](const HideableApp& a) { return a.bundleID == id; });
    };
    ASSERT_NE(find(QStringLiteral("PainterTest")), apps.end());
    EXPECT_EQ(find(QStringLiteral("PainterTest"))->name, QStringLiteral("Painter Pro"));
    ASSERT_NE(find(QStringLiteral("PlainTest")), apps.end());
    // Without a desktop entry, the name falls back to the class and the icon to the generic one;
    // equal cacheKeys mean the same icon data.
    EXPECT_EQ(find(QStringLiteral("PlainTest"))->name, QStringLiteral("PlainTest"));
    EXPECT_EQ(find(QStringLiteral("PlainTest"))->icon.cacheKey(),
              HideableApp::genericIcon().cacheKey());
    EXPECT_EQ(find(QStringLiteral("TrayTest")), apps.end()) << "kept off the task bar";
    EXPECT_EQ(find(ownClass), apps.end()) << "our own window";
    // Sorted by name: "Painter Pro" before "PlainTest".
    EXPECT_LT(find(QStringLiteral("PainterTest")), find(QStringLiteral("PlainTest")));

    // Gone with its program; a hidden one that quit is still described.
    painter.kill();
    // Gives the window manager time to drop the killed program's window from its list.
    pump(300);
    const std::vector<HideableApp> later = HideableApp::candidates();
    EXPECT_TRUE(std::none_of(later.begin(), later.end(), [](const HideableApp& a) {
        return a.bundleID == QStringLiteral("PainterTest");
    }));
    // make resolves the name from the desktop entry even though no window of that class is
    // running.
    EXPECT_EQ(HideableApp::make(QStringLiteral("PainterTest")).name, QStringLiteral("Painter Pro"));
    QFile::remove(folder + QStringLiteral("/org.example.painter.desktop"));
}

TEST_F(RecordingWindowsOnX11, ALaunchAndAQuitAreReported) {
    RunningApps running;
    ASSERT_TRUE(running.isWatching());
    // Each spy records one argument list per emission; first().first() is the application id of
    // the earliest emission.
    QSignalSpy launched(&running, &RunningApps::launched);
    QSignalSpy terminated(&running, &RunningApps::terminated);
    QSignalSpy changed(&running, &RunningApps::changed);

    // Held in a unique_ptr so the test can close this window at a chosen point with reset.
    auto late = std::make_unique<AppWindow>(QStringLiteral("LateTest"), QStringLiteral("late"));
    ASSERT_TRUE(waitFor(3000, [&launched] { return !launched.isEmpty(); }));
    EXPECT_EQ(launched.first().first().toString(), QStringLiteral("LateTest"));
    EXPECT_GE(changed.size(), 1);
    EXPECT_TRUE(running.appIDs().contains(QStringLiteral("LateTest")));

    // A second window of a running application is no launch, yet a change.
    launched.clear();
    changed.clear();
    AppWindow again(QStringLiteral("LateTest"), QStringLiteral("late"));
    ASSERT_TRUE(waitFor(3000, [&changed] { return !changed.isEmpty(); }));
    // Leaves room for a late launched signal, so the empty check below means none came.
    pump(200);
    EXPECT_TRUE(launched.isEmpty());

    // Its last window gone: a quit.
    late.reset();
    pump(300);
    EXPECT_TRUE(terminated.isEmpty()) << "one window is left";
    again.kill();
    ASSERT_TRUE(waitFor(3000, [&terminated] { return !terminated.isEmpty(); }));
    EXPECT_EQ(terminated.first().first().toString(), QStringLiteral("LateTest"));
    EXPECT_FALSE(running.appIDs().contains(QStringLiteral("LateTest")));
}

// The list of applications to hide, left open: one that starts meanwhile
// gets its row, and the row goes when it quits, unless it is hidden.
TEST_F(RecordingWindowsOnX11, TheOpenHiddenAppsListFollowsLaunchesAndQuits) {
    // KeptTest starts out hidden but not running, so its row must come from the hidden list alone.
    QStringList hidden{QStringLiteral("KeptTest")};
    ControlBarLinks links;
    // The popup calls these links, and they capture by reference, so the popup reads the current
    // list each time.
    links.hiddenApps = [&hidden] { return hidden; };
    links.hideNotifications = [] { return false; };
    HiddenAppsPopup popup(links);
    popup.show();
    // Only check boxes that carry a bundleID property count as application rows; the notifications
    // switch is skipped.
    const auto rows = [&popup] {
        QStringList ids;
        for (QCheckBox* row : popup.findChildren<QCheckBox*>()) {
            if (row->property("bundleID").isValid()) {
                ids << row->property("bundleID").toString();
            }
        }
        return ids;
    };
    ASSERT_FALSE(rows().contains(QStringLiteral("LateTest")));
    EXPECT_TRUE(rows().contains(QStringLiteral("KeptTest"))) << "hidden, not running";

    auto late = std::make_unique<AppWindow>(QStringLiteral("LateTest"), QStringLiteral("late"));
    auto kept = std::make_unique<AppWindow>(QStringLiteral("KeptTest"), QStringLiteral("kept"));
    EXPECT_TRUE(waitFor(3000, [&] { return rows().contains(QStringLiteral("LateTest")); }));
    // A running application that is also hidden keeps a single row rather than two.
    EXPECT_EQ(rows().count(QStringLiteral("KeptTest")), 1);

    late.reset();
    kept.reset();
    EXPECT_TRUE(waitFor(3000, [&] { return !rows().contains(QStringLiteral("LateTest")); }));
    // KeptTest's row survives its quit because it is hidden; LateTest's row goes.
    EXPECT_EQ(rows().count(QStringLiteral("KeptTest")), 1);
}

// The list walked with the keyboard: Tab goes from row to row and on to the
// notifications switch, each a check box that shows its focus, never to the
// scrolling list around the rows.
TEST_F(RecordingWindowsOnX11, TheHiddenAppsListIsWalkedWithTab) {
    // Two hidden rows plus the notifications switch give at least three check boxes.
    QStringList hidden{QStringLiteral("KeptTest"), QStringLiteral("OtherTest")};
    ControlBarLinks links;
    links.hiddenApps = [&hidden] { return hidden; };
    links.hideNotifications = [] { return false; };
    HiddenAppsPopup popup(links);
    popup.show();
    QList<QCheckBox*> boxes = popup.findChildren<QCheckBox*>();
    ASSERT_GE(boxes.size(), 3);
    boxes.first()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor(3000, [&] { return boxes.first()->hasFocus(); }));
    QWidgetList stops;
    // Stops once focus comes back to a stop already visited, which closes the Tab cycle, or after
    // 20 stops if the cycle never closes.
    while (stops.size() < 20 && !stops.contains(QApplication::focusWidget())) {
        stops.append(QApplication::focusWidget());
        QTest::keyClick(stops.last(), Qt::Key_Tab);
    }
    // Every stop must be a check box; a stop on the scroll area or any other widget shows up with
    // its class and name.
    for (QWidget* stop : stops) {
        EXPECT_NE(qobject_cast<QCheckBox*>(stop), nullptr)
            << "a stop at " << stop->metaObject()->className() << " "
            << stop->objectName().toStdString();
    }
    EXPECT_GE(stops.size(), 3);
}

TEST_F(RecordingWindowsOnX11, ThePreviousAppGetsTheFocusBackButOursDoesNot) {
    AppWindow other(QStringLiteral("FocusTest"), QStringLiteral("focus"));
    QWindow own;
    own.setTitle(QStringLiteral("Our panel"));
    own.resize(200, 150);
    own.show();
    ASSERT_TRUE(waitFor(3000, [&own] {
        const auto ids = platform::clientStackingOrder();
        return std::find(ids.begin(), ids.end(), own.winId()) != ids.end();
    }));

    // Puts the other program in front first, so that remember has a foreign window to record.
    xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.id())});
    ASSERT_TRUE(waitFor(3000, [&other] { return platform::activeWindow() == other.id(); }));
    PreviousApp previous;
    // Records whichever window is active at this moment.
    previous.remember();
    EXPECT_EQ(previous.window(), other.id());
    // Our panel takes the focus, then closes.
    ASSERT_TRUE(platform::requestWindowActivation(&own));
    ASSERT_TRUE(waitFor(3000, [&own] { return platform::activeWindow() == own.winId(); }));
    // restore returns true when it had a foreign window to activate, and it clears the remembered
    // window.
    EXPECT_TRUE(previous.restore());
    EXPECT_TRUE(waitFor(3000, [&other] { return platform::activeWindow() == other.id(); }));
    EXPECT_FALSE(previous.window()) << "forgotten once used";

    // Ours was in front at the press: nothing is activated at the close.
    ASSERT_TRUE(platform::requestWindowActivation(&own));
    ASSERT_TRUE(waitFor(3000, [&own] { return platform::activeWindow() == own.winId(); }));
    // The remembered window is our own, so restore refuses with false, and 300 ms later focus has
    // not moved.
    previous.remember();
    EXPECT_EQ(previous.window(), own.winId());
    EXPECT_FALSE(previous.restore());
    pump(300);
    EXPECT_EQ(platform::activeWindow(), own.winId());
}

} // namespace
} // namespace recording

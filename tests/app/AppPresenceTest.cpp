/*
 * Tests that AppPresence counts open app windows and sets its activation policy. The first open
 * makes it regular at once, but the return to accessory after the last close waits for one posted
 * call, which finishTurn delivers by hand. Opening a window before that call runs keeps it
 * regular, and a close with no matching open leaves the count at zero. It also checks
 * bringWindowToFront, and that a quit Qt starts itself has the worker pools stopping by the time
 * aboutToQuit is handled.
 */
#include "app/AppPresence.h"

#include "platform/WorkerPools.h"
#include "support/QuittingChild.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using app::ActivationPolicy;
using app::AppPresence;

namespace {

// Runs the deferred switch back to the tray-only state, and nothing else.
void finishTurn(AppPresence& presence) {
    // Delivers only the queued meta-calls posted to presence itself, so the test, not an event
    // loop, decides when the deferred check runs.
    QCoreApplication::sendPostedEvents(&presence, QEvent::MetaCall);
}

TEST(AppPresence, StartsTrayOnly) {
    AppPresence presence;
    EXPECT_EQ(presence.openAppWindowCount(), 0);
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::accessory);
}

TEST(AppPresence, StaysRegularUntilTheLastWindowClosesAndOneTurnPasses) {
    AppPresence presence;
    // Two opens give one change, and the final return to the tray gives the second.
    QSignalSpy changes(&presence, &AppPresence::activationPolicyChanged);
    presence.appWindowDidOpen(); // Settings
    presence.appWindowDidOpen(); // editor
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(changes.count(), 1);

    presence.appWindowDidClose(); // Settings
    finishTurn(presence);
    EXPECT_EQ(presence.openAppWindowCount(), 1);
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::regular);

    // With the count now zero, the switch back is only scheduled, so the policy still reads
    // regular until finishTurn.
    presence.appWindowDidClose(); // editor
    EXPECT_EQ(presence.openAppWindowCount(), 0);
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::regular) << "only one turn later";
    finishTurn(presence);
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(changes.count(), 2);
}

TEST(AppPresence, WindowOpenedInTheSameTurnKeepsItRegular) {
    AppPresence presence;
    presence.appWindowDidOpen();
    presence.appWindowDidClose();
    // Reopening before the posted check runs means that check finds one window and leaves the
    // policy regular.
    presence.appWindowDidOpen();
    finishTurn(presence);
    EXPECT_EQ(presence.openAppWindowCount(), 1);
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::regular);
}

TEST(AppPresence, UnmatchedCloseStaysAtZeroAndStillReturnsToTheTray) {
    AppPresence presence;
    // Activation makes the app regular without counting a window, so both closes that follow are
    // unmatched.
    presence.activateAsRegularApp();
    EXPECT_EQ(presence.openAppWindowCount(), 0) << "activation counts no window";
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::regular);
    presence.appWindowDidClose();
    presence.appWindowDidClose();
    EXPECT_EQ(presence.openAppWindowCount(), 0);
    finishTurn(presence);
    EXPECT_EQ(presence.activationPolicy(), ActivationPolicy::accessory);
    presence.appWindowDidOpen();
    EXPECT_EQ(presence.openAppWindowCount(), 1) << "the unmatched closes left no debt";
}

TEST(AppPresence, BringWindowToFrontShowsTheWindowAndIgnoresNone) {
    app::bringWindowToFront(nullptr);
    QWidget window;
    app::bringWindowToFront(&window);
    EXPECT_TRUE(window.isVisible());
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
    EXPECT_TRUE(window.isVisible());
}

// A quit the program did not ask for itself (a session manager ending the
// session) tells the background work to stop as its own Quit does: what runs
// once the event loop has returned relies on it.
TEST(AppPresence, QtsOwnQuitTellsTheBackgroundWorkToStop) {
    testsupport::expectInQuittingChild([] {
        app::quitOnlyThroughTerminate();
        bool stoppingAtQuit = false;
        QObject context;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context,
                         [&] { stoppingAtQuit = platform::WorkerPools::isStopping(); });
        // Quit is posted with a zero timer so that it runs from inside exec, after the aboutToQuit
        // handler is connected.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(stoppingAtQuit) << "the background work was not told to stop";
    });
}

} // namespace

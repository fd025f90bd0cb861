#include "platform/TerminationSignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using platform::TerminationSignals;

void (*handlerOf(int signalNumber))(int) {
    struct sigaction now {};
    ::sigaction(signalNumber, nullptr, &now);
    return now.sa_handler;
}

// The signal reaches the program as an event of its loop, the process going
// on; once the listener is gone the signal's default action is back.
TEST(TerminationSignals, TurnsEachSignalIntoARequestOfTheLoop) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        {
            TerminationSignals signals;
            ASSERT_TRUE(signals.isListening());
            QSignalSpy requested(&signals, &TerminationSignals::requested);
            ASSERT_EQ(::raise(signalNumber), 0);
            // Nothing is done inside the handler.
            EXPECT_EQ(requested.count(), 0);
            ASSERT_TRUE(requested.wait(5000)) << signalNumber;
            ASSERT_EQ(requested.count(), 1);
            EXPECT_EQ(requested.at(0).at(0).toInt(), signalNumber);
        }
        EXPECT_EQ(handlerOf(signalNumber), SIG_DFL) << signalNumber;
    }
}

TEST(TerminationSignals, SignalsThatComeTogetherAreEachRequested) {
    TerminationSignals signals;
    QSignalSpy requested(&signals, &TerminationSignals::requested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    while (requested.count() < 2 && requested.wait(5000)) {
    }
    ASSERT_EQ(requested.count(), 2);
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(requested.at(1).at(0).toInt(), SIGINT);
}

} // namespace

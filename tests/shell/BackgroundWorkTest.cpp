// Quit raises the stop flag as it is asked for, before the event loop has
// returned and anything is waited for: while the recent captures' picture
// reading is still waited for, work elsewhere (a recording's sound devices
// and movie opened ahead) already sees the quit and begins nothing.

#include "shell/BackgroundWork.h"

#include "app/AppPresence.h"
#include "app/RecentFile.h"
#include "delivery/RecentCaptures.h"
#include "platform/WorkerPools.h"
#include "support/EventLoop.h"
#include "support/QuittingChild.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How many of this process's descriptors are open on `path`.
int openOn(const QString& path) {
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& link : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        count += link.symLinkTarget() == path ? 1 : 0;
    }
    return count;
}

TEST(BackgroundWork, TheStopFlagIsUpWhileTheRecentCapturesAreWaitedFor) {
    testsupport::expectInQuittingChild([] {
        testsupport::TempDir folder;
        // A picture that gives its reader nothing until the test lets go of
        // its end: the recent captures' worker waits in its reading.
        const QString stuck = folder.file(QStringLiteral("stuck.png"));
        ASSERT_EQ(mkfifo(QFile::encodeName(stuck).constData(), 0600), 0);
        const int writer = ::open(QFile::encodeName(stuck).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        app::RecentFile file;
        file.path = stuck;
        file.date = QDateTime::currentDateTime();
        delivery::RecentCaptures::shared().thumbnail(file, 1.0, qApp, [](const QImage&) {});
        ASSERT_TRUE(testsupport::waitFor(10000, [&] { return openOn(stuck) >= 2; }))
            << "the picture is not being read";

        std::atomic<bool> quitOver{false};
        std::atomic<bool> raisedWhileWaited{false};
        std::thread picture([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!platform::WorkerPools::isStopping() &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The quit still waits for the picture, which is still read.
            raisedWhileWaited = platform::WorkerPools::isStopping() && openOn(stuck) >= 2;
            ::close(writer);
            // A reading tried again meets a writer that gives it nothing.
            while (!quitOver) {
                const int fd =
                    ::open(QFile::encodeName(stuck).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // As the program quits: Quit, then, once the event loop has
        // returned, the wait for the background work.
        app::terminateApplication();
        EXPECT_TRUE(platform::WorkerPools::isStopping()) << "Quit did not raise the stop flag";
        shell::stopBackgroundWork();
        quitOver = true;
        picture.join();
        EXPECT_TRUE(raisedWhileWaited)
            << "the stop flag was not up while the recent captures were waited for";
        EXPECT_EQ(openOn(stuck), 0) << "the quit did not wait for the picture's reading";
    });
}

} // namespace

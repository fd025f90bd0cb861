// The registry of the program's worker pools: once the quit has told the work
// to stop, stopAll() returns only when every pool, the global one too, is
// idle. The stop is for good, so every case of this suite runs after the
// first one's.

#include "platform/WorkerPools.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace WorkerPools = platform::WorkerPools;

namespace {

// Works until the stop is told, then a little longer, as a step under way
// would; counts itself done at the very end.
void workUntilStopped(std::shared_ptr<std::atomic<int>> done) {
    while (!WorkerPools::isStopping()) {
        QThread::msleep(1);
    }
    QThread::msleep(50);
    ++*done;
}

} // namespace

TEST(WorkerPools, StopAllWaitsOnEveryPoolForTheWorkTheQuitToldToStop) {
    QThreadPool& pool = WorkerPools::make(QStringLiteral("test-pool"), 2);
    EXPECT_EQ(pool.maxThreadCount(), 2);
    EXPECT_EQ(pool.objectName(), QStringLiteral("test-pool"));
    ASSERT_FALSE(WorkerPools::isStopping());

    auto done = std::make_shared<std::atomic<int>>(0);
    // Two running and one queued behind them on the pool, one on the global pool.
    for (int i = 0; i < 3; ++i) {
        pool.start([done] { workUntilStopped(done); });
    }
    QThreadPool::globalInstance()->start([done] { workUntilStopped(done); });

    WorkerPools::beginStopping();
    EXPECT_TRUE(WorkerPools::stopping().load());
    WorkerPools::stopAll();
    EXPECT_EQ(done->load(), 4);
}

TEST(WorkerPools, WorkHandedToAPoolAlreadyWaitedForIsWaitedForToo) {
    // Made first, so waited for before the global pool: the task the global
    // pool's work hands on to it comes after that wait.
    QThreadPool& later = WorkerPools::make(QStringLiteral("test-later"), 1);
    auto done = std::make_shared<std::atomic<int>>(0);
    QThreadPool::globalInstance()->start([&later, done] {
        QThread::msleep(100);
        later.start([done] {
            QThread::msleep(100);
            ++*done;
        });
    });

    WorkerPools::stopAll();
    EXPECT_EQ(done->load(), 1);
}

#include "platform/WorkerPools.h"

#include "platform/MainThread.h"

#include <QThreadPool>

#include <mutex>
#include <vector>

namespace platform::WorkerPools {

namespace {

std::atomic<bool>& stopFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

struct Registry {
    std::mutex mutex;
    std::vector<QThreadPool*> pools;
};

// Never destroyed, like the pools it lists: a pool may be made by a thread
// while the program exits.
Registry& registry() {
    static auto* const made = new Registry;
    return *made;
}

std::vector<QThreadPool*> everyPool() {
    std::vector<QThreadPool*> pools;
    {
        const std::lock_guard lock(registry().mutex);
        pools = registry().pools;
    }
    pools.push_back(QThreadPool::globalInstance());
    return pools;
}

// Nothing queued and no task running, in any of them (a wait of no time).
bool idle(const std::vector<QThreadPool*>& pools) {
    for (QThreadPool* pool : pools) {
        if (!pool->waitForDone(0)) {
            return false;
        }
    }
    return true;
}

} // namespace

QThreadPool& make(const QString& name, int maxThreads) {
    auto* pool = new QThreadPool;
    pool->setObjectName(name);
    pool->setMaxThreadCount(maxThreads);
    const std::lock_guard lock(registry().mutex);
    registry().pools.push_back(pool);
    return *pool;
}

const std::atomic<bool>& stopping() {
    return stopFlag();
}

bool isStopping() {
    return stopFlag().load();
}

void beginStopping() {
    assertMainThread();
    stopFlag().store(true);
}

void stopAll() {
    assertMainThread();
    Q_ASSERT_X(isStopping(), "WorkerPools::stopAll", "the quit has not told the work to stop");
    // Queued work is not dropped: a task's future or caller may wait for it,
    // and with the flag set it returns as soon as it starts. A task on one
    // pool may hand work to another one already waited for, so the pools
    // are waited for again until a pass finds every one idle.
    for (;;) {
        const std::vector<QThreadPool*> pools = everyPool();
        for (QThreadPool* pool : pools) {
            pool->waitForDone();
        }
        if (idle(pools)) {
            return;
        }
    }
}

} // namespace platform::WorkerPools

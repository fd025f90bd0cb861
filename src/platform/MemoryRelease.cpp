#include "platform/MemoryRelease.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

namespace platform {

namespace {

// Two arenas keep the main thread from waiting on an encoding worker's
// allocations, and no more than two sets of free lists linger.
constexpr int kArenas = 2;
// Blocks from here up (whole pictures of big displays, their encoded files)
// are mapped on their own; smaller ones are reused from the arenas, which
// saves a fresh mapping's page faults on every capture of a common display.
// Fixing the size also stops glibc from raising it.
constexpr int kMappedFrom = 16 << 20;
// glibc hands the top of the heap back to the system as soon as more than
// kTrimFrom of it (its default) is free. While a return is pending, up to
// kTrimFromWhilePending is kept for the next capture instead: a capture frees
// its encoded file's spare room and the previous capture's file there, and
// the next one of a burst took the same memory back as new pages, which the
// host of a virtual machine may have taken back meanwhile (some 8 ms of a
// 1080p screenshot's 80 ms of CPU).
constexpr int kTrimFrom = 128 << 10;
constexpr int kTrimFromWhilePending = 64 << 20;

} // namespace

void configureAllocator() {
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
}

void returnFreeMemory() {
    malloc_trim(0);
    mallopt(M_TRIM_THRESHOLD, kTrimFrom);
}

void returnFreeMemorySoon(std::chrono::milliseconds delay) {
    assertMainThread();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        returnFreeMemory();
        return;
    }
    // Owned by the application object, so it goes with it.
    static QPointer<QTimer> timer;
    if (timer == nullptr) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, &returnFreeMemory);
    }
    mallopt(M_TRIM_THRESHOLD, kTrimFromWhilePending);
    timer->start(delay);
}

} // namespace platform

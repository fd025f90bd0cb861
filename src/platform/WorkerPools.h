#pragma once

#include <QString>

#include <atomic>

class QThreadPool;

namespace platform {

// The program's threads that work in the background, in one place, so that
// quitting can end them all before the process's exit tears down the
// libraries they call (OpenSSL, FFmpeg, Tesseract, the image plugins): a
// thread still in one of them then crashes the program.
//
// A pool that no owner ends comes from here (make()), and the global pool
// (QThreadPool::globalInstance()) is drained as well. A pool that an owner
// ends itself is joined by that owner instead, before main() returns, even
// where the owner lives for the whole run: the recent captures' listings and
// pictures (RecentCaptures, whose shared instance is never deleted, by
// stopWork() as the program quits), a video editor's strip pictures
// (StripFrameLoader, with the editor's window) and a GIF's colour reduction
// (exportGif(), before it returns; it runs on a pool waited for here). Long
// work checks stopping() between its steps and gives up once it is set; work
// that starts after that returns at once. The quit raises the flag as it is
// asked for (app::terminateApplication(), the one place that raises it),
// before it waits for any of them, owners included, so that nothing another
// owner's wait lets run on begins work of its own.
namespace WorkerPools {

// A new pool of at most `maxThreads` threads for one kind of work, named for
// its threads. Never deleted: work may be handed to it from any thread up to
// the end; stopAll() waits for what it runs.
QThreadPool& make(const QString& name, int maxThreads);

// Raised by beginStopping() and never lowered.
const std::atomic<bool>& stopping();
bool isStopping();

// Tells all background work to stop, without waiting for any of it. On the
// main thread, first thing when the program quits.
void beginStopping();

// Waits until every pool made here and the global pool are idle, their
// queues empty. Work queued meanwhile (a task that hands a step on to
// another pool) is waited for too. On the main thread, when the program
// quits, once beginStopping() has told the work to stop: work that does not
// know of the quit would run to its end. What stopAll() waited for stays
// stopped.
void stopAll();

} // namespace WorkerPools

} // namespace platform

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
// Every pool of worker threads the program keeps for its whole run comes
// from here, and the global pool (QThreadPool::globalInstance()) is drained
// as well. Long work checks stopping() between its steps and gives up once it
// is set; work that starts after that returns at once. A pool that belongs to
// one object or one call is joined by its owner instead, before main()
// returns: the recent captures' listings and pictures (RecentCaptures, by
// stopWork() as the program quits), a video editor's strip pictures
// (StripFrameLoader, with the editor's window) and a GIF's colour reduction
// (exportGif(), before it returns; it runs on a pool waited for here).
namespace WorkerPools {

// A new pool of at most `maxThreads` threads for one kind of work, named for
// its threads. Never deleted: work may be handed to it from any thread up to
// the end; stopAll() waits for what it runs.
QThreadPool& make(const QString& name, int maxThreads);

// Set once stopAll() begins and never cleared.
const std::atomic<bool>& stopping();
bool isStopping();

// Tells all background work to stop and waits until every pool made here and
// the global pool are idle, their queues empty. Work queued meanwhile (a
// task that hands a step on to another pool) is waited for too. On the main
// thread, when the program quits; what stopAll() waited for stays stopped.
void stopAll();

} // namespace WorkerPools

} // namespace platform

#include "editor/ContentLoader.h"

#include "annotation/EditStore.h"
#include "app/SaveLocation.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace editor {

namespace {

int& pendingLoads() {
    static int count = 0;
    return count;
}

// Set once, when the program ends: the loads stop reading and decoding.
std::atomic<bool>& stopping() {
    static std::atomic<bool> flag{false};
    return flag;
}

// Two loads at a time, beside the shared pool that the encoders and filters
// use. Never deleted; stopAll() ends its work and waits for it.
QThreadPool& loadWorkers() {
    static QThreadPool* const pool = [] {
        auto* workers = new QThreadPool;
        workers->setMaxThreadCount(2);
        workers->setObjectName(QStringLiteral("Vexlin.editor-loading"));
        return workers;
    }();
    return *pool;
}

void deliver(QPointer<QObject> context, bool hasContext, std::shared_ptr<ContentLoader::Done> done,
             std::optional<EditorContent> content) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [context, hasContext, done, content = std::move(content)]() mutable {
            --pendingLoads();
            if (hasContext && !context) {
                return;
            }
            (*done)(std::move(content));
        },
        Qt::QueuedConnection);
}

} // namespace

void ContentLoader::load(const QString& path, const annotation::EditStore& store, QObject* context,
                         Done done) {
    platform::assertMainThread();
    ++pendingLoads();
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto shared = std::make_shared<Done>(std::move(done));
    // Linux has no scoped access to hold; what remains of it is that the
    // folder must still be there to be had.
    if (stopping().load() ||
        (app::SaveLocation::contains(path) &&
         !app::SaveLocation::withFolder(
             [](const QString&) -> app::Result<app::Done> { return app::Done{}; }))) {
        deliver(guard, hasContext, shared, std::nullopt);
        return;
    }
    // The store is a folder's name and an encoder: a copy outlives whoever
    // handed it over.
    // `done` is let go of on the main thread only: the worker hands it on.
    loadWorkers().start(
        [path, store = annotation::EditStore(store), guard, hasContext, shared]() mutable {
            deliver(guard, hasContext, std::move(shared),
                    EditorContent::fromFile(path, store, &stopping()));
        });
}

void ContentLoader::stopAll() {
    platform::assertMainThread();
    stopping().store(true);
    loadWorkers().clear();
    loadWorkers().waitForDone();
}

int ContentLoader::pending() {
    platform::assertMainThread();
    return pendingLoads();
}

} // namespace editor

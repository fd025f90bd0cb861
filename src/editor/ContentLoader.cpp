#include "editor/ContentLoader.h"

#include "annotation/EditStore.h"
#include "app/SaveLocation.h"
#include "platform/MainThread.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <memory>

namespace editor {

namespace {

int& pendingLoads() {
    static int count = 0;
    return count;
}

// Two loads at a time, beside the shared pool that the encoders and filters
// use. When the program quits, the loads stop reading and decoding and are
// waited for (platform::WorkerPools).
QThreadPool& loadWorkers() {
    static QThreadPool& pool =
        platform::WorkerPools::make(QStringLiteral("Vexlin.editor-loading"), 2);
    return pool;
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
    if (platform::WorkerPools::isStopping() ||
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
                    EditorContent::fromFile(path, store, &platform::WorkerPools::stopping()));
        });
}

int ContentLoader::pending() {
    platform::assertMainThread();
    return pendingLoads();
}

} // namespace editor

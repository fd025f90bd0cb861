/*
 * Decodes the strip's pictures on a pool of one thread. open() makes the reader there and posts
 * its size back; each load() queues a task that walks the times and posts every picture to the
 * main thread. A generation number links the two sides: the main thread bumps generation_ and
 * copies it into the shared atomic. A task stops once the atomic no longer holds its number, and a
 * posted picture is dropped on arrival unless generation_ still matches. Shared is held by
 * shared_ptr so that a running task keeps the path and reader alive.
 */
#include "videoeditor/StripFrameLoader.h"

#include "platform/MainThread.h"
#include "platform/MovieReader.h"

#include <QPointer>

#include <atomic>

namespace videoeditor {

// What the loader's thread works with. The reader is touched only there: the
// pool has a single thread, so its tasks run one after another.
struct StripFrameLoader::Shared {
    QString path;
    std::unique_ptr<platform::MovieReader> reader;
    // The load that is wanted; a task of another one stops.
    std::atomic<int> wanted{0};
};

StripFrameLoader::StripFrameLoader(const QString& path, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->path = path;
    // With one thread, the open task and the load tasks run in the order they were started, so a
    // load queued after open() finds the reader already made.
    pool_.setMaxThreadCount(1);
    // No idle thread left behind for long once the strip has its pictures.
    pool_.setExpiryTimeout(2000);
}

StripFrameLoader::~StripFrameLoader() {
    // stop() makes a running load leave before its next picture, clear() drops tasks not yet
    // begun, and waitForDone() blocks on the one still decoding.
    stop();
    pool_.clear();
    pool_.waitForDone();
}

void StripFrameLoader::open() {
    platform::assertMainThread();
    // opening_ is never reset, so the open task runs at most once per loader.
    if (opening_ || unreadable_) {
        return;
    }
    opening_ = true;
    const QPointer<StripFrameLoader> self(this);
    pool_.start([shared = shared_, self] {
        shared->reader =
            platform::MovieReader::open(shared->path, platform::MovieReader::Use::thumbnails);
        const QSize size = shared->reader ? shared->reader->frameSize() : QSize();
        QMetaObject::invokeMethod(
            self.data(),
            [self, size] {
                if (!self) {
                    return;
                }
                if (size.isEmpty()) {
                    self->unreadable_ = true;
                    Q_EMIT self->unreadable();
                    return;
                }
                Q_EMIT self->opened(size);
            },
            Qt::QueuedConnection);
    });
}

void StripFrameLoader::load(const std::vector<double>& times, QSize pixelSize) {
    platform::assertMainThread();
    // Bumped before the checks below, so even a refused load stops the previous one and drops its
    // pictures still on their way.
    const int generation = ++generation_;
    shared_->wanted.store(generation);
    if (unreadable_ || pixelSize.isEmpty()) {
        return;
    }
    const QPointer<StripFrameLoader> self(this);
    pool_.start([shared = shared_, self, times, pixelSize, generation] {
        const auto current = [&] { return shared->wanted.load() == generation; };
        // A key frame serving several pictures in a row is decoded once.
        std::optional<double> lastKey;
        QImage lastImage;
        for (std::size_t i = 0; i < times.size() && shared->reader && current(); ++i) {
            platform::MovieReader& reader = *shared->reader;
            const std::optional<double> keyTime = reader.keyFrameTimeNear(times[i]);
            QImage image;
            // Example: two times that both resolve to the same key frame decode it once; the
            // second reuses lastImage.
            if (keyTime && lastKey && *keyTime == *lastKey) {
                image = lastImage;
            } else if (std::optional<platform::MovieReader::KeyFrame> key =
                           reader.keyFrameNear(times[i], pixelSize)) {
                image = key->image;
                lastKey = keyTime;
                lastImage = image;
            } else {
                // A time with no key frame is skipped, so its index never gets a frameReady().
                continue;
            }
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, index = int(i), image] {
                    if (self && self->generation_ == generation) {
                        Q_EMIT self->frameReady(index, image);
                    }
                },
                Qt::QueuedConnection);
        }
        if (!current()) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self && self->generation_ == generation) {
                    Q_EMIT self->loaded();
                }
            },
            Qt::QueuedConnection);
    });
}

void StripFrameLoader::stop() {
    ++generation_;
    shared_->wanted.store(generation_);
}

} // namespace videoeditor

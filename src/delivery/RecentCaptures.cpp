/*
 * Lists the recent captures of the save folder for a model. refresh() resolves the folder, takes a
 * new generation number and lists the folder on a background pool. Only an answer whose generation
 * is still current is published, and it prunes the caches to the files listed. While an editor is
 * open, an inotify watch on the folder and the folder setting's signal schedule debounced
 * refreshes. Thumbnails and durations are made on a second pool and cached per file, each answered
 * on the main thread only while the asker lives. The destructor waits for both pools.
 */
#include "delivery/RecentCaptures.h"

#include "app/Capture.h"
#include "app/PasteboardCopy.h"
#include "app/Preferences.h"
#include "desktop/Scheduler.h"
#include "platform/MainThread.h"
#include "platform/MovieReader.h"
#include "platform/PngThumbnail.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSocketNotifier>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <unordered_set>

#include <sys/inotify.h>
#include <unistd.h>

namespace delivery {

// An inotify watch on one folder. Changes of its entries report that the
// listing may be out of date; the folder itself deleted, moved away or
// unmounted reports that the watch has ended.
class FolderWatcher {
public:
    using Handler = std::function<void(bool watchEnded)>;

    // None when the folder cannot be watched (it is gone, or the user's
    // inotify watches are used up).
    static std::unique_ptr<FolderWatcher> watch(const QString& folder, Handler handler) {
        // Non-blocking, so drain() can read until the queue is empty. Close-on-exec keeps the
        // descriptor out of child processes.
        const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0) {
            return nullptr;
        }
        // IN_ONLYDIR makes the watch fail for a path that is not a folder. The self events,
        // together with IN_UNMOUNT and IN_IGNORED that inotify always reports, tell drain() that
        // the watch is over.
        constexpr std::uint32_t events = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                         IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                         IN_ONLYDIR;
        if (::inotify_add_watch(descriptor, QFile::encodeName(folder).constData(), events) < 0) {
            ::close(descriptor);
            return nullptr;
        }
        return std::unique_ptr<FolderWatcher>(new FolderWatcher(descriptor, std::move(handler)));
    }

    ~FolderWatcher() {
        // The notifier may be the one reporting right now.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        ::close(descriptor_);
    }

private:
    FolderWatcher(int descriptor, Handler handler)
        : descriptor_(descriptor)
        , handler_(std::move(handler))
        , notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read)) {
        // The lambda captures this. The destructor disables the notifier before this object is
        // gone, so it never calls into a dead watcher.
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { drain(); });
    }

    void drain() {
        bool ended = false;
        bool any = false;
        // Room for 16 events with the longest names. The alignment lets the casts below read whole
        // event headers.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            // The loop reads until the descriptor has nothing left, so one activation handles
            // every queued event.
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length <= 0) {
                break;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // IN_IGNORED follows the end of the watch, whatever ended it.
                ended = ended || (event->mask &
                                  (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0;
                any = true;
                // Each record is the fixed header followed by len bytes of name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        // One call per drain, however many events came. ended is set if any one of them ended the
        // watch.
        if (any) {
            // The handler may end this watch, and with it this object.
            const Handler handler = handler_;
            handler(ended);
        }
    }

    int descriptor_;
    Handler handler_;
    QSocketNotifier* notifier_;
};

namespace {

// The tile a thumbnail is made for, in points.
constexpr double tileWidth = 120, tileHeight = 76;

bool isHeic(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("heic"), Qt::CaseInsensitive) == 0;
}

// Whether Qt reads HEIC here: only with an image plugin for it (Debian 12's
// Qt 6 has none), so most systems show such a file by its icon.
bool heicReadable() {
    // Asked once per process. Static initialisation is thread-safe, so a pool thread may be the
    // first to call it.
    static const bool readable =
        QImageReader::supportedImageFormats().contains(QByteArrayLiteral("heic"));
    return readable;
}

// A picture that says "image file" where the icon theme has none for it.
void drawGenericPicture(QPainter& p, const QRectF& box, const QColor& ink) {
    // Every size is a fraction of the box: the frame is inset 8% across and 18% down, with a line
    // of hills and a sun inside it.
    p.setPen(QPen(ink, box.width() * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF frame = box.adjusted(box.width() * 0.08, box.height() * 0.18, -box.width() * 0.08,
                                      -box.height() * 0.18);
    p.drawRoundedRect(frame, box.width() * 0.08, box.width() * 0.08);
    QPainterPath hills;
    hills.moveTo(frame.left() + frame.width() * 0.1, frame.bottom() - frame.height() * 0.15);
    hills.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.45);
    hills.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.65);
    hills.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.55);
    hills.lineTo(frame.right() - frame.width() * 0.1, frame.bottom() - frame.height() * 0.15);
    p.drawPath(hills);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.3),
                  frame.width() * 0.07, frame.width() * 0.07);
}

// The file's icon from the icon theme (its type's, else the generic image
// one), 48 points square in the middle of a transparent tile. Main thread:
// icons are not for other threads.
QImage fileIconTile(const QString& path, QSize box, double pixelsPerPoint) {
    // Matched by extension only, so the file is not opened.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // Falls back to its type's generic icon, then to image-x-generic. If the theme has none of
    // these, drawGenericPicture draws one.
    if (icon.isNull()) {
        icon = QIcon::fromTheme(type.genericIconName(),
                                QIcon::fromTheme(QStringLiteral("image-x-generic")));
    }
    QImage tile(box, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    // At 2 device pixels per point the icon is 96 pixels square; in a 240 × 152 box it starts at
    // (72, 28).
    const double side = 48 * pixelsPerPoint;
    const QRectF target((box.width() - side) / 2, (box.height() - side) / 2, side, side);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        icon.paint(&p, target.toRect());
    } else {
        drawGenericPicture(p, target, QGuiApplication::palette().color(QPalette::WindowText));
    }
    return tile;
}

// `size` shrunk to fit `box` with its aspect kept; never enlarged.
QSize fitted(QSize size, QSize box) {
    if (size.width() <= box.width() && size.height() <= box.height()) {
        return size;
    }
    // A very thin picture could scale to nothing on one side; expandedTo keeps each side at least
    // one pixel.
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage pictureThumbnail(const QString& path, QSize box) {
    // Most captures are large PNGs: read straight into the small picture.
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        // When the PNG fast path gives nothing, QImageReader reads the file below.
        if (std::optional<QImage> image = platform::readPngFitting(path, box)) {
            return std::move(*image);
        }
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // The scaled size applies before a stored rotation turns the picture.
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // With a stored quarter turn the box is swapped first. A picture stored 4000 × 3000 is
        // decoded into 152 × 240 as 152 × 114, then turned to 114 × 152, which fits 240 × 152.
        reader.setScaledSize(fitted(size, turned ? box.transposed() : box));
    }
    QImage image = reader.read();
    // A format that gives no size in advance is read whole and then scaled down.
    if (!image.isNull() && !size.isValid()) {
        image =
            image.scaled(fitted(image.size(), box), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QImage makeThumbnail(const app::RecentFile& file, QSize box) {
    if (file.kind == app::RecentFile::Kind::video) {
        const std::unique_ptr<platform::MovieReader> movie = platform::MovieReader::open(file.path);
        // A video shows its first frame; a file no reader opens gives a null image.
        return movie ? movie->frameAt(0, box) : QImage();
    }
    if (isHeic(file.path) && !heicReadable()) {
        // Null here; thumbnail() puts the file's icon in its place on the main thread.
        return {};
    }
    return pictureThumbnail(file.path, box);
}

std::optional<double> readDuration(const QString& path) {
    const std::unique_ptr<platform::MovieReader> movie = platform::MovieReader::open(path);
    if (!movie) {
        return std::nullopt;
    }
    const std::optional<double> seconds = movie->duration();
    // A missing or non-finite length counts as unknown, and thumbnail's sibling duration() does
    // not cache it.
    if (!seconds || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace

std::size_t RecentCaptures::FileHash::operator()(const app::RecentFile& file) const {
    // The date is part of the hash, so a file rewritten under the same path with a new date does
    // not find the old cached thumbnail.
    return qHashMulti(0, file.path, file.date.toMSecsSinceEpoch(), int(file.kind));
}

RecentCaptures& RecentCaptures::shared() {
    platform::assertMainThread();
    // Made once on the main thread and never deleted.
    static RecentCaptures* const instance = new RecentCaptures;
    return *instance;
}

RecentCaptures::RecentCaptures() : RecentCaptures(Services()) {}

RecentCaptures::RecentCaptures(Services services, QObject* parent)
    : RecentLibrary(parent), services_(std::move(services)) {
    if (!services_.scheduler) {
        services_.scheduler = &desktop::mainScheduler();
    }
    if (!services_.list) {
        services_.list = [](const QString& folder, std::size_t limit) {
            return app::listRecentFiles(folder, limit);
        };
    }
    if (!services_.beep) {
        services_.beep = [] { QApplication::beep(); };
    }
    // Listing, trashing and the newest-capture search share two threads. Pictures and durations
    // get one thread per core, at least one.
    listingPool_.setMaxThreadCount(2);
    picturePool_.setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
}

RecentCaptures::~RecentCaptures() {
    // No debounced refresh may fire and no watcher may report once teardown has begun.
    pendingRefresh_.reset();
    watcher_.reset();
    // Work under way answers to this model; it must end before the model.
    stopWork();
}

void RecentCaptures::stopWork() {
    // clear() drops tasks not yet started, then waitForDone() waits for the running ones.
    listingPool_.clear();
    picturePool_.clear();
    listingPool_.waitForDone();
    picturePool_.waitForDone();
}

template <typename Result>
void RecentCaptures::inBackground(QThreadPool& pool, std::function<Result()> work,
                                  std::function<void(Result)> then) {
    // The work runs on a pool thread. Its result comes back through a queued call on this object,
    // so then runs on this object's thread, and Qt drops the call if the object is gone.
    pool.start([this, work = std::move(work), then = std::move(then)]() mutable {
        Result result = work();
        QMetaObject::invokeMethod(
            this,
            [then = std::move(then), result = std::move(result)]() mutable {
                then(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// ---- the list ----------------------------------------------------------------

void RecentCaptures::setFiles(std::vector<app::RecentFile> files) {
    // An identical listing emits nothing, so views do not rebuild on every debounced refresh.
    if (files == files_) {
        return;
    }
    files_ = std::move(files);
    Q_EMIT filesChanged();
}

void RecentCaptures::setAccessible(bool accessible) {
    if (accessible == isAccessible_) {
        return;
    }
    isAccessible_ = accessible;
    Q_EMIT isAccessibleChanged();
}

std::optional<QString> RecentCaptures::currentFolder() {
    if (access_) {
        // A folder path does not follow a renamed folder; the setting decides.
        const std::optional<app::SaveLocation::Resolved> now = app::SaveLocation::resolvedFolder();
        // The access is also dropped when the setting no longer resolves, and it is begun again
        // just below.
        if (!now || QDir::cleanPath(now->folder) != QDir::cleanPath(access_->url)) {
            stopAccess();
        }
    }
    if (!access_) {
        access_ = app::SaveLocation::beginAccess();
        if (!access_) {
            return std::nullopt;
        }
    }
    // Watching starts only while an editor is open, once per access; stopAccess() drops the
    // watcher together with the access.
    if (openEditors_ >= 1 && !watcher_) {
        watchFolder(access_->url);
    }
    return access_->url;
}

void RecentCaptures::stopAccess() {
    stopWatching();
    access_.reset();
}

void RecentCaptures::refresh() {
    platform::assertMainThread();
    pendingRefresh_.reset();
    const std::optional<QString> folder = currentFolder();
    // Every refresh takes a new generation, even one without a folder. Any listing still in flight
    // is then ignored when it lands.
    const std::int64_t generation = ++listing_;
    // No folder gives an empty list that still counts as accessible; only a failed listing marks
    // it inaccessible.
    if (!folder) {
        setFiles({});
        setAccessible(true);
        return;
    }
    reload(*folder, generation);
}

void RecentCaptures::reload(const QString& folder, std::int64_t generation) {
    using Listed = std::optional<std::vector<app::RecentFile>>;
    // The listing function is copied into the task, so the pool thread never reads services_.
    inBackground<Listed>(
        listingPool_, [list = services_.list, folder] { return list(folder, maxFiles); },
        [this, generation](Listed listed) { published(generation, listed); });
}

void RecentCaptures::published(std::int64_t generation,
                               const std::optional<std::vector<app::RecentFile>>& listed) {
    if (generation != listing_) {
        return; // a newer listing is under way
    }
    if (!listed) {
        setFiles({});
        setAccessible(false);
        // A failed listing also gives up the access and the watcher, so the next refresh begins
        // access afresh.
        stopAccess();
        return;
    }
    setFiles(*listed);
    setAccessible(true);
    // Cached thumbnails and durations of files no longer listed are dropped.
    const std::unordered_set<app::RecentFile, FileHash> kept(listed->begin(), listed->end());
    std::erase_if(thumbnails_, [&](const auto& entry) { return !kept.contains(entry.first); });
    std::erase_if(durations_, [&](const auto& entry) { return !kept.contains(entry.first); });
}

void RecentCaptures::scheduleRefresh() {
    // Replacing pendingRefresh_ restarts the wait. A burst of folder events gives one refresh,
    // debounceMilliseconds after the last of them.
    pendingRefresh_ = services_.scheduler->after(std::chrono::milliseconds(debounceMilliseconds),
                                                 [this] { refresh(); });
}

// ---- watching ----------------------------------------------------------------

void RecentCaptures::watchFolder(const QString& folder) {
    watcher_ = FolderWatcher::watch(folder, [this](bool watchEnded) {
        // A report that arrives after stopWatching() is ignored.
        if (!watcher_) {
            return;
        }
        // A folder deleted or moved away is watched again, where the setting
        // points then, by the refresh that follows.
        if (watchEnded) {
            stopWatching();
        }
        scheduleRefresh();
    });
}

void RecentCaptures::stopWatching() {
    watcher_.reset();
}

void RecentCaptures::editorOpened() {
    platform::assertMainThread();
    // Counted, so several editors keep the watch until the last one closes.
    ++openEditors_;
    Q_EMIT openEditorsChanged();
    // Tests replace the settings store; a new one is observed afresh.
    if (!observesFolderSetting_ || observedPreferences_ != &app::SaveLocation::preferences()) {
        observesFolderSetting_ = true;
        observeFolderSetting();
    }
    // openEditors_ is now at least 1, so this refresh also begins watching the folder.
    refresh();
}

void RecentCaptures::editorClosed() {
    platform::assertMainThread();
    if (openEditors_ > 0) {
        --openEditors_;
        Q_EMIT openEditorsChanged();
    }
    if (openEditors_ > 0) {
        return;
    }
    // With the last editor gone, no refresh waits and the folder is no longer watched; the access
    // and the list stay.
    pendingRefresh_.reset();
    stopWatching();
}

void RecentCaptures::observeFolderSetting() {
    // Any connection to an earlier store is dropped first, so only one store is observed.
    disconnect(folderSettingConnection_);
    app::Preferences& preferences = app::SaveLocation::preferences();
    observedPreferences_ = &preferences;
    folderSettingConnection_ = connect(&preferences, &app::Preferences::saveFolderBookmarkChanged,
                                       this, [this] { folderSettingChanged(); });
}

void RecentCaptures::folderSettingChanged() {
    // After the code that changed the setting has finished its turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Refreshes only while an editor is open; the next editorOpened() refreshes anyway.
            if (openEditors_ >= 1) {
                refresh();
            }
        },
        Qt::QueuedConnection);
}

// ---- asking for files ----------------------------------------------------------

void RecentCaptures::newestCapture(std::function<void(std::optional<QString>)> done) {
    platform::assertMainThread();
    using Found = std::optional<QString>;
    const std::optional<QString> folder = currentFolder();
    if (!folder) {
        // Even without a folder, done is called on a later turn, as it is after a listing, so
        // callers see one order either way.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    inBackground<Found>(
        listingPool_,
        [list = services_.list, folder = *folder]() -> Found {
            // SIZE_MAX lists the whole folder rather than maxFiles entries, and the first image in
            // list order is taken.
            const auto files = list(folder, SIZE_MAX);
            if (!files) {
                return std::nullopt;
            }
            for (const app::RecentFile& file : *files) {
                if (file.kind == app::RecentFile::Kind::image) {
                    return file.path;
                }
            }
            return std::nullopt;
        },
        std::move(done));
}

void RecentCaptures::thumbnail(const app::RecentFile& file, double scale, const QObject* context,
                               std::function<void(const QImage&)> done) {
    platform::assertMainThread();
    const QPointer<const QObject> asker(context);
    // done runs only while context lives, so the answer to a closed view goes nowhere.
    const auto answer = [asker, done = std::move(done)](const QImage& image) {
        if (asker) {
            done(image);
        }
    };
    if (const auto cached = thumbnails_.find(file); cached != thumbnails_.end()) {
        // A cached picture is still answered on a later turn, never from inside this call.
        QMetaObject::invokeMethod(
            this, [answer, image = cached->second] { answer(image); }, Qt::QueuedConnection);
        return;
    }
    const double pixelsPerPoint = scale > 0 ? scale : 1.0;
    // The box is in device pixels, rounded up: at 1.5, 120 × 76 points become 180 × 114.
    const QSize box(int(std::ceil(tileWidth * pixelsPerPoint)),
                    int(std::ceil(tileHeight * pixelsPerPoint)));
    inBackground<QImage>(
        picturePool_,
        [file, box, pixelsPerPoint] {
            QImage image = makeThumbnail(file, box);
            image.setDevicePixelRatio(pixelsPerPoint);
            return image;
        },
        [this, file, answer, box, pixelsPerPoint](QImage image) {
            // Icons are made here on the main thread. A HEIC that Qt cannot read, but that exists
            // and is readable, shows its type's icon.
            if (image.isNull() && isHeic(file.path) && !heicReadable() &&
                QFileInfo(file.path).isReadable()) {
                image = fileIconTile(file.path, box, pixelsPerPoint);
                image.setDevicePixelRatio(pixelsPerPoint);
            }
            if (!image.isNull()) {
                // Null pictures are not cached, so a later request tries again.
                thumbnails_[file] = image;
            }
            answer(image);
        });
}

void RecentCaptures::duration(const app::RecentFile& file, const QObject* context,
                              std::function<void(std::optional<double>)> done) {
    platform::assertMainThread();
    using Seconds = std::optional<double>;
    const QPointer<const QObject> asker(context);
    const auto answer = [asker, done = std::move(done)](Seconds seconds) {
        if (asker) {
            done(seconds);
        }
    };
    const auto cached = durations_.find(file);
    // A file that is not a video is answered with no duration without touching the pool. A cached
    // duration is answered the same way, on a later turn.
    if (cached != durations_.end() || file.kind != app::RecentFile::Kind::video) {
        const Seconds known = cached != durations_.end() ? Seconds(cached->second) : std::nullopt;
        QMetaObject::invokeMethod(
            this, [answer, known] { answer(known); }, Qt::QueuedConnection);
        return;
    }
    inBackground<Seconds>(
        picturePool_, [path = file.path] { return readDuration(path); },
        [this, file, answer](Seconds seconds) {
            if (seconds) {
                durations_[file] = *seconds;
            }
            answer(seconds);
        });
}

// ---- acting on files ----------------------------------------------------------

void RecentCaptures::moveToTrash(const app::RecentFile& file) {
    platform::assertMainThread();
    inBackground<bool>(
        listingPool_, [path = file.path] { return QFile::moveToTrash(path); },
        [this](bool trashed) {
            // The list is refreshed either way; a failed trash only beeps.
            if (!trashed) {
                services_.beep();
            }
            refresh();
        });
}

void RecentCaptures::copy(const app::RecentFile& file) {
    platform::assertMainThread();
    if (file.kind == app::RecentFile::Kind::image) {
        // An image that loads as a capture goes to the clipboard as a picture. Videos and images
        // that fail to load are copied as files below.
        if (const std::optional<app::Capture> capture = app::Capture::fromFile(file.path)) {
            app::copyImageToPasteboard(capture->image, file.path, capture->scale);
            return;
        }
    }
    // The file itself: text/uri-list for most programs, and the form GNOME's
    // and other file managers read to paste a copied file.
    const QUrl url = QUrl::fromLocalFile(file.path);
    auto* data = new QMimeData;
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  QByteArray("copy\n") + url.toEncoded());
    // The clipboard takes ownership of the MIME data.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace delivery

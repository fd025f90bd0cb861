/*
 * Keeps, for each written image file, a record folder named by the content key of the file's
 * bytes, holding the unedited image and a JSON record of editor state, scale, file path and dates.
 * save puts the original in place first, either by renaming the document's previous record folder
 * or by writing new bytes, and only then writes "edit.json"; load reads both files back and
 * rebuilds a capture from them. Dates are stored as seconds from a 2001 reference and clamped when
 * read. prune walks the store and deletes stale or unreadable entries, and scheduleCleanup runs it
 * on a one-thread background pool. Every failure ends in an empty result or an early return.
 */
#include "annotation/EditStore.h"

#include "app/ContentKey.h"
#include "app/ImageEncoding.h"
#include "platform/MainThread.h"
#include "platform/RegularFile.h"
#include "platform/WorkerPools.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace annotation {

using json::DecodeError;
using json::Decoder;
using json::PathScope;

namespace {

// Fixed member names inside each record folder; load, save and prune must agree on them.
const QString kEditFile = QStringLiteral("edit.json");
const QString kOriginalFile = QStringLiteral("original");

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;
// ±3000 years: beyond any real date, within what QDateTime holds exactly.
constexpr double kDateLimitSeconds = 9.5e10;

// The program's one PNG encoder, so that an original kept here is the same
// file a save of the unedited capture would have written.
std::optional<QByteArray> defaultPng(const QImage& image, double scale) {
    // Any byte-for-byte difference from a normal save's encoder would make the kept original
    // differ from the file the unedited capture saves to.
    return app::encodeImage(image, app::ImageFormat::png, scale);
}

// QSaveFile writes to a temporary file and only replaces the target on commit, so a failed write
// leaves any earlier file untouched.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write is cancelled rather than committed, so a truncated file never takes the
    // target's name.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void removeEntry(const QString& path) {
    const QFileInfo info(path);
    // A symlink to a folder is removed as a link, so nothing it points at is deleted.
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

// The date members of a record.
std::optional<QDateTime> decodeDate(Decoder& d, const QJsonValue& value) {
    // A non-number fails the whole date; any number yields a date because dateFromReferenceSeconds
    // clamps it.
    const std::optional<double> seconds = d.number(value);
    if (!seconds) {
        return std::nullopt;
    }
    return EditStore::dateFromReferenceSeconds(*seconds);
}

} // namespace

std::optional<EditStore::Stamp> EditStore::decodeStamp(const QByteArray& bytes) {
    Decoder d;
    const std::optional<QJsonValue> value = json::parse(bytes, d);
    const std::optional<QJsonObject> object = value ? d.object(*value) : std::nullopt;
    if (!object) {
        return std::nullopt;
    }
    // Each step runs only if the one before succeeded, so the first missing or mistyped member
    // ends decoding. The "state" member is never looked at, so a record whose state no longer
    // decodes still gives a stamp.
    const std::optional<QJsonValue> path = d.member(*object, QStringLiteral("path"));
    const std::optional<QString> pathText = path ? d.string(*path) : std::nullopt;
    const std::optional<QJsonValue> saved =
        pathText ? d.member(*object, QStringLiteral("saved")) : std::nullopt;
    const std::optional<QDateTime> savedDate = saved ? decodeDate(d, *saved) : std::nullopt;
    if (!savedDate) {
        return std::nullopt;
    }
    return Stamp{*pathText, *savedDate};
}

std::optional<QByteArray> EditStore::readRegularFile(const QString& path, qint64 limit) {
    // The final path component must not be a symlink; refusing it keeps a planted link from
    // redirecting the read.
    return platform::readRegularFile(path, limit, platform::FinalLink::refuse);
}

std::optional<QString> EditStore::contentKeyOfRegularFile(const QString& path, qint64 limit) {
    return app::contentKeyOfFile(path, limit, platform::FinalLink::refuse);
}

EditStore::EditStore(QString folder, PngEncoder encoder)
    : folder_(std::move(folder)), encoder_(encoder ? std::move(encoder) : PngEncoder(defaultPng)) {}

QString EditStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vexlin/Edits");
}

EditStore& EditStore::shared() {
    // Built on first call and shared afterwards; every call returns the same store.
    static EditStore store(defaultFolder());
    return store;
}

QString EditStore::recordFolder(const QString& key) const {
    // The key is joined as given, without checks, so callers must pass a content key and not a
    // path fragment.
    return folder_ + QLatin1Char('/') + key;
}

double EditStore::referenceSeconds(const QDateTime& date) {
    // Example: a date 60000 ms after the reference epoch gives (60000) / 1000 = 60.0 seconds;
    // sub-millisecond precision is lost.
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime EditStore::dateFromReferenceSeconds(double seconds) {
    // Example: 1e12 seconds is clamped to 9.5e10, and 1.5 seconds becomes 978307200000 + 1500 =
    // 978307201500 ms since the Unix epoch.
    const double bounded = std::clamp(seconds, -kDateLimitSeconds, kDateLimitSeconds);
    return QDateTime::fromMSecsSinceEpoch(
        kReferenceEpochMs + static_cast<qint64>(std::llround(bounded * 1000)), Qt::UTC);
}

// ---- record form ----------------------------------------------------------

std::optional<QByteArray> EditStore::encodeRecord(const Record& record) {
    // Keys are written in the same order decodeRecord reads them.
    json::Writer w;
    w.beginObject();
    w.key("version");
    w.integer(record.version);
    w.key("scale");
    w.number(record.scale);
    w.key("captured");
    w.number(referenceSeconds(record.captured));
    w.key("state");
    encodeEditorState(w, record.state);
    w.key("path");
    w.string(record.path);
    w.key("saved");
    w.number(referenceSeconds(record.saved));
    w.endObject();
    return w.result();
}

std::optional<EditStore::Record> EditStore::decodeRecord(const QByteArray& bytes,
                                                         DecodeError* error) {
    Decoder d;
    Record record;
    bool ok = false;
    if (const std::optional<QJsonValue> value = json::parse(bytes, d)) {
        if (const std::optional<QJsonObject> object = d.object(*value)) {
            // Reads one required member; a missing member fails, and the path scope lasts only
            // while its value is read.
            auto member = [&](const char* key, auto read) {
                const QString k = QString::fromLatin1(key);
                const std::optional<QJsonValue> v = d.member(*object, k);
                if (!v) {
                    return false;
                }
                PathScope scope(d, k);
                return read(*v);
            };
            // The chain of && stops at the first failed member, so members after it keep their
            // defaults. The result is empty either way because ok stays false.
            ok = member("version",
                        [&](const QJsonValue& v) {
                            const auto version = d.integer(v);
                            record.version = version.value_or(0);
                            return version.has_value();
                        }) &&
                 member("scale",
                        [&](const QJsonValue& v) {
                            const auto scale = d.number(v);
                            record.scale = scale.value_or(1);
                            return scale.has_value();
                        }) &&
                 member("captured",
                        [&](const QJsonValue& v) {
                            const auto date = decodeDate(d, v);
                            record.captured = date.value_or(QDateTime());
                            return date.has_value();
                        }) &&
                 member("state",
                        [&](const QJsonValue& v) {
                            auto state = decodeEditorState(d, v);
                            if (state) {
                                record.state = std::move(*state);
                            }
                            return state.has_value();
                        }) &&
                 member("path",
                        [&](const QJsonValue& v) {
                            const auto path = d.string(v);
                            record.path = path.value_or(QString());
                            return path.has_value();
                        }) &&
                 member("saved", [&](const QJsonValue& v) {
                     const auto date = decodeDate(d, v);
                     record.saved = date.value_or(QDateTime());
                     return date.has_value();
                 });
        }
    }
    if (!ok) {
        // The error is copied only when the decoder recorded one; a caller's error is otherwise
        // left as it was.
        if (error && d.error()) {
            *error = *d.error();
        }
        return std::nullopt;
    }
    return record;
}

// ---- operations -----------------------------------------------------------

std::optional<EditStore::Edit> EditStore::load(const QString& key) const {
    const QString folder = recordFolder(key);
    const std::optional<QByteArray> json =
        readRegularFile(folder + QLatin1Char('/') + kEditFile, maxRecordBytes);
    if (!json) {
        return std::nullopt;
    }
    std::optional<Record> record = decodeRecord(*json);
    // Records newer than version 1 are refused, while version 0 or lower still loads.
    if (!record || record->version > 1) {
        return std::nullopt;
    }
    std::optional<QByteArray> originalBytes =
        readRegularFile(folder + QLatin1Char('/') + kOriginalFile, maxImageBytes);
    if (!originalBytes) {
        return std::nullopt;
    }
    QBuffer buffer(&*originalBytes);
    QImageReader reader(&buffer);
    // Pixels are taken as stored, without applying any orientation tag.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    app::Capture capture;
    // Each load makes a fresh id, so two loads of one record give distinct captures.
    capture.id = QUuid::createUuid();
    capture.image = image;
    // Example: a stored scale of 0.5 loads as 1 and 20 loads as maxScale, 8.
    capture.scale = std::clamp(record->scale, 1.0, maxScale);
    capture.date = record->captured;
    return Edit{std::move(capture), std::move(record->state)};
}

void EditStore::save(const Save& request) const {
    platform::assertMainThread();
    const QString key = app::contentKey(request.fileData);
    const QString target = recordFolder(key);
    std::optional<QString> previous;
    // A previous key equal to the new key or empty is ignored, so the record is never moved onto
    // itself.
    if (request.previousKey && *request.previousKey != key && !request.previousKey->isEmpty()) {
        previous = recordFolder(*request.previousKey);
    }
    // An unedited document keeps no record: the previous one is deleted, and a record already at
    // the new key is left alone.
    if (request.state.isDefault()) {
        if (previous && QFileInfo(*previous).isDir()) {
            QDir(*previous).removeRecursively();
        }
        return;
    }
    if (!QDir().mkpath(folder_)) {
        return;
    }
    const QString targetOriginal = target + QLatin1Char('/') + kOriginalFile;
    // When the previous folder has no original, this branch is skipped and an original is written
    // for the target as if the document were new.
    if (previous && QFileInfo::exists(*previous + QLatin1Char('/') + kOriginalFile)) {
        // The record follows the document to its new content key and keeps
        // its first original.
        if (QFileInfo::exists(target)) {
            // An existing folder at the new key is cleared so the rename can take its name.
            QDir(target).removeRecursively();
        }
        if (!QDir().rename(*previous, target)) {
            return;
        }
    } else if (!QFileInfo::exists(targetOriginal)) {
        std::optional<QByteArray> original = request.originalData;
        if (!original) {
            original = encoder_(request.capture.image, request.capture.scale);
        }
        // No record is written unless an original is in place, so "edit.json" never sits alone in
        // a new folder.
        if (!original || !QDir().mkpath(target) || !writeAtomically(targetOriginal, *original)) {
            return;
        }
    }
    // record.version keeps its default of 1.
    Record record;
    record.scale = request.capture.scale;
    record.captured = request.capture.date;
    record.state = request.state;
    record.path = request.filePath;
    record.saved = request.time;
    const std::optional<QByteArray> json = encodeRecord(record);
    if (!json) {
        return;
    }
    // Failure is ignored here; the original stays, and prune judges the folder by its age.
    writeAtomically(target + QLatin1Char('/') + kEditFile, *json);
}

void EditStore::removeAll() const {
    platform::assertMainThread();
    QDir(folder_).removeRecursively();
}

void EditStore::prune(const QDateTime& now) const {
    QDir store(folder_);
    if (!store.exists()) {
        return;
    }
    const QFileInfoList entries =
        store.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Checked before each entry, so a quit interrupts the pass between entries and never
        // halfway through one.
        if (platform::WorkerPools::isStopping()) {
            return; // the program quits: the next start's pass goes on
        }
        const QString name = entry.fileName();
        // Only a real folder holds a record; a symlink is judged by its age.
        const std::optional<QByteArray> json =
            entry.isDir() && !entry.isSymLink()
                ? readRegularFile(folder_ + QLatin1Char('/') + name + QLatin1Char('/') + kEditFile,
                                  maxRecordBytes)
                : std::nullopt;
        const std::optional<Stamp> info = json ? decodeStamp(*json) : std::nullopt;
        if (!info) {
            QDateTime created = entry.birthTime();
            // Without a birth time the entry counts as created now, so this pass keeps it.
            if (!created.isValid()) {
                created = now;
            }
            // Example: an entry 2592001 seconds old (just over 30 days) is removed, and one
            // exactly 2592000 seconds old is kept.
            if (created.secsTo(now) > pruneAgeSeconds) {
                removeEntry(entry.absoluteFilePath());
            }
            continue;
        }
        // Records saved within the last 30 days are kept without touching the file they name.
        if (static_cast<double>(info->saved.msecsTo(now)) <= pruneAgeSeconds * 1000.0) {
            continue;
        }
        // A device, FIFO or giant at the record's path is no file we wrote:
        // it counts as changed without being read.
        const std::optional<QString> fileKey = contentKeyOfRegularFile(info->path, maxImageBytes);
        // The folder name is the content key from save time, so any change to the file's bytes, or
        // its absence, removes the record.
        if (!fileKey || *fileKey != name) {
            removeEntry(entry.absoluteFilePath());
        }
    }
}

void EditStore::scheduleCleanup(std::chrono::milliseconds delay,
                                std::function<void()> finished) const {
    platform::assertMainThread();
    // Checked on the main thread before scheduling; the folder could still disappear before the
    // pass runs, and prune then returns early.
    if (!QFileInfo(folder_).isDir()) {
        return;
    }
    // On this platform every folder the user saves to is readable without a
    // grant, so the pass needs no access to the save folder opened first.
    const EditStore store = *this;
    QTimer::singleShot(delay, QCoreApplication::instance(), [store, finished] {
        // One pass at a time, at the lowest priority; one the program's quit
        // cuts short is waited for (platform::WorkerPools).
        static QThreadPool& cleaners = []() -> QThreadPool& {
            // Created on the first timer firing and reused after; a single thread means passes
            // never overlap.
            QThreadPool& pool =
                platform::WorkerPools::make(QStringLiteral("Vexlin.edit-store-cleanup"), 1);
            pool.setThreadPriority(QThread::LowestPriority);
            return pool;
        }();
        cleaners.start([store, finished] {
            store.prune(QDateTime::currentDateTimeUtc());
            // Queued onto the application object's thread, so finished runs on the main thread
            // after the pass.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [finished] {
                    if (finished) {
                        finished();
                    }
                },
                Qt::QueuedConnection);
        });
    });
}

} // namespace annotation

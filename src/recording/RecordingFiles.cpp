/*
 * Handles a recording's files once it is made: clearing week-old items out of the cache's
 * recordings folder, copying a recording into a folder under a free name, copying it over a path
 * picked in a save panel, and making a hard-linked share copy with a readable name. Each copy
 * reads from a descriptor opened on the source (OpenFile) and is written through
 * platform::SafeFile, which either creates a new unique name or replaces a given path. Open
 * failures become app::FileError through readError, and sameFile compares device and inode so that
 * a recording chosen as its own destination is left alone.
 */
#include "recording/RecordingFiles.h"

#include "app/FilePanels.h"
#include "app/ImageFiles.h"
#include "app/SaveLocation.h"
#include "platform/SafeFile.h"
#include "platform/StreamWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUuid>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recording {

namespace {
// 7 × 24 × 3600 s; an item exactly this old is still kept, since the check below uses <=.
constexpr qint64 kKeepSeconds = 604800; // seven days

// The item's own modification date; for a symbolic link that of the link, so
// that a dangling link ages like any other item.
QDateTime modificationDate(const QString& path) {
    struct stat info {};
    // A failed lstat gives an invalid date, which removeExpiredRecordings treats as a reason to
    // keep the item. Only whole seconds are kept.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
}

QString sourcePath(const app::Recording& recording) {
    // The recording's url is read as a local file path; a url that is not local gives no usable
    // path, and the open that follows then fails.
    return recording.url.toLocalFile();
}

QString fullName(const app::Recording& recording) {
    // "<recording name>.<extension>", the name used both for the save panel's proposal and for the
    // share link.
    return app::recordingFileName(recording) + QLatin1Char('.') +
           app::fileExtension(recording.format);
}

// An open file that closes itself.
class OpenFile {
public:
    // errno is read in the initializer right after open, before another call can change it; error_
    // stays 0 when the open worked.
    explicit OpenFile(const QString& path)
        : fd_(::open(platform::pathBytes(path).constData(), O_RDONLY | O_CLOEXEC))
        , error_(fd_ < 0 ? errno : 0) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    std::error_code error() const { return {error_, std::generic_category()}; }

private:
    int fd_;
    int error_;
};

app::FileError readError(const QString& path, std::error_code error) {
    // A missing file becomes noSuchFile; any other errno becomes readFailed carrying that error.
    return error.value() == ENOENT ? app::FileError::noSuchFile(path)
                                   : app::FileError::readFailed(path, error);
}

// Copies the recording over path, or says why not.
std::optional<app::FileError> copyOver(const QString& source, const QString& path) {
    // Checked before anything is opened, so picking the recording itself reports success and the
    // file is not rewritten.
    if (sameFile(source, path)) {
        return std::nullopt;
    }
    const OpenFile from(source);
    if (from.fd() < 0) {
        return readError(source, from.error());
    }
    if (const std::error_code error =
            platform::SafeFile().replaceWith(path, platform::SafeFile::copyOf(from.fd()))) {
        // A destination that exists as something other than a plain file is reported as notAFile;
        // any other failure as writeFailed with the system's error.
        return app::isOtherThanAFile(path) ? app::FileError::notAFile(path)
                                           : app::FileError::writeFailed(path, error);
    }
    return std::nullopt;
}

} // namespace

bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // stat follows symbolic links, and a path that cannot be stat'ed, a missing one included,
    // makes the answer false.
    return ::stat(platform::pathBytes(a).constData(), &first) == 0 &&
           ::stat(platform::pathBytes(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString recordingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Vexlin/Recordings");
}

void removeExpiredRecordings() {
    removeExpiredRecordings(recordingsFolder(), QDateTime::currentDateTimeUtc());
}

// now is a parameter so that the cut-off can be given from outside; age is now minus the item's
// own modification time.
void removeExpiredRecordings(const QString& folder, const QDateTime& now) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    const QFileInfoList items =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QDateTime modified = modificationDate(item.absoluteFilePath());
        if (!modified.isValid() || modified.secsTo(now) <= kKeepSeconds) {
            continue;
        }
        // A real folder goes with all it holds; a symbolic link, even one to a folder, goes
        // through QFile::remove, which takes only the link.
        if (item.isDir() && !item.isSymLink()) {
            QDir(item.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(item.absoluteFilePath());
        }
    }
}

app::Result<QString> saveCopy(const app::Recording& recording, const QString& folder) {
    const QString source = sourcePath(recording);
    // Opened once before any name is tried, so a missing or unreadable recording fails with
    // readError and nothing is created in folder.
    const OpenFile from(source);
    if (from.fd() < 0) {
        return readError(source, from.error());
    }
    const QString base = app::recordingFileName(recording);
    const QString extension = QLatin1Char('.') + app::fileExtension(recording.format);
    // Attempt 1 gives "<base>.<ext>", attempt 3 gives "<base> (3).<ext>".
    const auto nameFor = [&](int attempt) {
        return attempt == 1 ? base + extension
                            : base + QStringLiteral(" (%1)").arg(attempt) + extension;
    };
    const platform::SafeFile::Created created = platform::SafeFile().createUniqueWith(
        folder, platform::SafeFile::copyOf(from.fd()), nameFor);
    if (created.error) {
        // The error is reported against the first name, the one the user would expect.
        return app::newFileError(folder, nameFor(1), created.error);
    }
    return created.path;
}

void saveAs(const app::Recording& recording, QWidget* window,
            const std::function<void(std::optional<QString> path)>& completion) {
    app::FilePanels::SaveRequest request;
    request.fileName = fullName(recording);
    request.type = recording.format == app::Recording::Format::gif
                       ? app::FilePanels::SaveType::gif
                       : app::FilePanels::SaveType::movie;
    // Left unset when no save folder resolves, so the panel opens wherever it would otherwise.
    if (const auto folder = app::SaveLocation::resolvedFolder()) {
        request.directory = folder->folder;
    }
    app::FilePanels& panels = app::FilePanels::current();
    // A QPointer, so that an alert raised after the window is gone gets a null owner rather than a
    // dangling one.
    const QPointer<QWidget> owner(window);
    panels.runSavePanel(
        request, window,
        [source = sourcePath(recording), owner, &panels, completion](std::optional<QString> path) {
            if (path) {
                if (const auto error = copyOver(source, *path)) {
                    panels.showError(owner, *error);
                    // A failed copy turns the answer into nothing, so completion reports failure
                    // rather than a path that holds no copy.
                    path.reset();
                }
            }
            if (completion) {
                completion(std::move(path));
            }
        });
}

QString shareCopy(const app::Recording& recording) {
    return shareCopy(recording, recordingsFolder());
}

QString shareCopy(const app::Recording& recording, const QString& shareRoot) {
    const QString source = sourcePath(recording);
    // A new UUID on each call, so shares of the same recording never collide on the link's name.
    const QString folder = shareRoot + QStringLiteral("/Share-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A true result from createFolder is taken as failure, and the recording's own path is handed
    // out instead.
    if (platform::SafeFile::createFolder(folder)) {
        return source;
    }
    const QString link = folder + QLatin1Char('/') + fullName(recording);
    // A hard link shares the recording's data under a second name; it fails across volumes or
    // where the file system has no links.
    if (::link(platform::pathBytes(source).constData(), platform::pathBytes(link).constData()) !=
        0) {
        // The folder was made for this one link.
        ::rmdir(platform::pathBytes(folder).constData());
        return source;
    }
    return link;
}

std::set<QString> excludedAppIDs(const QStringList& hiddenApps, bool hideNotifications) {
    std::set<QString> ids;
    // Empty ids are skipped; the set drops duplicates and keeps the ids sorted.
    for (const QString& id : hiddenApps) {
        if (!id.isEmpty()) {
            ids.insert(id);
        }
    }
    if (hideNotifications) {
        // Added even when hiddenApps already lists it, since the set keeps only one copy.
        ids.insert(platform::notificationAppId());
    }
    return ids;
}

} // namespace recording
